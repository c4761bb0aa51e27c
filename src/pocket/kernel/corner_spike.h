// Corner spikes: when the step-over is large, a ring's convex corners leave material that the
// next ring does not reach; a spike (out along the corner's bisector and back) clears it. The
// settings are process-wide; the default generation sets them once per level, the strategies
// that never do get no spikes.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

struct edge_move_settings {
    double tool_radius;  // R
    double step;         // s
    int orientation;     // o: +1 or -1
    int active;          // s >= R + epsilon, or edgeMovement "force"
};

inline constexpr int edge_movement_force = 2;
// Below this the corner's tangent difference or bisector angle counts as zero.
inline constexpr double spike_zero_tol = 1e-4;

// The settings as edge_move_setup left them (all zero before the first call).
[[nodiscard]] const edge_move_settings& edge_move_current();

void edge_move_setup(double tool_radius, double step, int orientation);

// Inserts a spike before every convex corner of the ring that leaves material, clipped by the
// contour of tree node outer. ring must have room for two more elements per corner; the ring
// never grows beyond the work arrays. The new count; n unchanged when the spikes are off or the
// outer contour cannot be read.
int ring_add_corner_spikes(int outer, pocket_element* ring, int n);

}  // namespace tarnwick
