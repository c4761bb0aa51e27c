// Model contact dispatch (stand-in).
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct model;
struct bucket_grid;

// Whether the tool standing at p with the unit axis is free of the model: 1 free, -2
// obstructed, -1 failure.
int model_contact_dir(model* m, const vec3* p, const vec3* axis, double length, bucket_grid* grid, double angle);

}  // namespace tarnwick
