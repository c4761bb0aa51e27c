// Vector rotations and path axis interpolation. Tilts work in the plane spanned by the two
// vectors with the unit vector u perpendicular to v on w's side: v cos(a) + u sin(a). Point
// rotations map into a frame whose Z axis is the rotation axis, turn in its XY plane and map
// back.
#include "geom/rotate.h"

#include <cmath>

#include "geom/plist.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void turn_xy(vec3* p, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both new coordinates are computed before either is stored, because y still needs the old x.
    const double x = p->x * c - p->y * s;
    const double y = p->x * s + p->y * c;
    p->x = x;
    p->y = y;
}

}  // namespace

int vec3_unit_xy(const vec3* v, vec3* out) {
    const double len = std::sqrt(v->x * v->x + v->y * v->y);
    if (len < vec3_xy_min_len) {
        *out = *v;
        return 0;
    }
    *out = vec3{v->x / len, v->y / len, 0.0};
    return 1;
}

// The unit cross product n of v and w is normal to their plane, and n cross v gives u: for v = X
// and w = Y, n is Z and u is Y. The angle is not limited here, so a large one carries out past w.
int vec3_tilt_toward(vec3* out, const vec3* v, const vec3* w, double angle) {
    vec3 n, u;
    if (vec3_cross_unit(v, w, &n) != 0 || vec3_cross_unit(&n, v, &u) != 0) {
        *out = *v;
        return -1;
    }
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    *out = vec3{c * v->x + s * u.x, c * v->y + s * u.y, c * v->z + s * u.z};
    return 0;
}

int vec3_tilt_toward_max(vec3* out, const vec3* v, const vec3* w, double angle) {
    // Opposite vectors with an angle of 1 do not exceed the angle between them, so they reach the
    // tilt below and come back as -1 with out = v.
    if (angle > acos_clamped(dot(*w, *v))) {
        *out = *w;
        return 1;
    }
    return vec3_tilt_toward(out, v, w, angle);
}

int vec3_tilt_polar(vec3* out, const vec3* v, const vec3* w, double angle) {
    const double between = acos_clamped(dot(*v, *w));
    // This exit also keeps between away from zero, which the division for g relies on.
    if (between - tilt_reached_tol < angle || std::fabs(between) < tilt_reached_tol) {
        *out = *w;
        return 1;
    }
    vec3 wh, vh;
    if (vec3_unit_xy(w, &wh) == 0 || vec3_unit_xy(v, &vh) == 0) return -1;
    // The share of the whole turn, applied alike to azimuth and polar angle: with between = 0.2
    // and angle = 0.05 each covers a quarter of its own difference.
    const double g = angle / between;
    vec3 r;
    (void)vec3_tilt_toward_max(&r, &vh, &wh, g * acos_clamped(dot(wh, vh)));  // parallel: vh
    const double theta = (1.0 - g) * acos_clamped(v->z) + g * acos_clamped(w->z);
    const double c = std::cos(theta);
    // r is a horizontal unit vector, so scaling it by the sine of the polar angle and adding the
    // cosine as z gives out unit length.
    const double s = sqrt_pos(1.0 - c * c);
    *out = vec3{r.x * s, r.y * s, c};
    return 0;
}

int path_axis_interpolate(point_list* list, int start, int end, double x) {
    if (list == nullptr || list->vectors == nullptr) return -1;
    if (start < 0 || end < 0 || start >= list->count || end >= list->count) return -1;
    // The earlier release does not step by index: a zero length leaves the axes unchanged.
    if (earlier_release() && std::fabs(x) < path_axis_min_length) return 0;
    const vec3 as = list->vectors[start];
    const vec3 ae = list->vectors[end];
    const double total = acos_clamped(dot(as, ae));
    double len = 0.0;
    for (int i = start + 1; i < end; ++i) {
        // Added before use, so len is the path distance from start to point i itself.
        len += vec3_dist(&list->points[i - 1], &list->points[i]);
        double f;
        if (std::fabs(x) < path_axis_min_length) {
            // With start 2, end 6 and total 0.4, point 3 turns by 0.1 and point 5 by 0.3.
            f = total * (i - start) / (end - start);
        } else {
            f = total * len / x;
            // When x is shorter than the path walked so far, the turn would otherwise run past the
            // end axis.
            if (f > total) f = total;
        }
        vec3 axis;
        // The limit is tested against this point's turn, not the total, so one path can start with
        // polar steps and go on with tilts in the plane.
        if (std::fabs(f) < path_axis_polar_limit && std::fabs(as.z - ae.z) < path_axis_same_z) {
            // A vertical axis makes the polar tilt return -1 with axis still unset, so the plane
            // tilt has to fill it.
            if (vec3_tilt_polar(&axis, &as, &ae, f) == -1) (void)vec3_tilt_toward(&axis, &as, &ae, f);
        } else {
            (void)vec3_tilt_toward(&axis, &as, &ae, f);  // parallel axes: the start axis
        }
        list->vectors[i] = axis;
    }
    return 1;
}

