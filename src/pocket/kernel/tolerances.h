// Named tolerances of the pocket kernel: the lengths and factors at which the kernel's families
// take a value as none or two points as the same. Each is used where its comment says; the
// cycle's own "epsilon" and the tolerances that belong to one family's record stay beside it.
#pragma once

namespace tarnwick {

// pocket_eps_tiny is the cycle's epsilon times this.
inline constexpr double pocket_eps_tiny_factor = 1e-8;
// An open pocket's arc whose chord side measure is below this counts as on the line side
// (contour_orient).
inline constexpr double orient_open_arc_zero = 1e-7;
// A link segment shorter than this is clear of every contour (ring_link).
inline constexpr double link_segment_zero = 1e-5;

}  // namespace tarnwick
