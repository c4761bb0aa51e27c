// The polygon region library's part of a run's start (see run_start.h).
#include "regions/run_start.h"

#include "regions/polygon_store.h"
#include "regions/region.h"
#include "regions/ring_snap.h"
#include "regions/tolerances.h"

namespace tarnwick {

void regions_run_start() {
    g_circle_cache.used = 0;
    g_sweep_tolerances = sweep_tolerances{0.0, region_nearness_initial};
    g_snap_tolerances = snap_tolerances{0.0, 0.0};
}

}  // namespace tarnwick
