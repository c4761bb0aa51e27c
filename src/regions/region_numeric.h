// Small numeric routines of the region library: squared point-segment distance, the chord step
// angle of a circle approximation, the angle between two unit vectors and the coordinate range
// test.
#pragma once

namespace tarnwick {

// Squared distance of x from segment pq; *u gets the projection parameter as computed (not
// clamped). A segment shorter than the tolerance counts as its midpoint (u = 0).
[[nodiscard]] double point_segment_distance2(const double* p, const double* q, const double* x,
                                             double tolerance, double* u);
// The angle whose chord deviates from an arc of the radius by the tolerance: -1 for a radius
// below region_chord_radius_min or a negative tolerance, pi when the tolerance reaches the
// radius, 0.0 when the tolerance does not change (r - t) / r.
[[nodiscard]] double chord_step_angle(double radius, double tolerance);
// The angle between two unit vectors, 0 .. pi, robust against dot products just beyond +-1.
[[nodiscard]] double vector_angle(const double* a, const double* b);
// Whether both coordinates of the point lie within +-region_coordinate_limit (false for NaN
// and infinities).
[[nodiscard]] bool region_point_in_range(const double* p);

}  // namespace tarnwick
