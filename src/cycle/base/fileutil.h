// File and text helpers shared by the parameter, keyword, POF and help-file readers: opening
// input files (standard input through "| stdin", "~" for the home directory), closing them
// without closing standard input, joining a directory and a file name, replacing characters
// and reading up to three numbers out of free text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tarnwick {

// Longest path that file_open_read builds from "~" and HOME.
inline constexpr std::size_t file_path_max = 511;
// Longest number token that parse_three_numbers hands to the number reader.
inline constexpr std::size_t number_token_max = 79;

// The text "| stdin" exactly gives standard input; any other path beginning with '|' gives
// null. A leading '~' stands for the value of HOME. Files are opened "rb". Null when the
// file cannot be opened, HOME is not set, or the "~" path would exceed file_path_max.
[[nodiscard]] std::FILE* file_open_read(const char* path);
// Closes a regular file; standard input and streams whose position cannot be queried (pipes,
// consoles) stay open. Accepts null.
void file_close_read(std::FILE* stream);

// The file-status record of file_stat_stub: only the type bits are filled.
struct file_status {
    std::uint32_t mode = 0;
};
inline constexpr std::uint32_t file_mode_regular = 0x8000;
// Marks every descriptor as a regular file; returns 0.
int file_stat_stub(int descriptor, file_status* status);

// Writes directory + "/" + name into out (no slash when the directory already ends with '/'
// or '\\', nor when it is empty). The result is cut to size - 1 characters and terminated;
// returns 1 when it fitted, 0 when it was cut or an argument is null.
int path_join(const char* directory, char* out, std::size_t size, const char* name);

// directory + "/" (unless empty or ending in '/' or '\\') + process id + "." + name, cut to
// size - 1 characters and terminated.
void temp_name_pid(char* out, std::size_t size, const char* directory, const char* name);

// Copies source into destination (which holds strlen(source) + 1 bytes, or is source itself)
// with every c replaced by replacement; returns the number of replacements, 0 when c equals
// the replacement. A null source gives an empty destination.
int str_replace_char(char* destination, const char* source, char c, char replacement);

// Reads up to three numbers out of the text: each starts at a character of "+-.0123456789"
// and runs over the characters of "+-.0123456789eE" (read as atof reads them: "1-2" is 1);
// anything else separates numbers. Tokens longer than number_token_max are read from their
// first number_token_max characters. Returns how many numbers it found; 0 for null text.
int parse_three_numbers(const char* text, double* x, double* y, double* z);

// Does nothing; fills hook slots that are to do nothing.
void empty_hook();

}  // namespace tarnwick
