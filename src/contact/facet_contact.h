// Facet contact engine and cone collision (stand-in).
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct model;
struct bucket_grid;

// 1 when the cone (radii r1, r2 at heights h1, h2) moved from p - length a to p penetrates an
// item of the model or of a part, else 0.
int model_cone_collides(model* m, const vec3* p, const vec3* a, double length, double angle, bucket_grid* grid,
                        int flags, double r1, double r2, double h1, double h2);

}  // namespace tarnwick
