// Conversions and scalar helpers of the basic geometric records.
#include "geom/types.h"

#include <cmath>

namespace tarnwick {

// Converts between the 2D, 3D, double and single precision records and supplies small scalar
// helpers. The conversions write through out and return it, so calls can be nested; going to 2D
// drops z, and going to 3D takes z from the caller. Pointers are not checked and must be valid.
seg3* seg3_from_seg2(seg3* out, const seg2* s, double z1, double z2) {
    *out = seg3{s->x1, s->y1, z1, s->x2, s->y2, z2};
    return out;
}

seg2* seg2_from_seg3(seg2* out, const seg3* s) {
    *out = seg2{s->x1, s->y1, s->x2, s->y2};
    return out;
}

pt2* pt2_copy(pt2* out, const pt2* p) {
    *out = *p;
    return out;
}

vec3* pt3_from_pt2(vec3* out, const pt2* p, double z) {
    *out = vec3{p->x, p->y, z};
    return out;
}

tri3* tri3_from_ftri3(tri3* out, const ftri3* t) {
    for (int i = 0; i < 3; ++i) {
        // Vertex i starts at c[3i], so the last one reads c[6], c[7] and c[8].
        out->v[i] = vec3{t->c[3 * i], t->c[3 * i + 1], t->c[3 * i + 2]};
    }
    return out;
}

tri2* tri2_from_tri3(tri2* out, const tri3* t) {
    for (int i = 0; i < 3; ++i) out->v[i] = pt2{t->v[i].x, t->v[i].y};
    return out;
}

seg2* seg2_transform(seg2* out, const double m[4], const seg2* s) {
    // Both ends are computed before out is written, which is what lets out be s. With m = {0, -1,
    // 1, 0} the point (1, 0) maps to (0, 1).
    const seg2 r{m[0] * s->x1 + m[1] * s->y1, m[2] * s->x1 + m[3] * s->y1,
                 m[0] * s->x2 + m[1] * s->y2, m[2] * s->x2 + m[3] * s->y2};
    *out = r;
    return out;
}

// The comparison is strict and not transitive: 0 equals 0.00006 and that equals 0.00012, but 0
// does not equal 0.00012.
int eq_tol(double a, double b) { return std::fabs(a - b) < geom_eq_tol ? 1 : 0; }

double vec3_dist(const vec3* a, const vec3* b) {
    const vec3 d{a->x - b->x, a->y - b->y, a->z - b->z};
    return vec3_len(&d);
}

double vec2_dist(const pt2* a, const pt2* b) { return std::hypot(a->x - b->x, a->y - b->y); }

double vec2_dot(const pt2* a, const pt2* b) { return a->x * b->x + a->y * b->y; }

double acos_clamped(double x) {
    // Rounding can push the cosine of a unit vector pair just past 1, where acos would give NaN.
    if (x > 1.0) x = 1.0;
    if (x < -1.0) x = -1.0;
    return std::acos(x);
}

double sqrt_pos(double x) { return x < 0.0 ? 0.0 : std::sqrt(x); }

double tri2_signed_area(const tri2* t) {
    const pt2& a = t->v[0];
    const pt2& b = t->v[1];
    const pt2& c = t->v[2];
    // (0,0), (1,0), (0,1) gives 0.5; swapping two vertices gives -0.5.
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

double tri3_area(const tri3* t) {
    const vec3 ab{t->v[1].x - t->v[0].x, t->v[1].y - t->v[0].y, t->v[1].z - t->v[0].z};
    const vec3 ac{t->v[2].x - t->v[0].x, t->v[2].y - t->v[0].y, t->v[2].z - t->v[0].z};
    return 0.5 * vec3_cross_len(&ab, &ac);
}

}  // namespace tarnwick
