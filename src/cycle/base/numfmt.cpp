// Number formatting and text escaping for the output writers. The precision is module-wide
// state that lives from load to unload.
#include "cycle/base/numfmt.h"

#include "cycle/base/cycle_state.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace tarnwick {
namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars reports a value outside the double range without a value; strtod gives
// HUGE_VAL for overflow and zero (or a subnormal) for underflow. A negative exponent marks
// the underflow side.
double out_of_range_value(const char* first, const char* last, bool hex) {
    // Hexadecimal text marks its exponent with p, because e is a digit there; mark - 32 is the
    // capital letter in ASCII. So "1e-400" gives 0 and "1e400" infinity. The caller adds the sign.
    const char mark = hex ? 'p' : 'e';
    for (const char* p = first; p + 1 < last; ++p) {
        if ((*p == mark || *p == mark - 32) && p[1] == '-') return 0.0;
    }
    return std::numeric_limits<double>::infinity();
}

bool escape_keeps(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminator of the set, so a zero byte has to be excluded first.
    return c != '\0' && std::strchr(" @$%&#~|-+*/=<>!?^,;.:_'{}\"", c) != nullptr;
}

}  // namespace

void num_precision_set(std::uint16_t decimals) {
    int d = decimals;
    if (d > num_precision_max) d = num_precision_max;
    if (d == 0) d = 1;
    // num_format uses all three values together, so they must change together: 3 decimals give 3,
    // 1000.0 and 1000.
    g_cycle_state.num_decimals = d;
    g_cycle_state.num_scale = std::pow(10.0, d);
    g_cycle_state.num_scale_int = static_cast<long>(g_cycle_state.num_scale);
}

void num_format(char* out, double x) {
    // The floor after adding one half sends ties upward for both signs: at 1 decimal, 0.25 becomes
    // 0.3 but -0.25 becomes -0.2.
    const double a = std::floor(g_cycle_state.num_scale * x + 0.5);
    const double v = a / g_cycle_state.num_scale;
    // Values outside the integer range (and non-finite ones) cannot take the integer path.
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e15) {
        std::snprintf(out, num_format_size, "%.*f", g_cycle_state.num_decimals, v);
    } else {
        long i = static_cast<long>(v);
        long f = static_cast<long>(
            std::floor(std::fabs(v - static_cast<double>(i)) * g_cycle_state.num_scale + 0.5));
        // A fraction that rounds up to a whole unit would overflow its digits, so it is carried
        // away from zero: -2 becomes -3. This comes before the sign test below, which depends on
        // the final i.
        if (f >= g_cycle_state.num_scale_int) {
            i += v < 0 ? -1 : 1;
            f = 0;
        }
        int n = 0;
        // An integer part of 0 cannot carry the sign: -0.25 splits into i = 0 and f = 25, and
        // needs the minus written by hand.
        if (i == 0 && v < 0) out[n++] = '-';
        std::snprintf(out + n, num_format_size - static_cast<std::size_t>(n), "%ld.%0*ld", i,
                      g_cycle_state.num_decimals, f);
    }
    std::size_t len = std::strlen(out);
    // Zeros are stripped only behind a point, so "10.500" becomes "10.5" and "10.000" becomes
    // "10", not "1".
    if (std::strchr(out, '.') != nullptr) {
        while (len > 0 && out[len - 1] == '0') out[--len] = '\0';
        if (len > 0 && out[len - 1] == '.') out[--len] = '\0';
    }
    if (std::strcmp(out, "-0") == 0) std::strcpy(out, "0");
}

void num_fixed(char* out, std::size_t size, double x, int decimals, int width) {
    if (out == nullptr || size == 0) return;
    char text[num_fixed_size];
    const int digits = decimals < 0 ? 0 : (decimals > 30 ? 30 : decimals);
    // The largest double has 309 digits before the point; with sign, point and 30 decimals that is
    // 341 characters, which fits the buffer.
    const auto r = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::fixed, digits);
    const std::size_t len = r.ec == std::errc{} ? static_cast<std::size_t>(r.ptr - text) : 0;
    std::size_t n = 0;
    // Padding goes in first, so a short buffer loses the last digits, not the blanks. With width
    // 6, "1.50" gets two blanks; a width not above the text length adds none.
    for (std::size_t pad = len; static_cast<long>(pad) < width && n + 1 < size; ++pad) out[n++] = ' ';
    for (std::size_t i = 0; i < len && n + 1 < size; ++i) out[n++] = text[i];
    out[n] = '\0';
}

void text_escape(char* out, std::size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    std::size_t n = 0;
    // Read as unsigned, a byte above 127 gives a positive three-digit code, such as 233, instead
    // of a negative number. Null text gives an empty result.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
         p != nullptr && *p != '\0'; ++p) {
        char piece[5];
        std::size_t len = 0;
        if (*p == '\\') {
            piece[0] = '\\';
            piece[1] = '\\';
            len = 2;
        } else if (escape_keeps(*p)) {
            piece[0] = static_cast<char>(*p);
            len = 1;
        } else {
            std::snprintf(piece, sizeof piece, "\\%03d", int{*p});
            len = 4;
        }
        // The first piece that does not fit ends the output, even if a later, shorter one would;
        // the extra 1 is the terminator's place.
        if (n + len + 1 > size) break;
        std::memcpy(out + n, piece, len);
        n += len;
    }
    out[n] = '\0';
}

double num_strtod(const char* text, const char** end) {
    // Set before anything is read, so each return without a number reports the start of the text,
    // even after blanks or a sign were skipped.
    if (end != nullptr) *end = text;
    if (text == nullptr) return 0.0;
    const char* p = text;
    while (is_c_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own here: a second sign is no number.
    if (*p == '+' || *p == '-') return 0.0;
    const char* last = p + std::strlen(p);
    double value = 0.0;
    const char* stop = nullptr;
    // The prefix counts only with a hex digit behind it; "0xg" takes the other branch, which reads
    // 0 and stops at the x. from_chars knows no prefix, hence p + 2.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        (is_hex_digit(p[2]) || (p[2] == '.' && is_hex_digit(p[3])))) {
        const auto r = std::from_chars(p + 2, last, value, std::chars_format::hex);
        stop = r.ptr;
        if (r.ec == std::errc::result_out_of_range) value = out_of_range_value(p + 2, r.ptr, true);
    } else {
        const auto r = std::from_chars(p, last, value, std::chars_format::general);
        if (r.ec == std::errc::invalid_argument) return 0.0;
        stop = r.ptr;
        if (r.ec == std::errc::result_out_of_range) value = out_of_range_value(p, r.ptr, false);
    }
    if (end != nullptr) *end = stop;
    return negative ? -value : value;
}

double num_atof(const char* text) { return num_strtod(text, nullptr); }

int num_scan_doubles(const char* text, double* out, int count) {
    if (text == nullptr || out == nullptr) return 0;
    int n = 0;
    const char* p = text;
    while (n < count) {
        const char* stop = nullptr;
        const double v = num_strtod(p, &stop);
        // An unmoved end pointer is the only sign of a missing number, since 0 is a valid value.
        // "1 2 x" with count 3 stores two numbers and returns 2.
        if (stop == p) break;
        out[n++] = v;
        p = stop;
    }
    return n;
}

}  // namespace tarnwick
