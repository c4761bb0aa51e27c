// Slope mode of the Z-level finishing: the slope angle of the surface under the tool at a
// stored level point, from the point and its contact with the model. Only the angle is built
// so far; the classification of whole path sets comes later.
#pragma once

#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"
#include "paths/plist_chain.h"

namespace tarnwick {

inline constexpr double slope_zero_tol = 1e-5;

// Angle in radians, 0 flat .. pi/2 vertical: acos(|point z - contact z| / b), b by tool type.
[[nodiscard]] double slope_contact_angle(const vec3& contact, const vec3& point,
                                         const tool_shape& tool);

// Types the points by the angle held in the z of their second vectors: at most limit (degrees)
// is flat (type 2); a steeper point is held back (type 10) when its predecessor or, failing
// that, its successor is held back, else steep (type 0). A list without second vectors is
// left alone.
void slope_mark_by_angle(double limit_degrees, point_list* path);

// The paths of the next level above (direction -1) or below (+1) path i in a set kept in level
// order: 1 with the inclusive index range, -1 when there is no such level. Levels are told
// apart by the z of their first points (within slope_zero_tol).
[[nodiscard]] int slope_adjacent_level_range(const plist_set* set, int i, int direction,
                                             int* first, int* last);

}  // namespace tarnwick
