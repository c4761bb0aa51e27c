// The 2D convex hull by gift wrapping over pseudo-angles, for the contact, pocketing and
// Z-level code. The pseudo-angle is a cheap monotone stand-in for the direction angle: it
// runs from 0 to 360 as the direction turns counter-clockwise from +x, without any
// trigonometry.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

// Differences below this count as zero (equal lowest y, coincident points).
inline constexpr double convex_hull_tol = 1e-5;

// The hull of points[0 .. count - 1] counter-clockwise from its start point (the lowest y,
// among y values within convex_hull_tol the largest x) in out[0 .. n - 1]; returns n. out
// must hold count + 1 points (it is used as the work area). Points on a hull edge may be
// kept as hull points. 0 for no points.
std::int32_t convex_hull_2d(const pt2* points, std::int32_t count, pt2* out);
// The pseudo-angle in [0, 360) of the direction from q to p; 0 when they coincide.
[[nodiscard]] double pseudo_angle(const pt2* p, const pt2* q);

}  // namespace tarnwick
