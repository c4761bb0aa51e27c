// The level mask: a grid of int16 cells over one Z level of a drop-height grid: -2 where the
// grid has no height, -1 blocked (the tool rests above the level), 0 free, above 0 a region
// label while the regions are labelled. The hatching code turns it into hatch segments; the
// masks are made and labelled by contact/levelmask.h.
#pragma once

#include <cstdint>

namespace tarnwick {

// Node (row i, column j) lies at (x0 + j x column_spacing, y0 + i x row_spacing).
struct level_mask {
    double x0, y0;
    std::int32_t rows;
    std::int32_t columns;
    double row_spacing;
    double column_spacing;
    std::int16_t** cells;  // rows arrays of columns cells
    std::int32_t count;    // free cells
};
using levelmask = level_mask;

inline constexpr std::int16_t level_mask_no_height = -2;
inline constexpr std::int16_t level_mask_marked = -1;
inline constexpr std::int16_t level_mask_free = 0;

}  // namespace tarnwick
