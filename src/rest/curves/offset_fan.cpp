// The offset fan of the plines.
#include "rest/curves/offset_fan.h"

#include <cmath>
#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/rotate.h"
#include "geom/seg3geom.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

// Angle of the contact direction d about the sweep axis, measured against the reference r.
double contact_angle(const vec3& axis, const vec3& d, const vec3& r) {
    const double c = acos_clamped(rv_dot(axis, d));
    return rv_dot(r, d) >= 0.0 ? offset_fan_half_pi - c : c + offset_fan_half_pi - offset_fan_two_pi;
}

// x moved by a whole turn towards y when they lie more than half a turn apart.
double wrap_towards(double x, double y) {
    if (x - y > offset_fan_pi) return x - offset_fan_two_pi;
    if (y - x > offset_fan_pi) return x + offset_fan_two_pi;
    return x;
}

// The frames of offset_fan_offset's turns for the fan's present u, w, axis and radius.
void make_turns(offset_fan* f) {
    const vec3 origin{0.0, 0.0, 0.0};
    const vec3 v = rv_scale(f->u, f->radius);
    f->turn_w_made = rotation_frame_about_axis(&v, &f->w, &f->turn_w);
    f->turn_axis_made = rotation_frame_about_line(&origin, &f->axis, &f->turn_axis);
    f->turned_u = f->u;
    f->turned_w = f->w;
    f->turned_axis = f->axis;
    f->turned_radius = f->radius;
    f->turns_made = true;
}

bool same_bits(const vec3& a, const vec3& b) { return std::memcmp(&a, &b, sizeof(vec3)) == 0; }

bool turns_current(const offset_fan& f) {
    return f.turns_made && same_bits(f.turned_u, f.u) && same_bits(f.turned_w, f.w) &&
           same_bits(f.turned_axis, f.axis) && std::memcmp(&f.turned_radius, &f.radius, sizeof(double)) == 0;
}

}  // namespace

int plane_normal3(const vec3* p, const vec3* q, const vec3* r, vec3* out) {
    vec3 a{}, b{}, n{};
    if (!rv_unit(rv_sub(*r, *q), &a) || !rv_unit(rv_sub(*p, *q), &b)) return -1;
    if (!rv_unit(rv_cross(a, b), &n)) return -1;
    *out = n;
    return 1;
}

offset_fan* offset_fan_new(double radius, std::int32_t pline_count) {
    offset_fan* fan = capacity_alloc<offset_fan>(1);
    if (fan == nullptr) return nullptr;
    *fan = offset_fan{};
    fan->axis = vec3{0.0, 0.0, 1.0};
    fan->radius = radius;
    fan->pline_count = pline_count;
    fan->samples = 1;
    return fan;
}

void offset_fan_free(offset_fan* fan) { sys_free(fan); }

std::int32_t offset_fan_samples(const offset_fan* fan, double step) {
    if (!(step > 0.0)) return 1;
    const double n = std::floor(std::fabs(fan->sweep * fan->radius * 2.0) / step);
    // A step far below the sweep's length would give more samples than any list holds; a
    // sweep that is no number gives one.
    if (!(n >= 0.0)) return 1;
    return n >= 1e7 ? 10000001 : static_cast<std::int32_t>(n) + 1;
}

