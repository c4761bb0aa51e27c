// System utilities of the error-reporter family.
#include "cycle/base/sysutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "cycle/base/cycle_state.h"
#include "cycle/base/error.h"

namespace tarnwick {
namespace {

constexpr unsigned lcg_multiplier = 7141;
constexpr unsigned lcg_increment = 54773;
// The state stays below the modulus, so the largest product plus increment is 1850994832, which
// fits a 32-bit unsigned.
constexpr unsigned lcg_modulus = 259200;

}  // namespace

int temp_file_name(char* out, const char* suffix) {
    // This restarts the process-wide rand sequence. Calls within one second try the same names in
    // the same order, so a caller must create its file before it asks for another name.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::snprintf(out, temp_name_size, "%s/%x%s", workdir(), static_cast<unsigned>(std::rand()),
                      suffix != nullptr ? suffix : "");
        std::FILE* f = std::fopen(out, "r");
        if (f == nullptr) return 1;
        std::fclose(f);
    }
    return 0;
}

int file_exists(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    std::FILE* f = std::fopen(name, "r");
    if (f == nullptr) return 0;
    std::fclose(f);
    return 1;
}

// The result is 0 when no source is named, -1 when the target name is missing or a file cannot be
// opened, and 1 after the copy.
int file_copy(const char* source, const char* target) {
    if (source == nullptr || source[0] == '\0') return 0;
    if (target == nullptr || target[0] == '\0') return -1;
    std::FILE* in = std::fopen(source, "rb");
    if (in == nullptr) return -1;
    std::FILE* out = std::fopen(target, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return -1;
    }
    for (int c; (c = std::fgetc(in)) != EOF;) std::fputc(c, out);
    std::fclose(in);
    std::fclose(out);
    return 1;
}

long file_length(const char* name) {
    if (name == nullptr) return 0;
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return 0;
    long n = 0;
    while (std::fgetc(f) != EOF) ++n;
    std::fclose(f);
    return n;
}

void lcg_seed(unsigned seed) { g_cycle_state.lcg = seed % lcg_modulus; }

// The result lies from 0 up to but not including 1. After seed 0 the first state is 54773, which
// gives about 0.211.
double lcg_next() {
    g_cycle_state.lcg = (lcg_multiplier * g_cycle_state.lcg + lcg_increment) % lcg_modulus;
    return static_cast<double>(g_cycle_state.lcg) / static_cast<double>(lcg_modulus);
}

int* int_swap(int* a, int* b) {
    const int t = *a;
    *a = *b;
    *b = t;
    return a;
}

void mem_swap(void* a, void* b, std::size_t n) {
    if (n == 0 || a == b) return;
    std::vector<unsigned char> t;
    try {
        // The scratch space is obtained before either block is touched, so both stay unchanged
        // when memory runs out.
        t.resize(n);
    } catch (const std::bad_alloc&) {
        return;
    }
    std::memcpy(t.data(), a, n);
    std::memmove(a, b, n);
    std::memcpy(b, t.data(), n);
}

void array_reverse(void* first, void* end, std::size_t element_size) {
    if (element_size == 0) return;
    auto* lo = static_cast<unsigned char*>(first);
    auto* hi = static_cast<unsigned char*>(end);
    std::vector<unsigned char> t;
    try {
        t.resize(element_size);
    } catch (const std::bad_alloc&) {
        return;
    }
    // end points past the last element, so hi steps down before each swap. Five 4-byte elements
    // leave 20, 12 and then 4 bytes between the pointers: two swaps, and the middle one stays put.
    while (hi - lo >= static_cast<std::ptrdiff_t>(2 * element_size)) {
        hi -= element_size;
        std::memcpy(t.data(), lo, element_size);
        std::memcpy(lo, hi, element_size);
        std::memcpy(hi, t.data(), element_size);
        lo += element_size;
    }
}

int memblock_push(const void* block, std::size_t length) {
    try {
        const auto* p = static_cast<const unsigned char*>(block);
        // The bytes are copied, so the caller may change or free its block afterwards.
        g_cycle_state.memblocks.emplace_back(p, p + length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Blocks come back last in, first out. The length is not reported, so the destination must have
// room for what the matching push stored; with an empty stack it is left alone.
int memblock_pop(void* destination) {
    if (g_cycle_state.memblocks.empty()) return 0;
    const auto& top = g_cycle_state.memblocks.back();
    if (!top.empty()) std::memcpy(destination, top.data(), top.size());
    g_cycle_state.memblocks.pop_back();
    return 1;
}

}  // namespace tarnwick
