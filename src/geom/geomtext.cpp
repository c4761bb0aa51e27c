// Line-piece counting and number-after-letter parsing for the profile and boundary readers.
// Numbers are read with std::from_chars, so a decimal comma locale changes nothing.
#include "geom/geomtext.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace tarnwick {

int text_count_lines(const char* file_name) {
    if (file_name == nullptr || file_name[0] == '\0' || file_name[0] == ' ') return -1;
    std::FILE* f = std::fopen(file_name, "r");
    if (f == nullptr) return -1;
    char buf[text_piece_chars + 1];
    int pieces = 0;
    while (std::fgets(buf, sizeof buf, f) != nullptr) ++pieces;
    std::fclose(f);
    return pieces;
}

int parse_value_after(char letter, const char* line, double* out) {
    if (line == nullptr) return 0;
    const char* at = std::strchr(line, letter);
    if (at == nullptr || letter == '\0') return 0;
    const char* p = at + 1;
    const auto next = static_cast<unsigned char>(*p);
    if (!(std::isdigit(next) != 0 || *p == '-' || *p == ' ')) return 0;
    // As the C library's conversion: leading white space, an optional sign, then the longest
    // number; nothing readable gives 0.
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
    if (*p == '+' && (std::isdigit(static_cast<unsigned char>(p[1])) != 0 || p[1] == '.')) ++p;
    double value = 0.0;
    const char* end = p + std::strlen(p);
    const auto [stop, ec] = std::from_chars(p, end, value);
    if (ec == std::errc::result_out_of_range) {
        // Too small gives a signed zero as the C library would; too large is no usable
        // coordinate, so the line is treated as lacking the value.
        const char* e = p;
        while (e < stop && *e != 'e' && *e != 'E') ++e;
        if (!(e + 1 < stop && e[1] == '-')) return 0;
        value = *p == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc{}) {
        value = 0.0;
    }
    *out = value;
    return 1;
}

}  // namespace tarnwick