int offset_fan_set(offset_fan* fan, const bicontact_point* pa, const bicontact_point* pb) {
    offset_fan& f = *fan;
    if (!rv_unit(rv_sub(pa->first, pa->centre), &f.d1a) || !rv_unit(rv_sub(pa->second, pa->centre), &f.d2a) ||
        !rv_unit(rv_sub(pb->first, pb->centre), &f.d1b) || !rv_unit(rv_sub(pb->second, pb->centre), &f.d2b))
        return -1;
    const vec3 origin{0.0, 0.0, 0.0};
    vec3 na{}, nb{};
    if (plane_normal3(&f.d2a, &origin, &f.d1a, &na) < 0 || plane_normal3(&f.d2b, &origin, &f.d1b, &nb) < 0)
        return -1;
    vec3 point{}, dir{};
    if (plane_plane_intersect(&origin, &na, &origin, &nb, &point, &dir) == 1) {
        f.axis = dir;
    } else {
        f.axis = f.d1b;
        vec3 vn{};
        if (rv_unit(rv_cross(vec3{0.0, 0.0, 1.0}, na), &vn) &&
            plane_plane_intersect(&origin, &na, &origin, &vn, &point, &dir) == 1) {
            f.axis = dir;
        } else {
            vec3 s{};
            f.axis = rv_unit(rv_add(f.d1b, f.d2b), &s) ? rv_scale(s, -1.0) : f.d1b;
        }
    }
    vec3 u = f.d2a;
    vec3 probe{};
    if (!rv_unit(rv_cross(f.axis, u), &probe)) u = f.d1a;
    if (rv_dot(f.axis, rv_add(f.d1b, f.d2b)) > 0.0) f.axis = rv_scale(f.axis, -1.0);
    if (!rv_unit(rv_cross(f.axis, u), &f.w) || !rv_unit(rv_cross(f.w, f.axis), &f.u)) return -1;
    make_turns(&f);
    // The angle between the planes from both its sine and cosine: the arc cosine of a dot
    // product that comes out a rounding below 1 is 1.5e-8 for planes that are the same, and
    // which records round so depends on the unit scale.
    f.sweep = std::atan2(rv_len(rv_cross(na, nb)), rv_dot(na, nb));
    if (rv_dot(rv_cross(na, nb), f.axis) < 0.0) f.sweep = -f.sweep;
    f.alpha1 = contact_angle(f.axis, f.d1a, f.u);
    f.alpha2 = contact_angle(f.axis, f.d2a, f.u);
    vec3 ub = f.u;
    (void)vec3_rotate_about_axis(&ub, &origin, &f.axis, f.sweep);
    f.beta1 = contact_angle(f.axis, f.d1b, ub);
    f.beta2 = contact_angle(f.axis, f.d2b, ub);
    if (!g_rest_state.release.fan_wrap_angles) return 1;  // the contact angles stay as measured
    f.alpha1 = wrap_towards(f.alpha1, f.alpha2);
    const double moved = wrap_towards(f.alpha1, f.beta1) - f.alpha1;
    f.alpha1 += moved;
    f.alpha2 += moved;
    return 1;
}

int offset_fan_offset(const offset_fan* fan, std::int32_t k, std::int32_t l, vec3* out) {
    const offset_fan& f = *fan;
    if (l > f.samples) return -1;
    const std::int32_t n = f.pline_count;
    const std::int32_t m = (k % 2 == 0) ? (n + k) / 2 : (n - k - 1) / 2;
    const double e = n > 1 ? static_cast<double>(m) / static_cast<double>(n - 1) : 0.5;
    const double s = f.samples > 0 ? static_cast<double>(l) / static_cast<double>(f.samples) : 0.0;
    const double angle = (1.0 - s) * ((1.0 - e) * f.alpha1 + e * f.alpha2) + s * ((1.0 - e) * f.beta1 + e * f.beta2);
    const vec3 origin{0.0, 0.0, 0.0};
    vec3 v = rv_scale(f.u, f.radius);
    if (turns_current(f)) {
        // The turns made once per fan: the same arithmetic as the rotations below.
        if (f.turn_w_made == 1) rotation_frame_turn(&f.turn_w, &v, -angle);
        if (std::fabs(f.sweep) > 0.0) {
            if (f.turn_axis_made != 1) return -1;
            rotation_frame_turn(&f.turn_axis, &v, s * f.sweep);
        }
        *out = v;
        return 1;
    }
    (void)vec3_rotate_about_axis(&v, &origin, &f.w, -angle);
    if (std::fabs(f.sweep) > 0.0 && vec3_rotate_about_line(&v, &origin, &f.axis, s * f.sweep) < 0) return -1;
    *out = v;
    return 1;
}

}  // namespace tarnwick
