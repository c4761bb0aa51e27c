// Storage of the pocket switches and tool values, with their values at load.
#include "pocket/kernel/pocket_switches.h"

namespace tarnwick {

// Holds the switches and tool values as namespace-scope variables with constant initial values,
// plus one function that puts the same values back. constinit makes the compiler reject an
// initializer that would need code at run time, so the values stand before any dynamic
// initialization. Each default is written twice, here and in pocket_switches_run_start, and both
// places have to change together.
constinit int pocket_contour_pass = 0;
constinit int pocket_axis_parallel_on = 0;
constinit int pocket_suppress_reduction = 0;
constinit int pocket_trochoid_steps = 0;
constinit double pocket_step_ratio = 0.0;
constinit double pocket_contour_allowances[pocket_allowances_max]{};
constinit double pocket_fillet_radius = 0;
constinit int pocket_reduce_contours = 1;
constinit int pocket_stock_outin_on = 0;
constinit int pocket_retract_each_plane = 1;
constinit double pocket_stock_tolerance = 0.5;
constinit int pocket_split_path = 0;
constinit int pocket_invert_sequence = 0;
constinit int pocket_step_by_pocket = 0;
constinit double pocket_overlap = 0;
constinit int pocket_open_inside_out = 0;
constinit int pocket_no_plunge = 0;
constinit int pocket_spiral = 0;
constinit double pocket_spiral_tolerance = 0.01;
constinit int pocket_force_inside = 0;
constinit double pocket_stock_offset = 0;
constinit int pocket_optimize_single_cut = 1;  // on unless "false"
constinit int pocket_trigger_infeed = 0;
constinit double pocket_reduce_factor = 0.01;
constinit int pocket_arc_correction = 0;
constinit double pocket_eps_fixed = 1e-4;
constinit int pocket_fillet_corners = 0;
constinit int pocket_outside_in_on = 0;
constinit double pocket_cut_ratio = 1.0;
constinit int pocket_outer_orientation = 1;
constinit int pocket_stock_forced = 0;

// Static initialization happens once per load, so without these assignments a value set during one
// run would carry over into the next. A switch added above needs its line here too.
void pocket_switches_run_start() {
    pocket_contour_pass = 0;
    pocket_axis_parallel_on = 0;
    pocket_suppress_reduction = 0;
    pocket_trochoid_steps = 0;
    pocket_step_ratio = 0.0;
    // No fill count is kept beside the table here, so the whole of it is cleared, however few
    // entries the last run set.
    for (double& a : pocket_contour_allowances) a = 0.0;
    pocket_fillet_radius = 0;
    pocket_reduce_contours = 1;
    pocket_stock_outin_on = 0;
    pocket_retract_each_plane = 1;
    pocket_stock_tolerance = 0.5;
    pocket_split_path = 0;
    pocket_invert_sequence = 0;
    pocket_step_by_pocket = 0;
    pocket_overlap = 0;
    pocket_open_inside_out = 0;
    pocket_no_plunge = 0;
    pocket_spiral = 0;
    pocket_spiral_tolerance = 0.01;
    pocket_force_inside = 0;
    pocket_stock_offset = 0;
    pocket_optimize_single_cut = 1;
    pocket_trigger_infeed = 0;
    pocket_reduce_factor = 0.01;
    pocket_arc_correction = 0;
    pocket_eps_fixed = 1e-4;
    pocket_fillet_corners = 0;
    pocket_outside_in_on = 0;
    pocket_cut_ratio = 1.0;
    pocket_outer_orientation = 1;
    pocket_stock_forced = 0;
}

}  // namespace tarnwick
