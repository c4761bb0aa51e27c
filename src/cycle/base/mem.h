// Allocation helpers shared by the whole module. Records made by a constructor function are
// freed with the matching destructor; raw blocks and texts from these helpers with sys_free.
#pragma once

#include <cstddef>

#include "cycle/base/owner.h"

namespace tarnwick {

// Zero-filled memory of the size, or null.
[[nodiscard]] void* mem_alloc_zero(std::size_t size);
// realloc, or malloc for a null pointer.
[[nodiscard]] void* mem_realloc(void* p, std::size_t size);
// A copy of the text in new memory; null for null or when memory runs out.
[[nodiscard]] char* str_dup(const char* text);
void sys_free(void* p);
template <class T>
using mem_owner = owner<T, sys_free>;

// Copies at most size - 1 characters of src (null: nothing) into dst and always terminates.
// Returns the number of characters copied.
std::size_t str_copy_bounded(char* dst, std::size_t size, const char* src);

}  // namespace tarnwick
