// The check stage of the pocket cycle: strategy switches, cutting-diameter step-over, retract
// plane, scaling of small geometry, orientation, cleaning and validation of the input and
// clamp contours, and the groups the run stage works through.
#pragma once

#include "cycle/base/cycle_class.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

// Smallest cutting diameter taken from the tool (error 3256 below it).
inline constexpr double pocket_cut_diameter_min = 0.1;
// Tool radii below this (computation units) are scaled up.
inline constexpr double pocket_scale_radius_limit = 1.001;
// Gaps between elements up to this many epsilons are accepted.
inline constexpr double pocket_joint_gap_factor = 100.0;

int pocket_scale_lengths(cycle_class* cycle);
// The group of the contour of the layer nearest to p; 0 for an empty layer.
int pocket_start_group(const char* name, pt2 p);
// Deletes one narrow top-level entry whose group has a contour that is not narrow; 1 when
// one was deleted.
int pocket_drop_thin_outer(const char* name);
// 1 when the contour is usable: joints within 100 epsilon, arc radii consistent (small
// differences repaired) and closed.
int contour_validate(pocket_element* e, int n);

}  // namespace tarnwick
