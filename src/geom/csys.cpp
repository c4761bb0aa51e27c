// State and mappings of the frames A and B. The state is plain module data, initialised to
// identity frames with scale 1 and not ready; the module runs one cycle at a time, so nothing
// is locked.
#include "geom/csys.h"

#include <cmath>

namespace tarnwick {
namespace {

// Holds the frames A and B as matrices and maps points between world, A and B. The setters write a
// forward matrix alone; csys_init then derives both inverses and the two products from them.
// Points are row vectors, so in a product the left factor acts first. The scale belongs to A: it
// multiplies after a mapping into A and divides before a mapping out of it. The mappings do not
// test the ready flag, so that is left to the caller.
constexpr mat4 identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

constinit mat4 g_csys_a = identity;
constinit mat4 g_csys_a_inv = identity;
constinit mat4 g_csys_b = identity;
constinit mat4 g_csys_b_inv = identity;
constinit mat4 g_csys_a_to_b = identity;  // A x inverse of B
constinit mat4 g_csys_b_to_a = identity;  // B x inverse of A
constinit double g_csys_scale = 1.0;
constinit int g_csys_ready = 0;

// The axes stand left of the shift, so a point is turned first and then moved by the origin in
// world lengths; swapped, the origin itself would be turned.
void frame_from(const vec3* origin, const vec3* x, const vec3* y, const vec3* z, mat4* out) {
    mat4 axes;
    mat4 shift;
    mat4_from_axes(x, y, z, &axes);
    mat4_translation(origin, &shift);
    mat4_mul(&axes, &shift, out);
}

void scale_point(vec3* p, double f) {
    p->x *= f;
    p->y *= f;
    p->z *= f;
}

}  // namespace

void csys_run_start() {
    g_csys_a = g_csys_a_inv = g_csys_b = g_csys_b_inv = g_csys_a_to_b = g_csys_b_to_a = identity;
    g_csys_scale = 1.0;
    g_csys_ready = 0;
}

void csys_set_a(const vec3* origin, const vec3* x_axis, const vec3* y_axis, const vec3* z_axis) {
    frame_from(origin, x_axis, y_axis, z_axis, &g_csys_a);
}

void csys_set_b(const vec3* origin, const vec3* x_axis, const vec3* y_axis, const vec3* z_axis) {
    frame_from(origin, x_axis, y_axis, z_axis, &g_csys_b);
}

int csys_init() {
    // The scale falls back to 1 here, so csys_scale_by has to come after csys_init.
    g_csys_scale = 1.0;
    g_csys_ready = 0;
    if (mat4_invert(&g_csys_a, &g_csys_a_inv) != 0) return -1;
    if (mat4_invert(&g_csys_b, &g_csys_b_inv) != 0) return -1;
    mat4_mul(&g_csys_a, &g_csys_b_inv, &g_csys_a_to_b);
    mat4_mul(&g_csys_b, &g_csys_a_inv, &g_csys_b_to_a);
    g_csys_ready = 1;
    return 1;
}

csys_frames csys_save() {
    return {g_csys_a, g_csys_a_inv, g_csys_b, g_csys_b_inv, g_csys_a_to_b, g_csys_b_to_a, g_csys_scale, g_csys_ready};
}

void csys_restore(const csys_frames& f) {
    g_csys_a = f.a;
    g_csys_a_inv = f.a_inv;
    g_csys_b = f.b;
    g_csys_b_inv = f.b_inv;
    g_csys_a_to_b = f.a_to_b;
    g_csys_b_to_a = f.b_to_a;
    g_csys_scale = f.scale;
    g_csys_ready = f.ready;
}

int csys_shift_a(const vec3* d) {
    if (g_csys_ready == 0 || d == nullptr) return -1;
    // Points map as row vectors (p A = world): the new frame first adds the shift, in A's
    // unscaled lengths, then applies A.
    const vec3 t{d->x / g_csys_scale, d->y / g_csys_scale, d->z / g_csys_scale};
    mat4 shift;
    mat4_translation(&t, &shift);
    // The new matrices stay in locals until the inversion has succeeded. With scale 2, d = (10, 0,
    // 0) gives the shift (5, 0, 0).
    mat4 a;
    mat4_mul(&shift, &g_csys_a, &a);
    mat4 a_inv;
    if (mat4_invert(&a, &a_inv) != 0) return -1;
    g_csys_a = a;
    g_csys_a_inv = a_inv;
    mat4_mul(&g_csys_a, &g_csys_b_inv, &g_csys_a_to_b);
    mat4_mul(&g_csys_b, &g_csys_a_inv, &g_csys_b_to_a);
    return 1;
}

int csys_ready() { return g_csys_ready; }

void csys_to_a(vec3* p) {
    mat4_apply(p, &g_csys_a_inv, p);
    scale_point(p, g_csys_scale);
}

void csys_from_a(vec3* p) {
    scale_point(p, 1.0 / g_csys_scale);
    mat4_apply(p, &g_csys_a, p);
}

void csys_to_b(vec3* p) { mat4_apply(p, &g_csys_b_inv, p); }

void csys_a_to_b(vec3* p) {
    scale_point(p, 1.0 / g_csys_scale);
    mat4_apply(p, &g_csys_a_to_b, p);
}

void csys_b_to_a(vec3* p) {
    mat4_apply(p, &g_csys_b_to_a, p);
    scale_point(p, g_csys_scale);
}

// Factors accumulate: 2 and then 3 give 6. The factor must not be zero, since csys_from_a and
// csys_a_to_b divide by the scale.
void csys_scale_by(double factor) { g_csys_scale *= factor; }

double csys_scale() { return g_csys_scale; }

int csys_same() { return mat4_equal(&g_csys_a, &g_csys_b); }

int csys_axes_differ() {
    for (int i = 8; i <= 10; ++i) {
        if (std::fabs(g_csys_a.m[i] - g_csys_b.m[i]) >= mat4_equal_tol) return 1;
    }
    return 0;
}

int csys_axis_a_in_b(vec3* out) {
    vec3 tip{0, 0, 1};
    vec3 base{0, 0, 0};
    // Subtracting the mapped base removes the translation. At scale 4 a unit axis comes back 0.25
    // long, hence the division by the length.
    csys_a_to_b(&tip);
    csys_a_to_b(&base);
    const vec3 d{tip.x - base.x, tip.y - base.y, tip.z - base.z};
    const double len = vec3_len(&d);
    // Written as a negation so that a length that is no number is refused too.
    if (!(len >= csys_axis_min_len)) return -1;
    *out = vec3{d.x / len, d.y / len, d.z / len};
    return 1;
}

}  // namespace tarnwick
