// Small vector arithmetic of the macro builders (value forms, no state).
#pragma once

#include <cmath>

#include "geom/types.h"

namespace tarnwick {

[[nodiscard]] inline vec3 macro_add(const vec3& a, const vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
[[nodiscard]] inline vec3 macro_sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
[[nodiscard]] inline vec3 macro_scale(const vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
[[nodiscard]] inline double macro_dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
[[nodiscard]] inline vec3 macro_cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
[[nodiscard]] inline double macro_norm(const vec3& a) { return std::sqrt(macro_dot(a, a)); }
[[nodiscard]] inline double macro_dist_xy(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
// a / |a|, or false (out untouched) when |a| is below tol or not a number.
[[nodiscard]] inline bool macro_unit(const vec3& a, vec3* out, double tol) {
    const double n = macro_norm(a);
    if (!(n >= tol)) return false;
    *out = macro_scale(a, 1.0 / n);
    return true;
}
// Linear interpolation a + t (b - a).
[[nodiscard]] inline vec3 macro_lerp(const vec3& a, const vec3& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

}  // namespace tarnwick
