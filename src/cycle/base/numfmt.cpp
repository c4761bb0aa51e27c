// Number formatting and text escaping for the output writers. The precision is module-wide
// state that lives from load to unload.
#include "cycle/base/numfmt.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnwick {
namespace {

int g_decimals = num_precision_default;
double g_scale = 1000000.0;
long g_scale_int = 1000000;

bool escape_keeps(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr(" @$%&#~|-+*/=<>!?^,;.:_'{}\"", c) != nullptr;
}

}  // namespace

void num_precision_set(std::uint16_t decimals) {
    int d = decimals;
    if (d > num_precision_max) d = num_precision_max;
    if (d == 0) d = 1;
    g_decimals = d;
    g_scale = std::pow(10.0, d);
    g_scale_int = static_cast<long>(g_scale);
}

void num_format(char* out, double x) {
    const double a = std::floor(g_scale * x + 0.5);
    const double v = a / g_scale;
    // Values outside the integer range (and non-finite ones) cannot take the integer path.
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e15) {
        std::snprintf(out, num_format_size, "%.*f", g_decimals, v);
    } else {
        long i = static_cast<long>(v);
        long f = static_cast<long>(std::floor(std::fabs(v - static_cast<double>(i)) * g_scale + 0.5));
        if (f >= g_scale_int) {
            i += v < 0 ? -1 : 1;
            f = 0;
        }
        int n = 0;
        if (i == 0 && v < 0) out[n++] = '-';
        std::snprintf(out + n, num_format_size - static_cast<std::size_t>(n), "%ld.%0*ld", i,
                      g_decimals, f);
    }
    std::size_t len = std::strlen(out);
    if (std::strchr(out, '.') != nullptr) {
        while (len > 0 && out[len - 1] == '0') out[--len] = '\0';
        if (len > 0 && out[len - 1] == '.') out[--len] = '\0';
    }
    if (std::strcmp(out, "-0") == 0) std::strcpy(out, "0");
}

void text_escape(char* out, std::size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    std::size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
         p != nullptr && *p != '\0'; ++p) {
        char piece[5];
        std::size_t len = 0;
        if (*p == '\\') {
            piece[0] = '\\';
            piece[1] = '\\';
            len = 2;
        } else if (escape_keeps(*p)) {
            piece[0] = static_cast<char>(*p);
            len = 1;
        } else {
            std::snprintf(piece, sizeof piece, "\\%03d", int{*p});
            len = 4;
        }
        if (n + len + 1 > size) break;
        std::memcpy(out + n, piece, len);
        n += len;
    }
    out[n] = '\0';
}

}  // namespace tarnwick
