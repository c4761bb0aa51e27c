// The C library wrappers. sys_atof and sys_atoi read numbers as the "C" locale does.
#include "cycle/base/syslib.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cycle/base/numfmt.h"

namespace tarnwick {

void* sys_malloc(std::size_t size) { return std::malloc(size); }

void* sys_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

std::size_t sys_memmove_len(void* destination, const void* source, std::size_t n) {
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    // Each byte is read after the earlier ones are written, so overlapping ranges copy faithfully
    // only when the destination starts below the source.
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
    return n;
}

void* sys_memcpy(void* destination, const void* source, std::size_t n) {
    // With no bytes to copy, memcpy is not reached, so null pointers are accepted for a length of
    // 0.
    if (n == 0) return destination;
    return std::memcpy(destination, source, n);
}

double sys_sqrt(double x) { return std::sqrt(x); }

double sys_atan2(double y, double x) { return std::atan2(y, x); }

const char* sys_strchr(const char* text, int c) { return std::strchr(text, c); }

int sys_strcmp(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    while (*p != 0 && *p == *q) {
        ++p;
        ++q;
    }
    // The loop ends at the first difference or at the common terminator. A text that is a prefix
    // of the other sorts first, as its zero byte is the smallest value.
    if (*p == *q) return 0;
    return *p < *q ? -1 : 1;
}

double sys_atof(const char* text) { return num_atof(text); }

int sys_atoi(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // One more than INT_MAX must pass, since "-2147483648" is a valid int. Stopping above it
        // bounds the sum: 99999999999 breaks off at 9999999999, which a long long holds, and is
        // then clamped by the tests below.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace tarnwick
