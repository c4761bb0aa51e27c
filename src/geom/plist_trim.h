// Trimming the turn-back ends of a path (the earlier release's clean-up of a reference profile
// path before its guide profile is built): where the path turns back on itself by more than
// about 171.9 degrees, the points beyond the first and the last such turn are removed.
#pragma once

#include "geom/plist.h"

namespace tarnwick {

// Segments shorter than this (3D) never count as a turn.
inline constexpr double plist_trim_min_len = 1e-5;
// Unit directions whose dot product lies below this turn back.
inline constexpr double plist_trim_turn_dot = -0.99;

// 1 when points were removed, 0 when the path never turns back (or is null or shorter than 3
// points). Points before the first turning point i and after the last one j are removed; with
// a single turning point only the shorter side: before it when it lies in the first half
// (i < count / 2), else after it. Points marked deleted (type 3) before the call go as well.
int plist_trim_reversals(point_list* list);

}  // namespace tarnwick
