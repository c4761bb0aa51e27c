// Named tolerances of the rest cycle: the distances, heights and direction cosines at which the
// rest information, the bi-contact curves and the zone paths take two values as the same or a
// value as none. Each is used where its comment says; sizes that belong to one record or message
// stay beside it in its own header.
#pragma once

namespace tarnwick {

// A contact within this of the tool centre in x and in y lies under it, on the bottom; a corner
// radius below this is none, and a flat tool's contact lies on the bottom this far inside the
// radius.
inline constexpr double rif_bottom_xy_tol = 0.00001;
// A torus tool's contact lies on the bottom when its height below the centre is the corner
// radius within this.
inline constexpr double rif_bottom_height_tol = 0.001;
// Two torus side contacts are apart when their directions differ by more than this (radians,
// about 45 degrees), two corner contacts when their angles on the corner differ by more than
// rif_corner_angle_apart (about 10 degrees).
inline constexpr double rif_side_angle_apart = 0.785;
inline constexpr double rif_corner_angle_apart = 0.174;
// A contact this fraction of the cutter radius inside the cutter's side (the tube's lowest circle,
// a flat end's rim) still counts as on the side: such a contact lies on that circle only up to
// rounding, and taken exactly it was a side contact at one unit scale and not at another.
inline constexpr double rif_side_rel_tol = 1.0e-9;

// The tool check: a cutter radius may exceed the reference radius by this, and a reference
// radius smaller than rest_ref_radius_min in magnitude is none.
inline constexpr double rest_ref_radius_slack = 0.01;
inline constexpr double rest_ref_radius_min = 0.001;

// The two walls of a bi-contact point slope alike when their height gradients differ by at most
// this.
inline constexpr double bicontact_slope_tol = 0.35;
// Contact directions (XY) whose cosine is below bicontact_dirs_opposite_cos point apart; below
// bicontact_dirs_swap_cos the contacts may be swapped, from bicontact_dirs_same_cos on they agree.
inline constexpr double bicontact_dirs_opposite_cos = -0.9;
inline constexpr double bicontact_dirs_swap_cos = -0.995;
inline constexpr double bicontact_dirs_same_cos = 0.5;
// Points whose widths differ more than threefold join a curve only when the run's contact width
// is at least this.
inline constexpr double bicontact_width_jump_min = 0.01;

// A curve end nearer than this to another curve is on it already (no extension to it).
inline constexpr double cleanup_meet_min = 0.1;

// The vertical sections halve their level step down to this (times the first step).
inline constexpr double section_step_min = 0.1;

// The cutter's corner must exceed the reference tool's by more than this for the parallel zones
// to add the extra pass.
inline constexpr double parallel_corner_excess = 0.001;

}  // namespace tarnwick
