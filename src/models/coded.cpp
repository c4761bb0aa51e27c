// The module-wide coded-number system; the default one (72 digits, base 10, scale 1) until a
// polyhedron reader declares another.
#include "models/coded.h"

#include <array>
#include <cstring>

namespace tarnwick {

namespace {

struct coded_system {
    std::array<char, coded_alphabet_max + 1> alphabet{};
    std::int32_t length = 0;
    std::array<std::int32_t, 128> digit{};  // per character code
    std::int32_t base = coded_default_base;
    double base_value = coded_default_base;
    double scale = coded_default_scale;
};

// Takes the system by value and returns it changed, so the scale survives a new alphabet. A
// repeated character still uses up a position: "ABA" gives A the value 2, B the value 1 and a base
// of 3.
constexpr coded_system with_alphabet(coded_system s, const char* text) {
    s.alphabet = {};
    s.digit = {};
    std::int32_t n = 0;
    for (const char* p = text; *p != '\0' && n < coded_alphabet_max; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c > 127) continue;  // outside the table of digit values
        s.alphabet[static_cast<std::size_t>(n)] = static_cast<char>(c);
        s.digit[c] = n;
        ++n;
    }
    s.length = n;
    s.base = n;
    s.base_value = n;
    return s;
}

constexpr coded_system default_system() {
    coded_system s = with_alphabet(coded_system{}, coded_default_alphabet);
    // with_alphabet has just set the base to the alphabet's length, so the default base must be
    // put back after it.
    s.base = coded_default_base;
    s.base_value = coded_default_base;
    return s;
}

constinit coded_system g_coded = default_system();

std::int32_t digit_of(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 128 ? g_coded.digit[u] : 0;
}

}  // namespace

void coded_set_alphabet(const char* text) {
    g_coded = with_alphabet(g_coded, text != nullptr ? text : "");
}

void coded_set_scale_base(double scale, int base) {
    if (scale > coded_scale_min || scale < -coded_scale_min) g_coded.scale = scale;
    // The limit is the current alphabet's length, so declare the alphabet first; setting it later
    // also resets the base.
    if (base >= 1 && base <= g_coded.length) {
        g_coded.base = base;
        g_coded.base_value = base;
    }
}

double coded_real_decode(const char* text) {
    if (text == nullptr || text[0] == '\0' || text[0] == '*') return 0.0;
    double sum = 0.0;
    // Starts behind the sign character, whatever it is: in base 10 with scale 100, "-125" gives
    // 125 / 100, returned as -1.25, while "125" would lose its 1.
    for (const char* p = text + 1; *p != '\0'; ++p) sum = sum * g_coded.base_value + digit_of(*p);
    const double value = sum / g_coded.scale;
    return text[0] == '-' ? -value : value;
}

std::int32_t coded_int_decode(const char* text) {
    if (text == nullptr) return 0;
    std::int64_t sum = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        sum = sum * g_coded.base + digit_of(*p);
        // Testing after each digit keeps the sum within int32 before the next multiplication by at
        // most 127, so the 64-bit sum cannot overflow.
        if (sum > INT32_MAX) return INT32_MAX;
    }
    return static_cast<std::int32_t>(sum);
}

}  // namespace tarnwick
