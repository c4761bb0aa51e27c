// Clean-up run on every contour the reader, the offsets and the path operations produce:
// degenerate and short elements go, nearly straight arcs become lines; and the small tests
// on open edges used beside it.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

inline constexpr double clean_same_point = 0.0002;
inline constexpr double clean_flat_radius = 0.005;
inline constexpr double clean_short = 0.01;

[[nodiscard]] int pt2_equal_coarse(pt2 p, pt2 q);
[[nodiscard]] int contour_all_open(const pocket_element* e, int n);
int contour_clean(pocket_element* e, int n);

// An open INPUT edge lies within this many epsilons of a point.
inline constexpr double open_edge_near_factor = 1000.0;
// 1 when an element with tag -1 of an INPUT contour lies closer than 1000 x epsilon to p; 0
// otherwise or when the work buffer cannot be allocated.
[[nodiscard]] int point_on_input_open_edge(pt2 p);

}  // namespace tarnwick
