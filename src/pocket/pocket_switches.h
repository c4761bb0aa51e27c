// Pocket switches and tool values that the offsets, fillets and links read: the cycle's
// parameters stage sets them for a run; the kernel families only read them.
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

}  // namespace tarnwick
