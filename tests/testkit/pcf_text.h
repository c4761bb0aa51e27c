// Parameter files written by the pocket sub-runs, compared without their date line or line by
// line.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace testkit {

// The file with its date line replaced by "; PCF cvpocktl - <date>".
inline std::string pcf_date_masked(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size() - 1;
        std::string line = text.substr(pos, end - pos + 1);
        if (line.starts_with("; PCF cvpocktl - ")) line = "; PCF cvpocktl - <date>\n";
        out += line;
        pos = end + 1;
    }
    return out;
}

// Expects every line of present (each ending in a newline) in text, in that order, and absent
// (unless empty) nowhere in it.
inline void expect_pcf_lines(const std::string& text, const std::string& present, const char* absent) {
    std::size_t from = 0, pos = 0;
    while (pos < present.size()) {
        const std::size_t end = present.find('\n', pos);
        const std::string line = present.substr(pos, end - pos + 1);
        const std::size_t at = text.find(line, from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << text;
        if (at != std::string::npos) from = at + line.size();
        pos = end + 1;
    }
    if (absent[0] != '\0') {
        EXPECT_EQ(text.find(absent), std::string::npos) << text;
    }
}

}  // namespace testkit
