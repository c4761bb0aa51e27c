// Pocket switches and tool values that the offsets, fillets, links and strategies read: the
// cycle's parameters and check stages set them for a run; the kernel families and the
// strategies only read them.
#pragma once

namespace tarnwick {

inline constexpr int pocket_allowances_max = 12000;

// "pocketContour": the pocket contour pass.
extern int pocket_contour_pass;
// The axisParallel strategy is selected.
extern int pocket_axis_parallel_on;
// "suppressReduction": line runs keep their lines.
extern int pocket_suppress_reduction;
// "trochoidSteps": steps of a trochoidal link (0 none).
extern int pocket_trochoid_steps;
// ZM: the step-over as a fraction of the tool diameter (already x 0.99).
extern double pocket_step_ratio;
// Extra offset of each MAIN contour beyond the tool radius; entry 0 is the outline's.
extern double pocket_contour_allowances[pocket_allowances_max];

// The parameters stage's switches.
extern double pocket_fillet_radius;       // "filletRadius", at most a quarter step-over
extern int pocket_reduce_contours;        // "reduceContours" ("false" test), 1 at every run
extern int pocket_stock_outin_on;         // the stockOutin strategy is selected
extern int pocket_retract_each_plane;     // "retractEachPlane"
extern double pocket_stock_tolerance;     // "stockTolerance"
extern int pocket_split_path;             // "splitPath"
extern int pocket_invert_sequence;        // "invertSequence"
extern int pocket_step_by_pocket;         // "stepStrategy" "pocket"
extern double pocket_overlap;             // "overlap"
extern int pocket_open_inside_out;        // "openInsideOut"
extern int pocket_no_plunge;              // "noPlunge"
extern int pocket_spiral;                 // "spiral", only ever set
extern double pocket_spiral_tolerance;    // "spiralTolerance", 0.01 at first
extern int pocket_force_inside;           // "forceInside", only ever set
extern double pocket_stock_offset;        // "stockOffset"
extern int pocket_optimize_single_cut;    // "optimizeSingleCut" ("false" test)
extern int pocket_trigger_infeed;         // "triggerInfeed" ("false" test)
extern double pocket_reduce_factor;       // "reduceFactor", 0.01 at first
extern int pocket_arc_correction;         // "arcCorrection" ("false" test)
// Fixed comparison tolerance of the kernel (1e-4).
extern double pocket_eps_fixed;

// The check stage's copies.
extern int pocket_fillet_corners;     // copy of the fillet-corners switch
extern int pocket_outside_in_on;      // strategy outsideIn (collector switch of the output)
extern double pocket_cut_ratio;       // cutting diameter / tool diameter
extern int pocket_outer_orientation;  // +1 or -1: orientation of the outer contours

// Set when the keyword file's stock switch forced a complete pocket off.
extern int pocket_stock_forced;

// Every switch above back to its load value.
void pocket_switches_run_start();

}  // namespace tarnwick
