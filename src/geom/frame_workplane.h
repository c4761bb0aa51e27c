// The workplane transform of the 3D cycles: the matrix that the common 3D cycle's frame stage
// sets from the polyhedron frame parameters, identity until then. The polyhedron mesh builders
// map every point they read by it.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// The workplane matrix from an origin and three axes; 0, or -1 when it cannot be inverted.
int frame_set_workplane(const vec3* origin, const vec3* x, const vec3* y, const vec3* z);
// Maps a point by the inverse workplane matrix.
void frame_apply_point(vec3* point);
// The identity workplane, as at load (a run's start).
void frame_workplane_run_start();

}  // namespace tarnwick
