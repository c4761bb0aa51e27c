// Allocation helpers over the C library, so that every block the module hands out can be
// released with one function whatever allocated it.
#include "cycle/base/mem.h"

#include <cstdlib>
#include <cstring>

namespace tarnwick {

void* mem_alloc_zero(std::size_t size) { return std::calloc(1, size == 0 ? 1 : size); }

void* mem_realloc(void* p, std::size_t size) {
    return p == nullptr ? std::malloc(size) : std::realloc(p, size);
}

char* str_dup(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

void sys_free(void* p) { std::free(p); }

std::size_t str_copy_bounded(char* dst, std::size_t size, const char* src) {
    if (dst == nullptr || size == 0) return 0;
    std::size_t n = 0;
    if (src != nullptr) {
        while (n + 1 < size && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    }
    dst[n] = '\0';
    return n;
}

}  // namespace tarnwick
