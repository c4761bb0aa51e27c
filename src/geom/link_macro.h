// The approach or retract move record (a macro): a polyline that starts at a path end and leads
// away from the path, with the tool axis of the move, optional per-point axes, the lines of a
// user macro file attached to point indices, the unit direction out of the path and an arc
// record that lets the NC output write a circular piece as one arc. The profile code below
// the linking code reads the leading fields (type, count, points), so the record lives here;
// the linking code (paths/macro.h) builds, shifts, reverses and frees it.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

inline constexpr std::int32_t link_macro_approach = 1;
inline constexpr std::int32_t link_macro_retract = 2;

// Marks of macro_arc.
inline constexpr std::int32_t macro_arc_none = 0;
inline constexpr std::int32_t macro_arc_circle = 1;  // circular arc in a plane of constant z
inline constexpr std::int32_t macro_arc_helix = 2;

// One line of a user macro file, attached to the index of the next point added after it.
struct macro_line {
    std::int32_t index;
    char* text;  // owned copy of the cleaned line
    macro_line* next;
};

// A circular piece of a macro that the NC output may write as one arc move.
struct macro_arc {
    std::int32_t mark;  // macro_arc_none, macro_arc_circle or macro_arc_helix
    std::int32_t side;  // 1 counter-clockwise seen from above, otherwise clockwise
    double ramp_angle;  // helix only, radians
    double radius;
    vec3 start;  // circle: first arc point in build order; helix: last helix point
    vec3 end;    // circle: last arc point in build order; helix: the first point on the circle
    vec3 centre;
};

struct link_macro {
    std::int32_t type;  // link_macro_approach or link_macro_retract
    std::int32_t kind;
    std::int32_t capacity;  // points the point array holds
    std::int32_t count;     // points in use; point 0 is the path end the move starts from
    double distance;        // offset along the tool axis applied by macro_shift_point
    vec3* points;           // owned by the record
    vec3 tool_axis;         // (0, 0, 1) unless a kind sets another
    vec3* point_axes;       // one axis per point, or null; owned
    macro_line* lines;      // lines of a macro file, or null; owned
    vec3 direction;         // unit(from - to), or (0, 0, 0)
    macro_arc arc;
};

}  // namespace tarnwick
