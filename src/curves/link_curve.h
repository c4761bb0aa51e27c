// Link curves: a smooth move from the end of one path to the start of the next, made of one
// cubic Bezier segment that leaves the first path in its direction of travel and enters the
// next one in its direction, bulging sideways by half the distance between the two points.
// The cubic is turned into a polyline by adaptive subdivision with a chord tolerance and a
// fixed stack of eleven intervals, checked for length and handed back as a 'p' profile curve
// whose heights are the z values. The length limit is module-wide (set by the rest machining
// set-up) and unlocked.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct cubic3d;
struct cubic_segment;
struct profile_curve;

// Lengths below this are zero in the linking code that has no size at hand (paths/link_codes.h).
inline constexpr double link_zero_tol = 0.00001;
// The link curve measures its zeros against the link: a direction from an end shorter than this
// share of the distance of the two ends is no direction (link_zero_tol at the distance 10).
inline constexpr double link_curve_zero_factor = 1e-6;
// Two unit directions whose sum is shorter than this point opposite ways.
inline constexpr double link_direction_zero = 0.00001;
// At the chord tolerance link_tolerance the subdivision takes an interval as flat at once when
// the squared cross product of its halves (a length^4) or its squared chord (a length^2) is
// below this; at another tolerance the bounds scale with it to the same powers.
inline constexpr double link_flat_zero = 0.00001;
// The subdivision output starts with room for this many points and doubles when full.
inline constexpr std::int32_t link_approx_room = 51;
// Stack entries of the subdivision; an interval on the last one is accepted as it is.
inline constexpr int link_stack_size = 11;
inline constexpr int link_stack_depth_max = link_stack_size - 1;
// A link curve: bulge this share of the distance, chord tolerance, shortest distance as a share
// of the limit, longest 3D length as a multiple of it.
inline constexpr double link_bulge_share = 0.5;
inline constexpr double link_tolerance = 0.01;
inline constexpr double link_min_share = 0.01;
inline constexpr double link_max_factor = 6.0;
inline constexpr int link_msg_trace_class = 3;
inline constexpr int link_msg_error_class = 9;
inline constexpr int link_msg_no_memory = 2;

// Power-basis coefficients of the cubic with Bezier control values a, b, c, d (free with
// sys_free); null when memory runs out.
[[nodiscard]] double* cubic_coeffs_new(double a, double b, double c, double d);
// A one-segment cubic3d through the control points with knots 0 and length; free with
// cubic_segments_free.
[[nodiscard]] cubic3d* cubic_segments_new(const vec3* p0, const vec3* p1, const vec3* p2, const vec3* p3,
                                          double length);
void cubic3d_point(double s, vec3* out, const cubic_segment* segment);
// The link cubic from p0 (reached from a) to p1 (left towards b); null for a degenerate
// direction or no memory.
[[nodiscard]] cubic3d* link_cubic(const vec3* p0, const vec3* a, const vec3* p1, const vec3* b, double bulge);
// The polyline of the spline within the tolerance, in a new array (free with sys_free): 0, or -1
// when memory runs out. A spline without segments gives no points and 0.
int curve3DApprox(const cubic3d* spline, double tolerance, vec3** out_points, std::int32_t* out_count);
// 0 with the link polyline, or -1 (no cubic, no memory, or a polyline longer than
// |p0 - p1| + 2 bulge).
int link_curve_points(const vec3* p0, const vec3* a, const vec3* p1, const vec3* b, double bulge, double tolerance,
                      vec3** out_points, std::int32_t* out_count);
// The link as a 'p' profile curve (free with pcurve_free_list), or null. With lower set, the
// heights sink towards the middle by up to the bulge.
[[nodiscard]] profile_curve* link_curve(const vec3* p0, const vec3* a, const vec3* p1, const vec3* b, int lower);
void link_curve_set_limit(double value);
[[nodiscard]] double link_curve_limit();
// 1 when no limit is set or the curve's 3D length is at most 6 x the limit; else 0.
[[nodiscard]] int link_curve_length_ok(const profile_curve* curve);

}  // namespace tarnwick
