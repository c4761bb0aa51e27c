// The start point of the current level of the Z-level machining: the level pocket runner
// writes it as the pocket's explicit start when *ZUSTELL_OK is set. The Z-level machining
// sets it (zlevel_level_start_set) before it has a level group pocketed.
#pragma once

namespace tarnwick {

struct zlevel_start_point {
    double x = 0.0;
    double y = 0.0;
};

extern zlevel_start_point zlevel_level_start;

// Sets the start point of the level about to be pocketed.
void zlevel_level_start_set(double x, double y);

}  // namespace tarnwick
