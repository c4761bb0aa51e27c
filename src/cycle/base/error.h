// The error reporter: the last failure as (code, source, line), appended to the error log
// "gexerrno.txt" in the work directory when the debug switch is on and the code is negative.
#pragma once

#include <cstdio>

namespace tarnwick {

// Codes shared by the geometry and machining code.
inline constexpr int tw_ok = 1;
inline constexpr int tw_fail = -1;
inline constexpr int tw_cancelled = -2;
inline constexpr int tw_file_missing = -2;
inline constexpr int tw_open_failed = -3;

int error_report(int code, const char* source, int line);
int error_log_text(const char* text);
int error_reset();
[[nodiscard]] int error_last_code();
[[nodiscard]] int error_last_line();
[[nodiscard]] const char* error_last_source();
int error_write(std::FILE* stream);

// 1 when the debug switch file holds a line with both "DEBUG" and "1"; read once per process.
[[nodiscard]] int debug_enabled();

int workdir_set(const char* directory);
[[nodiscard]] const char* workdir();

}  // namespace tarnwick
