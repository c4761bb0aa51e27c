// Small vector arithmetic shared by the curve tracing code of the rest cycle: the geometry
// layer keeps vec3 a plain record, so the sums and products the tracing writes many times
// live here as inline helpers.
#pragma once

#include <algorithm>
#include <cmath>

#include "geom/types.h"

namespace tarnwick {

// Directions shorter than this have none.
inline constexpr double rest_len_tol = 0.00001;

[[nodiscard]] inline vec3 rv_add(const vec3& a, const vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
[[nodiscard]] inline vec3 rv_sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
[[nodiscard]] inline vec3 rv_scale(const vec3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
[[nodiscard]] inline vec3 rv_mid(const vec3& a, const vec3& b) {
    return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
}
[[nodiscard]] inline double rv_dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
[[nodiscard]] inline vec3 rv_cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
[[nodiscard]] inline double rv_len(const vec3& a) { return std::sqrt(rv_dot(a, a)); }
[[nodiscard]] inline double rv_dist(const vec3& a, const vec3& b) { return rv_len(rv_sub(a, b)); }
[[nodiscard]] inline double rv_dist_xy(const vec3& a, const vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
// out = unit(v) and true, or false (out untouched) when v is shorter than rest_len_tol.
[[nodiscard]] inline bool rv_unit(const vec3& v, vec3* out) {
    const double l = rv_len(v);
    if (l < rest_len_tol) return false;
    *out = rv_scale(v, 1.0 / l);
    return true;
}
// The horizontal unit part of v (z 0).
[[nodiscard]] inline bool rv_unit_xy(const vec3& v, vec3* out) {
    return rv_unit(vec3{v.x, v.y, 0.0}, out);
}

// Distance from p to the segment a-b, with the segment's point nearest to p: the step that
// every nearest-point search over a curve's tool centres repeats, kept in one place so that
// the plain and the indexed searches give the same bits.
[[nodiscard]] inline double rv_segment_nearest(const vec3& a, const vec3& b, const vec3& p, vec3* nearest) {
    const vec3 ab = rv_sub(b, a);
    const double l2 = rv_dot(ab, ab);
    const double t = l2 > 0.0 ? std::clamp(rv_dot(rv_sub(p, a), ab) / l2, 0.0, 1.0) : 0.0;
    *nearest = rv_add(a, rv_scale(ab, t));
    return rv_dist(*nearest, p);
}

}  // namespace tarnwick
