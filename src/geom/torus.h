// Two formulas of the cutter-contact code for a torus with tube radius r whose tube centre runs
// on a horizontal circle of radius R around a vertical axis: the depth of its lower surface
// below a point, and the place along a line where that surface has a given slope.
#pragma once

namespace tarnwick {

// The slope search works on the sine of the tube angle (0 under the tube centre, 1 at the
// tube's outer equator), so its tolerance is the same at every model scale. The rest height
// is stationary at the root: a last step of this size leaves an error of its square.
inline constexpr double torus_sine_tol = 1e-9;
// Newton steps of the slope search before it gives up (bisection guarantees far fewer).
inline constexpr int torus_solve_max_steps = 100;

// With rho = sqrt(x^2 + h^2) and e = r^2 - (R - rho)^2: 0 when e < 0, else -sqrt(e).
[[nodiscard]] double torus_drop_height(double x, double r, double big_r, double h);
// 0 with *x the position along the line at horizontal distance h from the axis where the lower
// surface's slope along the line equals slope; -1 when there is none in the search interval
// (the outer half of the tube's footprint on the line), or for a negative or unbounded slope.
[[nodiscard]] int torus_contact_solve(double* x, double r, double big_r, double h, double slope);

}  // namespace tarnwick
