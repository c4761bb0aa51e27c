// The two module-wide coordinate frames. Frame A is the tool frame in which all machining
// geometry is computed, in scaled lengths; frame B is the NC frame in which tool positions are
// output. Readers map their points into A with csys_to_a, writers back with csys_from_a, and
// the NC output maps tool positions from A to B with csys_a_to_b. The frames, their inverses,
// the two cross products and the scale live from load to unload; the cycles set them up per
// run (csys_set_b, csys_set_a, csys_init, then csys_scale_by).
#pragma once

#include "geom/mat4.h"

namespace tarnwick {

// csys_axis_a_in_b refuses an A axis that maps to a vector shorter than this.
inline constexpr double csys_axis_min_len = 0.00001;

// Origins and axes are given in world coordinates; the axes are taken as they come.
void csys_set_a(const vec3* origin, const vec3* x_axis, const vec3* y_axis, const vec3* z_axis);
void csys_set_b(const vec3* origin, const vec3* x_axis, const vec3* y_axis, const vec3* z_axis);
// Scale := 1, inverts both frames and forms the cross products: 1, or -1 when A or B cannot be
// inverted (the frames are then not ready).
[[nodiscard]] int csys_init();
// Identity frames, scale 1 and not ready, as at load (a run's start; the frame stages set them).
void csys_run_start();
// 1 once csys_init has succeeded, 0 at load, while csys_init runs and after it failed.
[[nodiscard]] int csys_ready();

// The mappings change the point in place.
void csys_to_a(vec3* p);    // world -> A, times the scale
void csys_from_a(vec3* p);  // A (divided by the scale) -> world
void csys_to_b(vec3* p);    // world -> B
void csys_a_to_b(vec3* p);  // A (divided by the scale) -> B
void csys_b_to_a(vec3* p);  // B -> A, times the scale

void csys_scale_by(double factor);
[[nodiscard]] double csys_scale();

// Both frames with their inverses, products, scale and readiness, for a caller that changes
// frame A for a while and puts it back exactly.
struct csys_frames {
    mat4 a, a_inv, b, b_inv, a_to_b, b_to_a;
    double scale;
    int ready;
};
[[nodiscard]] csys_frames csys_save();
void csys_restore(const csys_frames& f);
// Moves the origin of frame A to the point d of A (scaled lengths), so that a point of A at d
// lies at A's origin afterwards; B, the axes and the scale stay. 1, or -1 when the frames are not
// ready or A cannot be inverted (the frames are then as before).
[[nodiscard]] int csys_shift_a(const vec3* d);
// 1 when A and B are equal element by element (mat4_equal), else 0.
[[nodiscard]] int csys_same();
// 1 when the Z axes of A and B differ by mat4_equal_tol or more in any component, else 0.
[[nodiscard]] int csys_axes_differ();
// 1 with A's unit Z axis expressed in B; -1 when it maps to almost nothing.
[[nodiscard]] int csys_axis_a_in_b(vec3* out);

}  // namespace tarnwick
