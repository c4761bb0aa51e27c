// The exception of the contour library, thrown by value inside the library only (the copy of
// a contour set through its boundary text) and caught before any named function returns.
// Constructing one logs "code message line" to the error log.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cycle/base/error.h"

namespace tarnwick {

struct Kont2DError {
    std::int32_t code;
    const char* message;  // a literal of the library
    std::int32_t line;

    Kont2DError(std::int32_t c, const char* m, std::int32_t l) noexcept
        : code(c), message(m), line(l) {
        char text[256];
        std::snprintf(text, sizeof text, "%d %s %d", static_cast<int>(c), m != nullptr ? m : "",
                      static_cast<int>(l));
        (void)error_log_text(text);
    }
};

}  // namespace tarnwick
