// The curve library's part of a run's start (see run_start.h).
#include "curves/run_start.h"

#include "curves/arcrec.h"
#include "curves/chain2_offset.h"
#include "curves/cspline.h"
#include "curves/link_curve.h"
#include "curves/open_chain.h"
#include "curves/spline2d.h"
#include "curves/zmil_lines_arcs.h"

namespace tarnwick {

void curves_run_start() {
    arcpts_radius_bounds_set(arcpts_least_radius_initial, arcpts_greatest_radius_initial);
    (void)offset_corner_tol_set(chain2_corner_tol_default);  // the previous value is not needed
    value_stack_reset(0.0, 0);
    value_stack_default_set(0.0, 0);
    link_curve_set_limit(0.0);
    chainset_default_side_set(1);
    chains_option_set(0);
    spline_current_clear();
    zmil_fit_tolerance_set(zmil_fit_step_initial);
}

}  // namespace tarnwick
