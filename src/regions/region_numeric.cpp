// Numeric routines of the region library.
#include "regions/region_numeric.h"

#include <cmath>
#include <numbers>

#include "regions/tolerances.h"

namespace tarnwick {

// Plane geometry on pointers to x and y, free of shared state, where each routine settles
// degenerate input by comparisons before it divides or calls acos.
double point_segment_distance2(const double* p, const double* q, const double* x, double tolerance,
                               double* u) {
    const double dx = q[0] - p[0];
    const double dy = q[1] - p[1];
    const double len2 = dx * dx + dy * dy;
    if (len2 < tolerance * tolerance) {
        const double mx = (p[0] + q[0]) * 0.5 - x[0];
        const double my = (p[1] + q[1]) * 0.5 - x[1];
        *u = 0.0;
        return mx * mx + my * my;
    }
    *u = ((x[0] - p[0]) * dx + (x[1] - p[1]) * dy) / len2;
    // The nearest point is clamped to the segment but *u is not: for p (0,0), q (10,0) and x
    // (12,3), *u is 1.2 and the result is 13, the squared distance to q.
    double cx = 0.0;
    double cy = 0.0;
    if (*u <= 0.0) {
        cx = p[0];
        cy = p[1];
    } else if (*u >= 1.0) {
        cx = q[0];
        cy = q[1];
    } else {
        cx = p[0] + *u * dx;
        cy = p[1] + *u * dy;
    }
    const double ex = x[0] - cx;
    const double ey = x[1] - cy;
    return ex * ex + ey * ey;
}

double chord_step_angle(double radius, double tolerance) {
    // Written as negations so that NaN arguments are refused too.
    if (!(radius >= region_chord_radius_min) || !(tolerance >= 0.0)) return -1.0;
    if (radius <= tolerance) return std::numbers::pi;
    const double q = (radius - tolerance) / radius;
    if (q >= 1.0) return 0.0;
    if (q == 0.0) return std::numbers::pi;
    // Radius 10 and tolerance 5 give q = 0.5 and an angle of 2 pi / 3.
    return 2.0 * std::acos(q);
}

double vector_angle(const double* a, const double* b) {
    const double d = a[0] * b[0] + a[1] * b[1];
    // The vectors must have unit length, as nothing is normalised here. Rounding can push the
    // product just past 1, where acos would give NaN.
    if (d >= 1.0) return 0.0;
    if (d <= -1.0) return std::numbers::pi;
    if (d == 0.0) return std::numbers::pi / 2.0;
    return std::acos(d);
}

bool region_point_in_range(const double* p) {
    // Written so that NaN fails the comparisons.
    return std::fabs(p[0]) <= region_coordinate_limit &&
           std::fabs(p[1]) <= region_coordinate_limit;
}

}  // namespace tarnwick
