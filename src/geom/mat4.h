// 4x4 matrices for rigid transforms built from an origin and three axes. Points are row vectors
// (x, y, z, 1) multiplied from the left, so a frame's axes sit in rows 0 to 2 and its
// translation in m12..m14; m3, m7, m11 and m15 are never read when points are mapped. Also the
// normalised cross product that the frame builders of the whole module use.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// Elements m0 .. m15 stored row by row: row i holds m[4i] .. m[4i + 3].
struct mat4 {
    double m[16];
};

// Two matrices are equal when every element differs by less than this.
inline constexpr double mat4_equal_tol = 0.00001;
// Gauss-Jordan pivots below this magnitude are refused (absolute, not relative to the matrix).
inline constexpr double mat4_pivot_tol = 0.00001;
// A cross product shorter than this has no usable direction.
inline constexpr double vec3_cross_unit_tol = 0.00001;

enum class mat4_axis : int { z = 0, x = 1, y = 2 };

mat4* mat4_identity(mat4* out);
[[nodiscard]] int mat4_equal(const mat4* a, const mat4* b);
// Identity with rows 0, 1 and 2 set to x, y and z (taken as they come, not normalised).
mat4* mat4_from_axes(const vec3* x, const vec3* y, const vec3* z, mat4* out);
mat4* mat4_translation(const vec3* t, mat4* out);
// Rotation by angle (radians) about Z (axis 0), X (1) or Y (2): 0. Other axis values give the
// identity and -1.
int mat4_rotation(int axis, double angle, mat4* out);
// p mapped by m: x' = m0 x + m4 y + m8 z + m12 and so on. out may be p.
vec3* mat4_apply(const vec3* p, const mat4* m, vec3* out);
mat4* mat4_copy(mat4* out, const mat4* src);
// out = a x b, so mapping by out maps by a, then by b. out may be a or b.
mat4* mat4_mul(const mat4* a, const mat4* b, mat4* out);
// 0 with out = the inverse of m; -1 when a pivot cannot be found (out then undefined).
[[nodiscard]] int mat4_invert(const mat4* m, mat4* out);
// 0 with out = (a x b) / |a x b|; -1 when |a x b| < vec3_cross_unit_tol, out then holding the
// unnormalised product.
[[nodiscard]] int vec3_cross_unit(const vec3* a, const vec3* b, vec3* out);

}  // namespace tarnwick
