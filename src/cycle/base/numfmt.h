// Fixed-decimal number formatting of the tool path output, the escaping of free text for
// output lines, and the locale-independent number readers that every text reader of the
// module uses in place of atof, strtod and scanf's %lf.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

inline constexpr int num_precision_default = 6;
inline constexpr int num_precision_max = 8;

// Number of decimals for num_format: 0 counts as 1, values above 8 as 8.
void num_precision_set(std::uint16_t decimals);
// The number rounded half up at the current precision, without trailing zeros or a trailing
// point; "-0" becomes "0". The buffer holds at least 32 characters.
void num_format(char* out, double x);
inline constexpr std::size_t num_format_size = 40;

// The num_format text of a number in a buffer of its own, for building output lines.
struct num_text {
    char text[num_format_size];
    explicit num_text(double v) { num_format(text, v); }
};

// printf's "%*.*f" (width, decimals) of the number without the locale: a point as decimal
// separator, rounded exactly, padded with blanks on the left to the width. The result is cut
// to size - 1 characters and terminated; num_fixed_size holds any finite double.
void num_fixed(char* out, std::size_t size, double x, int decimals, int width = 0);
inline constexpr std::size_t num_fixed_size = 352;

// Writes text for an output line: letters, digits, the blank and @$%&#~|-+*/=<>!?^,;.:_'{}"
// are copied, a backslash is doubled, every other byte becomes a backslash and three decimal
// digits. The output is cut at a whole escape to fit size - 1 characters and terminated.
void text_escape(char* out, std::size_t size, const char* text);

// Reads a number the way strtod does in the "C" locale, whatever the process locale: leading
// white space, an optional sign, then the longest decimal (or 0x hexadecimal) floating-point
// text, "inf", "infinity" or "nan". Overflow gives +-HUGE_VAL, underflow +-0. Without a
// number the result is 0 and *end (when given) is the text itself.
[[nodiscard]] double num_strtod(const char* text, const char** end);
// atof without the locale: num_strtod without the end pointer; 0 for null.
[[nodiscard]] double num_atof(const char* text);
// What sscanf(text, "%lf %lf ...") with count conversions stores: reads up to count numbers,
// each after optional white space, stopping at the first text that is not a number. Returns
// how many it read; entries of out past that count are not written.
int num_scan_doubles(const char* text, double* out, int count);

}  // namespace tarnwick
