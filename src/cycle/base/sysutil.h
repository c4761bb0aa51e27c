// Small system utilities: unique temporary names in the work directory, file copy, existence
// and length, the module's linear congruential generator, swaps and the saved-block stack.
#pragma once

#include <cstddef>

namespace tarnwick {

inline constexpr std::size_t temp_name_size = 1100;

// A name "<workdir>/%x<suffix>" that no file has; 1 when found, 0 after 200 taken names.
// The buffer holds temp_name_size characters.
int temp_file_name(char* out, const char* suffix);
[[nodiscard]] int file_exists(const char* name);
int file_copy(const char* source, const char* target);
[[nodiscard]] long file_length(const char* name);

void lcg_seed(unsigned seed);
double lcg_next();

int* int_swap(int* a, int* b);
void mem_swap(void* a, void* b, std::size_t n);
void array_reverse(void* first, void* end, std::size_t element_size);

int memblock_push(const void* block, std::size_t length);
int memblock_pop(void* destination);

}  // namespace tarnwick
