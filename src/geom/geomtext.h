// Two small text helpers of the profile and boundary readers: counting the line pieces of a
// text file and reading the number after a letter in a line such as "X1.0 Y-2.5 Z3".
#pragma once

namespace tarnwick {

// Pieces of at most this many characters that text_count_lines counts per read.
inline constexpr int text_piece_chars = 128;

// Number of reads of at most 128 characters that the file gives line by line; -1 when the name
// is empty, begins with a blank, or the file cannot be opened.
[[nodiscard]] int text_count_lines(const char* file_name);
// 1 with the number after the first occurrence of the letter when the next character is a
// digit, '-' or a blank (no digits read give 0.0); else 0, also for a number too large for a
// double. Decimal numbers only (no hexadecimal forms); independent of the locale.
int parse_value_after(char letter, const char* line, double* out);

}  // namespace tarnwick
