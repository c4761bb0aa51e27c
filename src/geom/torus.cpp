// Torus depth and slope search. The slope of the lower surface along a line at distance h from
// the axis is found by a safeguarded Newton iteration on the tube angle, inside the exact
// bracket between the inner and the outer edge of the outer half of the tube's footprint.
#include "geom/torus.h"

#include <cmath>

namespace tarnwick {
namespace {

constexpr double half_pi = 1.5707963267948966;

// The lower surface at tube angle phi: radius rho = R + r sin(phi), depth -r cos(phi). Its
// slope along the line is dz/drho * drho/dx = tan(phi) * x / rho with x = sqrt(rho^2 - h^2).
// The root of g(phi) = sin(phi) q - L cos(phi), q = x / rho, is where that slope equals L:
// g / cos(phi) = tan(phi) q - L grows with phi, so the root is unique, and g has no pole at
// the outer equator (phi = pi/2), where the slope along the line is unbounded.
struct tube_line {
    double r, big_r, h, slope;

    double rho(double phi) const { return big_r + r * std::sin(phi); }
    // x along the line (rho - h and rho + h apart: no cancellation of the squares).
    double x(double phi) const {
        const double p = rho(phi);
        const double e = (p - h) * (p + h);
        return e > 0.0 ? std::sqrt(e) : 0.0;
    }
    // g and its derivative g' = cos(phi) q + sin(phi) q' + L sin(phi), with
    // q' = h^2 r cos(phi) / (rho^3 q) from q^2 = 1 - h^2 / rho^2.
    void eval(double phi, double* g, double* dg) const {
        const double s = std::sin(phi), c = std::cos(phi);
        const double p = big_r + r * s;
        const double e = (p - h) * (p + h);
        const double q = e > 0.0 ? std::sqrt(e) / p : 0.0;
        *g = s * q - slope * c;
        const double dq = q > 0.0 ? h * h * r * c / (p * p * p * q) : HUGE_VAL;
        *dg = c * q + s * dq + slope * s;
    }
};

}  // namespace

double torus_drop_height(double x, double r, double big_r, double h) {
    const double rho = std::sqrt(x * x + h * h);
    const double e = r * r - (big_r - rho) * (big_r - rho);
    if (e < 0.0) return 0.0;
    return -std::sqrt(e);
}

int torus_contact_solve(double* x, double r, double big_r, double h, double slope) {
    h = std::fabs(h);
    // A line that misses the footprint has no interval; the outer half of the tube only
    // rises away from the axis, so a falling or unbounded slope has no position either.
    if (!(r >= 0.0 && big_r >= 0.0 && h < big_r + r)) return -1;
    if (!(slope >= 0.0 && std::isfinite(slope))) return -1;
    const tube_line tl{r, big_r, h, slope};
    // The bracket: the footprint's inner edge on the line (under the tube centre, phi = 0,
    // when the line passes inside the ring; the point nearest the axis, x = 0, otherwise)
    // and the outer equator. g is -L cos(phi) <= 0 at the first and q > 0 at the second.
    double lo = h <= big_r ? 0.0 : std::asin(std::fmin((h - big_r) / r, 1.0));
    double hi = half_pi;
    if (slope == 0.0 || !(lo < hi)) {
        *x = tl.x(lo);
        return 0;
    }
    // Start where a line through the axis (q = 1) would touch, corrected once for q.
    double phi = std::atan(slope);
    if (!(phi > lo && phi < hi)) phi = 0.5 * (lo + hi);
    const double q0 = tl.x(phi) / tl.rho(phi);
    if (q0 > 0.0) {
        const double p = std::atan(slope / q0);
        if (p > lo && p < hi) phi = p;
    }
    double step_old = hi - lo, step = step_old;
    for (int i = 0; i < torus_solve_max_steps; ++i) {
        double g = 0.0, dg = 0.0;
        tl.eval(phi, &g, &dg);
        if (g == 0.0) break;
        if (g < 0.0) lo = phi;
        else hi = phi;
        // Newton while it stays inside the bracket and at least halves the step every two
        // iterations; bisection otherwise.
        double next = phi - g / dg;
        if (!(next > lo && next < hi) || std::fabs(2.0 * g) > std::fabs(step_old * dg)) {
            next = 0.5 * (lo + hi);
        }
        step_old = step;
        step = next - phi;
        phi = next;
        if (std::fabs(step) <= torus_angle_tol || hi - lo <= torus_angle_tol) break;
    }
    *x = tl.x(phi);
    return 0;
}

}  // namespace tarnwick
