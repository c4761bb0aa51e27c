// Help files with language sections, read by the -P, -A and -Y stages. A help file holds
// keyword lines (default, language, start, end with a language word) and, inside a section,
// content lines that begin with a colon. A six-state reader finds the section for a language
// and then hands its content lines out one at a time; up to four help files are open at once
// through the handles 123 to 126.
#pragma once

#include <cstddef>
#include <cstdio>

namespace tarnwick {

inline constexpr int help_file_slots = 4;
inline constexpr int help_file_first_handle = 123;
inline constexpr int help_file_too_many = -1;
inline constexpr int help_file_unreadable = -2;
// Longest keyword word, argument word and content line that the reader keeps.
inline constexpr std::size_t help_keyword_max = 39;
inline constexpr std::size_t help_argument_max = 255;
inline constexpr std::size_t help_line_size = 260;

// Run results of the state table: stopped without result, a content line was delivered, the
// section ended, the section was found.
inline constexpr int help_state_stop = -22;
inline constexpr int help_state_section_end = -33;
inline constexpr int help_state_line = -44;
inline constexpr int help_state_found = -77;

// A handle (123 to 126), -1 when four files are open, -2 when the file cannot be opened.
[[nodiscard]] int help_file_open(const char* path, const char* language);
// Runs the find states on the file of the last open; 1 when the section was found.
int help_file_find_section(const char* language);
// The next content line of the handle's section into the buffer (cut to size - 1
// characters); 1 when one was delivered, 0 at the end or for a bad handle.
int help_file_next_line(int handle, char* line, std::size_t size);
// Runs the line states on the file; 1 when a content line was copied into the buffer.
int help_file_read_line(char* line, std::size_t size, std::FILE* file);
void help_file_close(int handle);
// Reads the language's section of the file through; 1 when it held at least one content
// line, 0 otherwise (also when the file cannot be opened).
int help_file_print(const char* file_name, const char* language);

}  // namespace tarnwick
