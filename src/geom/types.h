// The plain point, segment and triangle records that every geometric part passes around, their
// 2D/3D conversions and the scalar helpers nearly every algorithm calls. Nothing here allocates,
// keeps state or fails.
#pragma once

#include <algorithm>
#include <cmath>

namespace tarnwick {

struct vec3 {
    double x, y, z;
};
struct pt2 {
    double x, y;
};
struct seg2 {
    double x1, y1, x2, y2;
};
struct seg3 {
    double x1, y1, z1, x2, y2, z2;
};
struct tri3 {
    vec3 v[3];
};
struct tri2 {
    pt2 v[3];
};
// Single-precision triangle: x, y, z of the first vertex, then the second, then the third.
struct ftri3 {
    float c[9];
};

// An axis-aligned box in x and y. It starts empty, the lower corner at +1e300 and the upper at
// -1e300, so that the first widen sets both corners.
struct box2 {
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    void widen(double x, double y) {
        xmin = std::min(xmin, x);
        ymin = std::min(ymin, y);
        xmax = std::max(xmax, x);
        ymax = std::max(ymax, y);
    }
    void widen(const box2& b) {
        xmin = std::min(xmin, b.xmin);
        ymin = std::min(ymin, b.ymin);
        xmax = std::max(xmax, b.xmax);
        ymax = std::max(ymax, b.ymax);
    }
};

// Two coordinates are the same point coordinate when they differ by less than this.
inline constexpr double geom_eq_tol = 0.0001;

// std::fmax without the library call, for hot loops: the larger of the two, and the other one
// when one is no number (ties give a, as the library does).
inline double larger_of(double a, double b) { return (b > a || a != a) ? b : a; }

seg3* seg3_from_seg2(seg3* out, const seg2* s, double z1, double z2);
seg2* seg2_from_seg3(seg2* out, const seg3* s);
pt2* pt2_copy(pt2* out, const pt2* p);
vec3* pt3_from_pt2(vec3* out, const pt2* p, double z);
tri3* tri3_from_ftri3(tri3* out, const ftri3* t);
tri2* tri2_from_tri3(tri2* out, const tri3* t);
// Maps both end points by x' = m0 x + m1 y, y' = m2 x + m3 y; out may be s.
seg2* seg2_transform(seg2* out, const double m[4], const seg2* s);

[[nodiscard]] int eq_tol(double a, double b);
// Inline: the point-list passes call these once per point and pair.
[[nodiscard]] inline double vec3_len(const vec3* v) {
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}
[[nodiscard]] inline double vec3_cross_len(const vec3* a, const vec3* b) {
    const vec3 c{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    return vec3_len(&c);
}
[[nodiscard]] double vec3_dist(const vec3* a, const vec3* b);
[[nodiscard]] double vec2_dist(const pt2* a, const pt2* b);
[[nodiscard]] double vec2_dot(const pt2* a, const pt2* b);
[[nodiscard]] double acos_clamped(double x);
[[nodiscard]] double sqrt_pos(double x);
// Signed area of the three vertices, positive when they run counter-clockwise.
[[nodiscard]] double tri2_signed_area(const tri2* t);
[[nodiscard]] double tri3_area(const tri3* t);

}  // namespace tarnwick
