// Sliding tool positions free of the model: a target position is approached along the straight
// move from an origin, and where the move runs into material the farthest free position of the
// move replaces it. Free means that the tool dropped at the position's x and y (contact engine
// b and the model's extra parts) rests below it. The pline and fillet code of the rest cycle
// use this for cutters other than a ball.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;

// The halving search of a blocked move ends at this step.
inline constexpr double rest_slide_min_step = 0.0001;
// Bend factors of the midpoint refinement after a slide: ball, flat, and a torus whose corner
// radius is below the model's largest step.
inline constexpr double rest_slide_bend_factor = 5.0;
inline constexpr double rest_slide_bend_factor_flat = 1.5;
inline constexpr double rest_slide_bend_factor_torus = 3.0;

// 1 free, 0 blocked. The cells are not read: every drop uses the cell of the model's facet
// grid at the position.
[[nodiscard]] int rest_point_free(model* m, const vec3* p, const std::int32_t* cells, std::int32_t n);
// 1 (target kept or replaced by the farthest free point of the move), -1 when the origin is
// blocked.
int rest_point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n);
// Every point slid from its own second vector, then midpoints where the slid list bends (slid
// from the midpoint of their origins); 1, or -1 for a list without second vectors, a blocked
// origin or a failed insert (the points slid so far stay moved).
int plist_slide_free_own(model* m, point_list* list);

}  // namespace tarnwick
