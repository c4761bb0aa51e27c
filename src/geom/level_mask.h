// The level mask: a grid of int16 cells over one Z level that marks the nodes still to be
// machined (-1) and the free ones (0); the hatching code turns it into hatch segments.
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
};

inline constexpr std::int16_t level_mask_marked = -1;
inline constexpr std::int16_t level_mask_free = 0;

}  // namespace tarnwick
