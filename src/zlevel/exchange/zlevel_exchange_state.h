// The exchange floor's run state: every value of zlevel/exchange that a run changes and a later
// run would read, in one record that the Z-level run start puts back to its load values, and
// beside it the counters that go on from run to run on purpose.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// The initial point tolerance of the level contour lists: no distance limit on the collinear merge.
inline constexpr double zpath_tolerance_none = 1e10;

struct zlevel_exchange_state {
    // The end point written last by kvx_write_elements, for joining the next first element to it.
    bool kvx_last_valid = false;
    pt2 kvx_last_end{0, 0};
    // The walk of the level contour writer (zoptkvx_reset_walk puts these back within a run).
    int zoptkvx_on_level = -1;
    int zoptkvx_stock_clip = 1;
    int zoptkvx_stock_written = 0;
    // The point tolerance of the level contour lists (zpath_set_tolerance).
    double zpath_tolerance = zpath_tolerance_none;
};

// Kept between runs: the "**BND%d" block numbers of the level contour files and the number of
// the next "%d.kvx" debug copy count on over the process.
struct zlevel_exchange_kept {
    int zpath_bnd_block = 1;
    int kvx_debug_copies = 0;
};

extern zlevel_exchange_state g_zlevel_exchange;
extern zlevel_exchange_kept g_zlevel_exchange_kept;

// Puts g_zlevel_exchange back to its load values; g_zlevel_exchange_kept stays.
void zlevel_exchange_state_reset();

}  // namespace tarnwick
