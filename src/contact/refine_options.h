// Options of the path refinement on a model. Each integer option takes effect only when it is
// 0 or more; a negative value leaves the engine's current setting.
#pragma once

#include <cstdint>

namespace tarnwick {

struct refine_options {
    std::int32_t far_mark;
    double far_limit;
    std::int32_t fixed_axis;
    std::int32_t axis_level;
    std::int32_t skip_last;
    std::int32_t single_pass;
    std::int32_t across_breaks;
    std::int32_t fine_gap;
    std::int32_t split_long;
    std::int32_t mark_moved;
    std::int32_t drop_unmoved;
};

}  // namespace tarnwick
