// The start point of the current level of the Z-level machining: the level pocket runner
// writes it as the pocket's explicit start when *ZUSTELL_OK is set. The Z-level machining
// sets it before it has a level pocketed.
#pragma once

namespace tarnwick {

struct zlevel_start_point {
    double x = 0.0;
    double y = 0.0;
};

extern zlevel_start_point zlevel_level_start;

}  // namespace tarnwick
