// Thin wrappers over the C library for callers that take them through function pointers or
// hook tables. Each does what its library function does; sys_free lives in mem.h. The number
// readers do not depend on the process locale.
#pragma once

#include <cstddef>

#include "cycle/base/mem.h"

namespace tarnwick {

[[nodiscard]] void* sys_malloc(std::size_t size);
[[nodiscard]] void* sys_calloc(std::size_t count, std::size_t size);
// Copies n bytes one by one from the start forward; returns n.
std::size_t sys_memmove_len(void* destination, const void* source, std::size_t n);
void* sys_memcpy(void* destination, const void* source, std::size_t n);
[[nodiscard]] double sys_sqrt(double x);
[[nodiscard]] double sys_atan2(double y, double x);
[[nodiscard]] const char* sys_strchr(const char* text, int c);
// Byte-by-byte comparison of unsigned values: -1, 0 or 1.
[[nodiscard]] int sys_strcmp(const char* a, const char* b);
[[nodiscard]] double sys_atof(const char* text);
// atoi; a value beyond the int range is clamped to it.
[[nodiscard]] int sys_atoi(const char* text);

}  // namespace tarnwick
