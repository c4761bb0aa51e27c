// Parameter and point tests of a boundary record: whether a guide parameter lies in one of
// the boundary's cut intervals, and whether a point lies inside its contour.
#pragma once

#include "geom/boundary_rec.h"
#include "geom/types.h"

namespace tarnwick {

// A parameter this close outside an interval still counts as inside.
inline constexpr double boundary_param_tol = 0.00001;

// 1 when t lies in one of b's ascending intervals (within 1e-5), 0 otherwise; 1 for a null
// boundary, 0 when b has no interval array.
[[nodiscard]] int boundary_param_inside(const boundary_rec* b, double t);
// Non-zero when the point's x and y lie inside b's contour (winding test); 1 for a null
// boundary.
[[nodiscard]] int boundary_contains_point(const boundary_rec* b, const vec3* p);

}  // namespace tarnwick
