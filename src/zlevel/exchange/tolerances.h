// Named tolerances of the Z-level machining: the distances and heights at which the level
// loop, the step optimisation and the spirals between levels take two values as the same or
// a value as none. Each is used where its comment says; sizes that belong to one record or
// message stay beside it in its own header.
#pragma once

namespace tarnwick {

// A boundary offset smaller than this in magnitude leaves the boundary contours as they are.
inline constexpr double zfin_bound_offset_off = 1e-5;
// Level contours get corner fillets only for a fillet radius above this.
inline constexpr double zfin_fillet_radius_min = 0.01;

// The level a scallop step adds merges with a stored level within this, and the constant-step
// levels it replaces lie more than this (besides the merge tolerance) above it.
inline constexpr double scallop_level_gap = 1e-5;

// Flat-plane heights within this of the top level add no level.
inline constexpr double stepopt_top_gap = 0.001;
// A triangle whose XY edge cross product is at most this in magnitude meets a disc only
// through its edges and corners (no inside test).
inline constexpr double stepopt_disc_det_min = 0.001;
// A drop-grid side shorter than this keeps the reduced radius as its spacing.
inline constexpr double stepopt_side_min = 1e-5;
// The drop-height grid starts this far inside the boundary's box on each side.
inline constexpr double stepopt_grid_inset = 0.025;
// The band of the lowest level reaches this far below it.
inline constexpr double stepopt_last_band_depth = 0.1;
// A cell is flat where its flat and normal drop heights agree within this.
inline constexpr double stepopt_flat_height_tol = 1e-5;
// Traced segment ends within this in x and in y close a loop.
inline constexpr double stepopt_loop_end_tol = 1e-5;
// A height within this of a stored level counts as that level.
inline constexpr double stepopt_level_near = 0.01;
// A written height within this of the one before it adds no further level.
inline constexpr double stepopt_level_repeat = 1e-5;

// Spirals between levels, by the model's chord tolerance t: below spiral_fine_tol the held
// contour is also densified to 0.4 of the point spacing; below spiral_chord_tol_limit the point
// spacing is cut to the chord of a spiral_chord_height scallop on the tool, but not below
// spiral_spacing_floor; below spiral_bend_tol the bend limit is t times 1000 degrees (at least
// 1), else 5 degrees.
inline constexpr double spiral_fine_tol = 0.005;
inline constexpr double spiral_chord_tol_limit = 0.00728;
inline constexpr double spiral_chord_height = 0.01;
inline constexpr double spiral_spacing_floor = 0.25;
inline constexpr double spiral_bend_tol = 0.00499;

}  // namespace tarnwick
