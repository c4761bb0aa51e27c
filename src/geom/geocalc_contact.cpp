// Geocalc contact of cutters with segments.
#include "geom/geocalc_contact.h"

#include <cmath>

#include "cycle/base/error.h"

namespace tarnwick {
namespace {

constexpr int line_torus_slope_start = 1857;
constexpr int line_torus_slope_end = 1861;
constexpr int line_torus_no_sign_change = 1879;
constexpr int line_torus_found = 1912;

}  // namespace

int geocalc_torus_seg3_contact(const vec3& centre, double a, double b, const seg3& s, vec3* out) {
    const vec3 S{s.x1, s.y1, s.z1};
    const vec3 e{s.x2 - s.x1, s.y2 - s.y1, s.z2 - s.z1};
    const vec3 D{S.x - centre.x, S.y - centre.y, S.z - centre.z};
    // Q(u) = (|W|^2 + a^2 - b^2)^2 - 4 a^2 (Wx^2 + Wy^2) with W(u) = D + u e: a quartic in u.
    const double m = e.x * e.x + e.y * e.y + e.z * e.z;
    const double g = 2 * (D.x * e.x + D.y * e.y + D.z * e.z);
    const double o = D.x * D.x + D.y * D.y + D.z * D.z + a * a - b * b;
    const double c4 = m * m;
    const double c3 = 2 * m * g;
    const double c2 = g * g + 2 * m * o - 4 * a * a * (e.x * e.x + e.y * e.y);
    const double c1 = 2 * g * o - 8 * a * a * (e.x * D.x + e.y * D.y);
    double r1 = 0, r2 = 0;
    if (solve_quadratic(12 * c4, 6 * c3, 2 * c2, &r1, &r2) != 0) {
        // Q' is not monotone: take the foot of the tube's section with the torus centre level.
        seg2 l1{}, l2{};
        ellipse2 ell{};
        const int kind = geocalc_cylinder_level_section(s, b, centre.z, &l1, &l2, &ell);
        if (kind == 0) return 0;
        vec3 p = centre;
        if (kind == 3) {
            pt2 q{};
            if (geocalc_ellipse_nearest(pt2{centre.x, centre.y}, ell, &q) != 1) return 0;
            p = vec3{q.x, q.y, centre.z};
        }
        return geocalc_seg3_foot(p, s, out);
    }
    // Q'' > 0 throughout: Q' increases and has at most one root, the minimum of Q.
    const auto dq = [&](double u) { return ((4 * c4 * u + 3 * c3) * u + 2 * c2) * u + c1; };
    const double d0 = dq(0.0), d1 = dq(1.0);
    if (d0 > geocalc_torus_slope_tol) {
        error_report(0, geocalc_source, line_torus_slope_start);
        return 0;
    }
    if (d1 < -geocalc_torus_slope_tol) {
        error_report(0, geocalc_source, line_torus_slope_end);
        return 0;
    }
    if (d0 * d1 >= 0) {
        error_report(0, geocalc_source, line_torus_no_sign_change);
        return 0;
    }
    const double u = geocalc_illinois(dq, 0.0, 1.0, d0, d1);
    *out = vec3{S.x + u * e.x, S.y + u * e.y, S.z + u * e.z};
    error_report(1, geocalc_source, line_torus_found);
    return 1;
}

}  // namespace tarnwick
