// Torus depth and slope search. The slope of the lower surface along a line at distance h from
// the axis is found by a safeguarded Newton iteration on the sine of the tube angle, inside
// the exact bracket between the inner and the outer edge of the outer half of the tube's
// footprint on the line.
#include "geom/torus.h"

#include <cmath>

namespace tarnwick {
namespace {

// The lower surface at tube angle phi, u = sin(phi): radius rho = R + r u, depth
// -r cos(phi). Its slope along the line is dz/drho * drho/dx = tan(phi) x / rho with
// x = sqrt(rho^2 - h^2). The root of g(u) = u q - L sqrt(1 - u^2), q = x / rho, is where that
// slope equals L: g / cos(phi) = tan(phi) q - L grows with u, so the root is unique, and g has
// no pole at the outer equator (u = 1), where the slope along the line is unbounded. u is a
// ratio, so the iteration and its tolerance are the same at every model scale.
struct tube_line {
    double r, big_r, h, slope;

    double rho(double u) const { return big_r + r * u; }
    // x along the line (rho - h and rho + h apart: no cancellation of the squares).
    double x(double u) const {
        const double p = rho(u);
        const double e = (p - h) * (p + h);
        return e > 0.0 ? std::sqrt(e) : 0.0;
    }
    // g and g' = q + u q' + L u / cos(phi), with q' = h^2 r / (rho^3 q) from
    // q^2 = 1 - h^2 / rho^2.
    void eval(double u, double* g, double* dg) const {
        // cos(phi) with the square clamped at zero, a NaN square too: std::fmax(0.0, .) without
        // the library call (the square is never -0.0, where the two could differ).
        const double cc = (1.0 - u) * (1.0 + u);
        const double c = std::sqrt(cc > 0.0 ? cc : 0.0);
        const double p = big_r + r * u;
        const double e = (p - h) * (p + h);
        const double q = e > 0.0 ? std::sqrt(e) / p : 0.0;
        *g = u * q - slope * c;
        const double dq = q > 0.0 ? h * h * r / (p * p * p * q) : HUGE_VAL;
        *dg = q + u * dq + (c > 0.0 ? slope * u / c : HUGE_VAL);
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
    // The bracket: the footprint's inner edge on the line (under the tube centre, u = 0, when
    // the line passes inside the ring; the point nearest the axis, x = 0, otherwise) and the
    // outer equator. g is -L cos(phi) <= 0 at the first and q > 0 at the second.
    double lo = h <= big_r ? 0.0 : std::fmin((h - big_r) / r, 1.0);
    double hi = 1.0;
    if (slope == 0.0 || !(lo < hi)) {
        *x = tl.x(lo);
        return 0;
    }
    // Start where a line through the axis (q = 1) would touch, corrected once for q:
    // tan(phi) = L / q, that is u = L / sqrt(q^2 + L^2).
    double u = slope / std::sqrt(1.0 + slope * slope);
    const double q0 = tl.x(u) / tl.rho(u);
    if (q0 > 0.0) u = slope / std::sqrt(q0 * q0 + slope * slope);
    if (!(u > lo && u < hi)) u = 0.5 * (lo + hi);
    double step_old = hi - lo, step = step_old;
    for (int i = 0; i < torus_solve_max_steps; ++i) {
        double g = 0.0, dg = 0.0;
        tl.eval(u, &g, &dg);
        if (g == 0.0) break;
        if (g < 0.0) lo = u;
        else hi = u;
        // Newton while it stays inside the bracket and at least halves the step every two
        // iterations; bisection otherwise.
        double next = u - g / dg;
        if (!(next > lo && next < hi) || std::fabs(2.0 * g) > std::fabs(step_old * dg)) {
            next = 0.5 * (lo + hi);
        }
        step_old = step;
        step = next - u;
        u = next;
        // The rest height is stationary at the root, so this step's error is squared there.
        if (std::fabs(step) <= torus_sine_tol || hi - lo <= torus_sine_tol) break;
    }
    *x = tl.x(u);
    return 0;
}

}  // namespace tarnwick
