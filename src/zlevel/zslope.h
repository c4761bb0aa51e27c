// Slope mode of the Z-level finishing: the slope angle of the surface under the tool at a
// stored level point, from the point and its contact with the model. Only the angle is built
// so far; the classification of whole path sets comes later.
#pragma once

#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"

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

}  // namespace tarnwick
