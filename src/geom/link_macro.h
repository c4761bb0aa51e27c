// The approach or retract move record as the profile code reads it: its type, its point count
// and its points, point 0 being the path end the move starts from. The linking code that
// builds, shifts and frees these records owns the full record; this header carries only the
// leading fields of the record, up to the points, in its order.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

inline constexpr std::int32_t link_macro_approach = 1;
inline constexpr std::int32_t link_macro_retract = 2;

struct link_macro {
    std::int32_t type;  // link_macro_approach or link_macro_retract
    std::int32_t kind;
    std::int32_t capacity;
    std::int32_t count;
    double distance;
    vec3* points;  // count points; owned by the record's creator
};

}  // namespace tarnwick
