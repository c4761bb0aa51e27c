// The Z-level subsystem's part of a run's start (see run_start.h).
#include "zlevel/run_start.h"

#include "zlevel/zbpocket.h"
#include "zlevel/zgrid_trace.h"
#include "zlevel/zlevel_kvx.h"
#include "zlevel/zpath_list.h"
#include "zlevel/zrough.h"
#include "zlevel/zspiral.h"

namespace tarnwick {

// Resets the state the Z-level modules keep between runs by calling their own resets, then puts
// the shared switches at their start values: no path tolerance, collision markers on, no snap
// boundary. A caller's own choice for these must be set after this call.
void zlevel_run_start() {
    zfin_control_run_start();
    zrough_run_start();
    zrough_level_reset();
    zcut_run_start();
    holdercoll_run_start();
    bpocket_free();
    zgroup_pocket_run_start();
    zfin_retry_run_start();
    zfillet_run_start();
    zexchange_run_start();
    zflatbnd_run_start();
    arczpath_run_start();
    zoptkvx_reset_walk();
    zpath_set_tolerance(zpath_tolerance_none);
    spiral_markers_set(1);
    grid_trace_set_snap_boundary(nullptr);
}

}  // namespace tarnwick
