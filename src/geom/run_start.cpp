// The geometry foundation's part of a run's start (see run_start.h).
#include "geom/run_start.h"

#include "geom/contact_globals.h"
#include "geom/csys.h"
#include "geom/frame_workplane.h"
#include "geom/kont2d.h"
#include "geom/model.h"
#include "geom/offs3d_ref.h"
#include "geom/planeinfo_event.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/segopt.h"

namespace tarnwick {

// Every value passed here is fixed, so the resulting settings do not depend on what the previous
// run chose. A new module-wide switch that can change a result needs its own reset here, or its
// last setting carries over into the next run.
void geom_run_start() {
    csys_run_start();
    frame_workplane_run_start();
    *contact_globals() = contact_globals_rec{};
    (void)kont2d_set_exact_read(0);
    kont2d_set_nocheck(0);
    trisort_marked_surface_set(0);
    offs3d_option_a_set(nullptr);
    offs3d_option_b_set(nullptr);
    planeinfo_context_clear();
    plist_caches_run_start();
    plist_reduce_mode_set(0);
    plist_reduce_first_pass_wide_set(0);
    plist_reduce_random_keep_set(0);
    dlo_window_set(dlo_window_small);
    dlo_lower_bound_set(0.0);
}

}  // namespace tarnwick
