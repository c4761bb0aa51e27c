// Parameter files written by the pocket sub-runs, compared without their date line.
#pragma once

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

}  // namespace testkit
