// Clean-up run on every contour the reader, the offsets and the path operations produce:
// degenerate and short elements go, nearly straight arcs become lines; and the small tests
// on open edges used beside it.
#pragma once

#include "pocket/elem.h"

namespace tarnwick {

inline constexpr double clean_same_point = 0.0002;
inline constexpr double clean_flat_radius = 0.005;
inline constexpr double clean_short = 0.01;

[[nodiscard]] int pt2_equal_coarse(pt2 p, pt2 q);
[[nodiscard]] int contour_all_open(const pocket_element* e, int n);
int contour_clean(pocket_element* e, int n);

}  // namespace tarnwick
