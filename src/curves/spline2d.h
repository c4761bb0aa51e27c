// Parametric cubic spline through 2D points, parametrised by cumulative chord length, with
// natural ends (zero second derivative), and the profile-curve kind 'n': a line normal to the
// spline that slides along it. The module keeps the spline built last as the current spline;
// the 'n' curves evaluate whatever spline is current, so building a spline anywhere changes
// what every later evaluation uses.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct profile_curve;

// One cubic piece: coordinate(s) = c0 + c1 s + c2 s^2 + c3 s^3 for s in [0, 1].
struct spline_segment {
    std::int16_t order;  // number of coefficients, always 4
    double* x;           // 4 coefficients
    double* y;           // 4 coefficients
};

struct spline2d {
    std::int16_t count;         // segments: kept points - 1
    double* knots;              // count + 1 cumulative chord lengths, knots[0] = 0
    spline_segment* segments;   // count records
};

// Kind data of an 'n' curve: where it stands on the spline and the guide curve whose
// kind_data holds the spline and whose offset_start/offset_end give the band.
struct normal_line_data {
    double param;
    profile_curve* base;
};

inline constexpr int spline_order = 4;
// A point is kept when it lies farther than this from the point kept before it.
inline constexpr double spline_keep_dist = 0.0001;
// lambda and mu are 0 when two neighbouring chords add up to less than this.
inline constexpr double spline_chord_sum_min = 1e-7;
// A derivative shorter than this gives no tangent.
inline constexpr double spline_tangent_min = 0.0001;
// An 'n' curve does not move for steps below this.
inline constexpr double spline_advance_min = 0.00001;
// More kept points than this do not fit the 16-bit segment count and are refused.
inline constexpr int spline_max_points = 32767;

inline constexpr int spline_msg_no_memory = 750;
inline constexpr int spline_msg_class = 9;
inline constexpr int spline_msg_trace_class = 1;

// The spline through the points, made current; null for fewer than two kept points, more than
// spline_max_points kept points, or no memory (message 750 when the work arrays fail).
[[nodiscard]] spline2d* spline_build(const pt2* points, int count);
// Frees the spline; a freed current spline stops being current. Null is accepted.
void spline_free(spline2d* spline);
using spline_owner = owner<spline2d, spline_free>;
// The current spline, or null.
[[nodiscard]] const spline2d* spline_current();
// No current spline (a run's start); the spline itself stays with its owner.
void spline_current_clear();

// 1 with the point and the derivative by the local parameter s; -1 before the first knot.
// Beyond the last knot the last segment is used (its polynomial continued past s = 1).
int spline_eval(const spline2d* spline, double t, pt2* out_point, pt2* out_deriv);
// 1 with the point and the unit tangent of the current spline; -1 (outputs zeroed) without a
// current spline ("* Create Spline first"), before the first knot, or for a vanishing derivative.
int spline_current_eval(double t, pt2* out_point, pt2* out_tangent);
void spline_segment_point(const spline_segment* segment, double s, pt2* out);
void spline_segment_tangent(const spline_segment* segment, double s, pt2* out);

// The normal line of an 'n' curve at t, widened on both sides by the distance between the
// spline and the base polyline there: 0, or -1.
int curve_spline_line(const profile_curve* curve, double t, pt2* out_a, pt2* out_b);
// Moves an 'n' curve by d along the spline: 0, or -1 (curve unchanged).
int curve_spline_advance(profile_curve* curve, double d);
// Puts an 'n' curve at the start of its base curve: 0, or -1.
int curve_spline_reset(profile_curve* curve);

}  // namespace tarnwick
