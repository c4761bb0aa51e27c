// The Z-level subsystem's part of a run's start (see run_start.h).
#include "zlevel/finish/run_start.h"

#include "zlevel/exchange/run_start.h"
#include "zlevel/exchange/zlevel_kvx.h"
#include "zlevel/exchange/zpath_list.h"
#include "zlevel/finish/zgrid_trace.h"
#include "zlevel/rough/run_start.h"
#include "zlevel/rough/zbpocket.h"
#include "zlevel/rough/zrough.h"
#include "zlevel/rough/zspiral.h"

namespace tarnwick {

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
