// Torus depth and slope search. The slope of the lower surface along a line at distance h from
// the axis is found by bisection on a sign-changing bracket between the inner and the outer
// edge of the tube's footprint on that line.
#include "geom/torus.h"

#include <cmath>

namespace tarnwick {
namespace {

// Slope of the lower surface z(x) = -sqrt(r^2 - (R - s)^2), s = sqrt(h^2 + x^2), minus the
// wanted slope: dz/dx = -(R - s)(x / s) / sqrt(r^2 - (R - s)^2) by the chain rule.
double slope_error(double x, double r, double big_r, double h, double slope) {
    const double s = std::sqrt(h * h + x * x);
    return -x * (big_r - s) / (s * std::sqrt(r * r - (big_r - s) * (big_r - s))) - slope;
}

}  // namespace

double torus_drop_height(double x, double r, double big_r, double h) {
    const double rho = std::sqrt(x * x + h * h);
    const double e = r * r - (big_r - rho) * (big_r - rho);
    if (e < 0.0) return 0.0;
    return -std::sqrt(e);
}

int torus_contact_solve(double* x, double r, double big_r, double h, double slope) {
    // A line that misses the footprint has no interval; without this the bisection would run
    // on undefined values for ever.
    if (!(h < big_r + r)) return -1;
    double a = h > big_r ? torus_search_inset : std::sqrt(big_r * big_r - h * h) + torus_search_inset;
    double b = std::sqrt((big_r + r) * (big_r + r) - h * h) - torus_search_inset;
    double fa = slope_error(a, r, big_r, h, slope);
    const double fb = slope_error(b, r, big_r, h, slope);
    if (!std::isfinite(fa) || !std::isfinite(fb)) return -1;
    if (std::fabs(fa) < torus_slope_tol) {
        *x = a;
        return 0;
    }
    if (std::fabs(fb) < torus_slope_tol) {
        *x = b;
        return 0;
    }
    if (fa * fb > 0.0) return -1;
    while (!(std::fabs(a - b) <= torus_slope_tol)) {
        const double m = 0.5 * (a + b);
        const double fm = slope_error(m, r, big_r, h, slope);
        if (std::fabs(fm) < torus_slope_tol) {
            *x = m;
            return 0;
        }
        if (fa * fm > 0.0) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    *x = a;
    return 0;
}

}  // namespace tarnwick
