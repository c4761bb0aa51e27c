// The level contour record: one contour of the tool path at one Z level, a polyline of
// single-precision 2D points with per-point contact data and a header with the level's height,
// box, area, orientation, nesting and grouping data.
#pragma once

#include <cstdint>

namespace tarnwick {

// Bits of zPath::flags.
// Computed inside a boundary contour other than the first one.
inline constexpr std::uint32_t zpath_flag_secondary_bound = 0x10;
// An added bounding frame.
inline constexpr std::uint32_t zpath_flag_frame = 0x100;
// A frame added by the chain ordering.
inline constexpr std::uint32_t zpath_flag_chain_frame = 0x400;

// Values of contact_ref: a free point (no model contact, on a boundary contour of the level),
// and a point without a model reference.
inline constexpr std::int32_t zpath_ref_free = -2;
inline constexpr std::int32_t zpath_ref_none = -1;

// The record's header after a reset: the box, entry and inner points and z at the largest
// double (the box maximum at its negative), the six i32 fields from closed to inner_index at
// INT_MAX (counting as closed and oriented), area 0, flags 0. A closed contour does not repeat
// its first point; the four arrays always hold capacity entries.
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
