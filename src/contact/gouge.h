// The gouge check of one tool position against a triangle-list model: a triangle cuts into
// the cutter when lifting the cutter clear of it needs a rise and pushing it clear from below
// (the mirror image z -> -z) needs a descent, both of at least gouge_depth_rel of the cutter's
// radius (a fixed depth would pass a deep cut of a small cutter in small units).
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct model;
struct tool_shape;

inline constexpr double gouge_depth_rel = 1e-5;

// 1 when the cutter with its reference point at P is clear of every triangle, 0 when it cuts
// into one. P.z is the torus ring plane (ball centre, flat bottom).
[[nodiscard]] int triangle_gouge_check(const model* m, const vec3* p);
// 1 when the cutter at P cuts into the triangle, else 0.
[[nodiscard]] int tri_gouges(const tri3* t, const tool_shape* tool, const vec3* p);
// The largest difference between two corner heights.
[[nodiscard]] double tri_z_span(const tri3* t);

}  // namespace tarnwick
