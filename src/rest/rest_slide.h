// Sliding tool positions of the rest cycle until the tool stands free: a position is free when
// the tool dropped there from above the model does not come to rest above it; a target is
// slid from an origin by keeping it when the whole straight move is free, or else by the
// farthest free point of the move. Point lists are slid point by point and refined where the
// slid path bends. Used for the plines and fillets of cutters other than a ball.
#pragma once

#include <cstdint>

namespace tarnwick {

struct model;
struct point_list;
struct vec3;

// The halving search of the farthest free point stops at this step.
inline constexpr double slide_min_step = 0.0001;
inline constexpr double slide_tol = 0.00001;
// Bend factors of the refinement after sliding: ball, flat tool, torus with a small corner.
inline constexpr double slide_bend_factor = 5.0;
inline constexpr double slide_bend_factor_flat = 1.5;
inline constexpr double slide_bend_factor_torus = 3.0;

// 1 when the tool stands free at the point (nothing touched, or resting below the point's z
// plus the model's smallest step), 0 when blocked. cells/n are the candidate items of the
// model (null: every item); each part uses its own grid cell.
[[nodiscard]] int rest_point_free(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n);
// Keeps the target when the straight move from the origin stays free, else moves it to the
// farthest free point of the move. 1, or -1 when the origin is blocked. Without cells the
// cell of the model's grid at the origin is used.
int rest_point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n);
// Slides every point of the list from the origin (keep_z: from the origin at the point's z),
// then inserts slid midpoints where the result bends until a round inserts nothing. 1, or -1
// when an origin is blocked or memory runs out.
int plist_slide_free(model* m, point_list* list, const vec3* origin, int keep_z, const std::int32_t* cells,
                     std::int32_t n);
// As plist_slide_free with every point's own second vector as its origin; an inserted point's
// origin is interpolated from the second vectors at its parameter.
int plist_slide_free_own(model* m, point_list* list);

}  // namespace tarnwick
