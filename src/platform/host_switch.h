// The earlier release's error-log switch by host name: the error log is written only on the
// machines whose host names stand in a fixed list. The list is empty, so the switch stays off
// unless a build fills it. The current release reads the debug switch file instead
// (platform_debug_switch_path).
#pragma once

#include <cstddef>
#include <span>

namespace tarnwick {

// Longest host name read (the terminating zero not counted).
inline constexpr std::size_t error_log_host_name_max = 255;

// The machine's host name in out (at most size - 1 characters, always terminated); false when
// it cannot be read (out then empty).
[[nodiscard]] bool platform_host_name(char* out, std::size_t size);

// 1 when host equals one of the names exactly, else 0. A null or empty host never matches.
[[nodiscard]] int error_log_host_match(const char* host, std::span<const char* const> names);

// 1 when the error log is to be written, else 0. The host name is read and compared with the
// fixed list on the first call only; every later call returns what that call decided.
[[nodiscard]] int error_log_host_switch();

}  // namespace tarnwick
