// The level contour record: one contour of the tool path at one Z level, a polyline of
// single-precision 2D points with per-point contact data and a header with the level's height,
// box, area, orientation, nesting and grouping data.
#pragma once

#include <cstdint>

namespace tarnwick {

struct zPath {
    std::int32_t count;
    std::int32_t capacity;  // entries allocated in each of the four arrays
    double min_x, min_y;
    double max_x, max_y;
    double entry_x, entry_y;
    double inner_x, inner_y;
    double z;     // height of the level
    double area;  // signed, positive counter-clockwise
    std::int32_t closed;
    std::int32_t orientation;
    std::int32_t material_inside;
    std::int32_t depth;
    std::int32_t entry_index;
    std::int32_t inner_index;
    std::int32_t reserved;
    std::uint32_t flags;
    float* pts;                  // count (x, y) pairs
    float* contact_pt;           // count (x, y, z) triples
    std::int32_t* contact_ref;   // count entries
    std::int32_t* contact_kind;  // count entries
};

}  // namespace tarnwick
