// Named tolerances of the pocket strategies: the margins and lengths at which the ring offsets,
// the cut layers and the output take a distance as none or a start as clear. Each is used where
// its comment says.
#pragma once

namespace tarnwick {

// A cut piece must stay this far inside the cut distance from the contour's start (cut_layers).
inline constexpr double cut_start_clear_margin = 0.05;
// The start clearance check of a ring: the margin taken off the distance, and the least
// remaining distance that asks for the check (layer_offsets).
inline constexpr double ring_start_clear_margin = 0.01;
inline constexpr double ring_start_clear_min = 0.001;
// A first ring distance below this forces the offset (layer_offsets).
inline constexpr double first_ring_distance_zero = 1e-4;
// An arc chord shorter than this gets no mark update (pocket_output).
inline constexpr double output_chord_zero = 1e-6;

}  // namespace tarnwick