int path_axis_half_way(point_list* list, int at) {
    if (list == nullptr || list->vectors == nullptr || at < 1 || at + 1 >= list->count) return 0;
    // The tilts copy an input when they do not turn it, so exact equality recognises an axis that
    // was handed back.
    const auto same = [](const vec3& u, const vec3& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    const vec3 a = list->vectors[at - 1];
    const vec3 b = list->vectors[at + 1];
    const vec3 got = list->vectors[at];
    if (same(a, b) || !(same(got, a) || same(got, b))) return 0;
    const double la = std::sqrt(dot(a, a));
    const double lb = std::sqrt(dot(b, b));
    // The positive dot product keeps the sum of the unit axes away from zero, so lh can be divided
    // by; the negated comparisons also reject NaN.
    if (!(la > 0.0 && lb > 0.0) || !(dot(a, b) > 0.0)) return 0;
    const vec3 h{a.x / la + b.x / lb, a.y / la + b.y / lb, a.z / la + b.z / lb};
    const double lh = std::sqrt(dot(h, h));
    list->vectors[at] = {h.x / lh, h.y / lh, h.z / lh};
    return 1;
}

int rotation_frame_about_axis(const vec3* p, const vec3* axis, rotation_frame* out) {
    vec3 y, x;
    // x becomes the direction of p's part perpendicular to the axis, so p has y = 0 in the frame.
    // A p along the axis has no such part and fails here.
    if (vec3_cross_unit(axis, p, &y) != 0 || vec3_cross_unit(&y, axis, &x) != 0) return 0;
    mat4_from_axes(&x, &y, axis, &out->f);
    return mat4_invert(&out->f, &out->f_inv) == 0 ? 1 : 0;
}

void rotation_frame_turn(const rotation_frame* r, vec3* p, double angle) {
    vec3 q;
    mat4_apply(p, &r->f_inv, &q);
    turn_xy(&q, angle);
    mat4_apply(&q, &r->f, p);
}

int vec3_rotate_about_axis(vec3* p, const vec3* /*origin*/, const vec3* axis, double angle) {
    rotation_frame r;
    if (rotation_frame_about_axis(p, axis, &r) != 1) return 0;
    rotation_frame_turn(&r, p, angle);
    return 1;
}

int mat4_frame_from_axis(const vec3* o, const vec3* d, mat4* m, mat4* m_inv) {
    const auto near = [](double a, double b) { return std::fabs(a - b) < frame_identity_tol; };
    if (near(o->x, 0) && near(o->y, 0) && near(o->z, 0) && near(d->x, 0) && near(d->y, 0) &&
        near(d->z, 1)) {
        mat4_identity(m);
        mat4_identity(m_inv);
        return 1;
    }
    const vec3 z_dir{0, 0, 1};
    const vec3 y_dir{0, 1, 0};
    vec3 y, x;
    // A direction along Z has no cross product with Z, so Y takes over: for d = (0, 0, 1) away
    // from the origin, y becomes -X and x becomes Y.
    if (vec3_cross_unit(d, &z_dir, &y) != 0 && vec3_cross_unit(d, &y_dir, &y) != 0) return -1;
    if (vec3_cross_unit(&y, d, &x) != 0) return -1;
    mat4 axes, shift;
    mat4_from_axes(&x, &y, d, &axes);
    mat4_translation(o, &shift);
    mat4_mul(&axes, &shift, m);
    // d enters the frame at its own length, so the matrix need not be orthonormal and a transpose
    // would not serve as inverse. m is already written if the inversion fails.
    return mat4_invert(m, m_inv) == 0 ? 1 : -1;
}

int rotation_frame_about_line(const vec3* o, const vec3* d, rotation_frame* out) {
    return mat4_frame_from_axis(o, d, &out->f, &out->f_inv) == 1 ? 1 : -1;
}

// The frame depends on the line alone, so a point on the line is no failure here, unlike in
// vec3_rotate_about_axis.
int vec3_rotate_about_line(vec3* p, const vec3* o, const vec3* d, double angle) {
    rotation_frame r;
    if (rotation_frame_about_line(o, d, &r) != 1) return -1;
    rotation_frame_turn(&r, p, angle);
    return 1;
}

}  // namespace tarnwick
