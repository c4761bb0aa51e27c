// The module-wide workplane matrix and its inverse.
#include "geom/frame_workplane.h"

#include "geom/mat4.h"

namespace tarnwick {

namespace {

// Keeps one workplane matrix with its inverse; frame_set_workplane builds both, and
// frame_apply_point takes points from world into the workplane by the inverse.
mat4 g_workplane{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
mat4 g_workplane_inverse{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

}  // namespace

int frame_set_workplane(const vec3* origin, const vec3* x, const vec3* y, const vec3* z) {
    mat4 axes, translation;
    mat4_from_axes(x, y, z, &axes);
    mat4_translation(origin, &translation);
    mat4_mul(&axes, &translation, &g_workplane);
    // The forward matrix is already replaced when the inversion fails, so -1 does not mean the old
    // workplane is kept.
    return mat4_invert(&g_workplane, &g_workplane_inverse) == 0 ? 0 : -1;
}

void frame_workplane_run_start() {
    g_workplane = mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    g_workplane_inverse = g_workplane;
}

void frame_apply_point(vec3* point) { mat4_apply(point, &g_workplane_inverse, point); }

}  // namespace tarnwick
