// The options of a path refinement on a model, which the cycle drivers fill with
// refine_options_init, change field by field and hand to model_path_refine_opt. Each integer
// option takes effect only when it is 0 or more; a negative value leaves the engine's current
// setting (far_limit goes with far_mark). The record belongs to its caller.
#pragma once

#include <cstdint>

namespace tarnwick {

struct refine_options {
    std::int32_t far_mark;       // a point lifted beyond far_limit becomes a break, unmoved
    double far_limit;            // distance limit of far_mark
    std::int32_t fixed_axis;     // move along (0, 0, 1) even where points carry axes
    std::int32_t axis_level;     // level the axis of inserted points (pull-back)
    std::int32_t skip_last;      // leave the path's last point where it is
    std::int32_t single_pass;    // only move the existing points, insert none
    std::int32_t across_breaks;  // refine next to breaks too; split marked segments
    std::int32_t fine_gap;       // smallest split gap 0.1 x step_min instead of step_min
    std::int32_t split_long;     // split every segment longer than step_max
    std::int32_t mark_moved;     // mark moved points; refine only next to them
    std::int32_t drop_unmoved;   // points never moved end deleted
};

inline constexpr double refine_far_limit_default = 10.0;

// far_limit 10.0, across_breaks 1, mark_moved 1, every other field 0.
inline void refine_options_init(refine_options* o) {
    *o = refine_options{};
    o->far_limit = refine_far_limit_default;
    o->across_breaks = 1;
    o->mark_moved = 1;
}

}  // namespace tarnwick
