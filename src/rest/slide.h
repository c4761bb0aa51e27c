// Sliding tool positions free of the model: a target position is approached from an origin
// until the straight move stays free. The rest strategies use it to bring points of cutters
// other than a ball into contact.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;

// 1 with the target kept or replaced by the farthest free point of the move from the origin;
// -1 when the origin is blocked.
int rest_point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells,
                     std::int32_t n);
// Every point of the list slid from the origin (with keep_z the origin first takes the point's
// z), then refined where it bends; 1 or -1.
int plist_slide_free(model* m, point_list* list, const vec3* origin, int keep_z,
                     const std::int32_t* cells, std::int32_t n);

}  // namespace tarnwick
