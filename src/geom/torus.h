// Two formulas of the cutter-contact code for a torus with tube radius r whose tube centre runs
// on a horizontal circle of radius R around a vertical axis: the depth of its lower surface
// below a point, and the place along a line where that surface has a given slope.
#pragma once

namespace tarnwick {

// Ends of the slope search interval are moved inwards by this much.
inline constexpr double torus_search_inset = 0.000001;
// The slope search stops when the slope error or the interval is at most this.
inline constexpr double torus_slope_tol = 0.001;

// With rho = sqrt(x^2 + h^2) and e = r^2 - (R - rho)^2: 0 when e < 0, else -sqrt(e).
[[nodiscard]] double torus_drop_height(double x, double r, double big_r, double h);
// 0 with *x the position along the line at horizontal distance h from the axis where the lower
// surface's slope along the line equals slope; -1 when there is none in the search interval.
[[nodiscard]] int torus_contact_solve(double* x, double r, double big_r, double h, double slope);

}  // namespace tarnwick
