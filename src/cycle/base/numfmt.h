// Fixed-decimal number formatting of the tool path output and the escaping of free text for
// output lines.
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

// Writes text for an output line: letters, digits, the blank and @$%&#~|-+*/=<>!?^,;.:_'{}"
// are copied, a backslash is doubled, every other byte becomes a backslash and three decimal
// digits. The output is cut at a whole escape to fit size - 1 characters and terminated.
void text_escape(char* out, std::size_t size, const char* text);

}  // namespace tarnwick
