// Pocket switches set by the cycle's parameters stage and read by path generation, and the
// reader of the tool text that hands the tool radius, the step ratio and the start point to
// the kernel.
#pragma once

namespace tarnwick {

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

// The kernel's working tolerances: pocket_epsilon and pocket_eps_fixed 1e-4, pocket_eps_tiny
// 1e-14.
void pocket_kernel_reset();
// Reads "R" (tool radius), "ZM" (step ratio, 0.5 when absent or outside [0, 1), then x 0.99)
// and "XA"/"YA" (start point) from a tool text such as "TI0.0 R5.0000 ZM0.500000". 0, or -1
// with error 3040 when the radius is below 1e-4; a step ratio outside [0, 1) sends 3201.
int pocket_parse_tool_text(const char* text);

}  // namespace tarnwick
