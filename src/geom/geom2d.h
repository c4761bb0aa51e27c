// Stateless 2D geometry on points, segments, lines, circles, arcs, triangles and contours: the
// lowest layer under the contour library, Geocalc, the segment lists and the offset code.
// Nothing here allocates, keeps state or reports errors; each function answers with a value or
// a small integer code and writes results through the caller's output pointers.
#pragma once

#include <cstdint>
#include <numbers>

#include "geom/types.h"

namespace tarnwick {

struct kont2d_contour;

// Arc or circle element. Functions that take a circle read only the centre and the radius.
struct arc2 {
    pt2 start;
    pt2 end;
    pt2 centre;
    double aux1, aux2;  // not read or written by the 2D primitives
    double radius;
    std::int32_t direction;  // 1 counter-clockwise, -1 clockwise
};

inline constexpr double geom2d_pi = std::numbers::pi;
inline constexpr double geom2d_two_pi = 2.0 * std::numbers::pi;

// A segment shorter than this has no line equation.
inline constexpr double geom2d_line_min_len = 1e-12;
// Bisector determinant below which three points count as collinear.
inline constexpr double geom2d_circle_det_tol = 1e-10;
// Vectors shorter than this give no direction angle.
inline constexpr double geom2d_angle_min_len = 1e-10;
// A cross product of unit vectors below this counts as 0 in the direction angle.
inline constexpr double geom2d_angle_cross_zero = 1e-13;
// Keeps the arccos argument below 1 so that parallel vectors give a small positive angle.
inline constexpr double geom2d_angle_acos_shift = 1e-15;
// Quadrant slack of the direction angle.
inline constexpr double geom2d_angle_quadrant_tol = 1e-7;
// Angles and pseudo-angle differences below this count as none.
inline constexpr double geom2d_angle_zero = 0.00001;
// segment_param: a segment whose coordinate differences are both below the first, or whose
// length is below the second, is degenerate (-3).
inline constexpr double geom2d_param_min_delta = 0.00001;
inline constexpr double geom2d_param_min_len = 0.001;
inline constexpr double geom2d_on_segment_tol = 0.001;
inline constexpr double geom2d_on_segment_coarse_tol = 0.01;
// A tolerance band below this is no band (pt_in_kont2d_tol).
inline constexpr double geom2d_band_min = 1e-12;
// Barycentric numerators below this are exactly 0; pt_in_triangle's slack on the third weight.
inline constexpr double geom2d_bary_zero = 1e-8;
inline constexpr double geom2d_micro = 0.000001;
inline constexpr double geom2d_milli = 0.001;

// Signed area, positive for counter-clockwise a, b, c.
[[nodiscard]] double tri2_area(pt2 a, pt2 b, pt2 c);
// Monotone direction measure in [0, 8): 2 units per quarter turn, (1, 0) is 0.
[[nodiscard]] double pseudo_angle(double dx, double dy);
// Pseudo angle of (dx, dy) (clockwise measure for direction -1) minus the reference, wrapped
// into [0, 8).
[[nodiscard]] double pseudo_angle_diff(double dx, double dy, double reference, int direction);
int value_trunc_micro(double* value);
int value_trunc_milli(double* value);

// Sets only centre and radius; 1, or 0 for collinear or coincident points.
int circle_through_3pts(pt2 a, pt2 b, pt2 c, arc2* out);
// a x + b y + c = 0 with (a, b) the unit normal to the right of the direction; 1, or 0 with
// zeros for a segment shorter than geom2d_line_min_len.
int geocalc_line_equation(const seg2& s, double* a, double* b, double* c);
[[nodiscard]] int line_side(pt2 p, double a, double b, double c);
int line_line_intersect(const seg2& s1, const seg2& s2, pt2* out);
int line_line_intersect_tol(const seg2& s1, const seg2& s2, double tolerance, pt2* out);
// 2 (a tangent gives two equal points) or 0; -10 when a = b = 0.
int geocalc_line_circle(double a, double b, double c, const arc2& circle, pt2* p1, pt2* p2);
// The line a u + b v + k = 0 about the circle's centre ((u, v) = (x - cx, y - cy); a and b not
// both 0) against the circle, eliminating y when eliminate_y, else x: 2 with the two points
// (equal for a tangent), the one whose solved coordinate has the larger magnitude first, or 0.
int geocalc_line_circle_centred(double a, double b, double k, const arc2& circle, bool eliminate_y, pt2* p1,
                                pt2* p2);
int circle_circle_intersect(const arc2& c1, const arc2& c2, pt2* p1, pt2* p2);
// 2 with the points where the segment's infinite line meets the circle, or 0 (also for a
// segment whose ends coincide).
int segment_circle_intersect(const seg2& s, const arc2& circle, pt2* p1, pt2* p2);
// The point of the circle on the ray from the centre through p: 1, or 0 (out untouched) for p
// at the centre.
int pt_project_on_circle(pt2 p, const arc2& circle, pt2* out);
[[nodiscard]] int arc2_within_sweep(pt2 p, const arc2& arc);
// Angle from (u - centre) to (v - centre) in [0, 2 pi), clockwise for direction -1; 1, or 0
// with angle 0 for vectors shorter than geom2d_angle_min_len.
int direction_angle(pt2 u, pt2 centre, pt2 v, int direction, double* angle);
[[nodiscard]] double pt2_distance(pt2 a, pt2 b);
[[nodiscard]] double pt2_distance_sq(pt2 a, pt2 b);
[[nodiscard]] int pt2_equal_tol(pt2 a, pt2 b, double tolerance);
[[nodiscard]] double pt_line_distance(pt2 p, const seg2& s);
// 1 when the foot lies on the segment (ends included), 0 outside; 0 without writing the foot
// for a degenerate segment.
int pt_foot_on_segment(pt2 p, const seg2& s, pt2* foot);
[[nodiscard]] double pt_segment_distance(pt2 p, const seg2& s);
[[nodiscard]] double segment_segment_distance(const seg2& s1, const seg2& s2);
// 1 when the projection falls on the segment, 0 outside, -3 for a degenerate segment.
[[nodiscard]] int segment_param(const seg2& s, pt2 p);
[[nodiscard]] int pt_on_segment(pt2 p, const seg2& s);
[[nodiscard]] int pt_on_segment_coarse(pt2 p, const seg2& s);
[[nodiscard]] int pt_on_kont2d(pt2 p, const kont2d_contour* contour);
[[nodiscard]] int pt_on_kont2d_coarse(pt2 p, const kont2d_contour* contour);
int seg_contour_first_intersection(const seg2& s, const kont2d_contour* contour, pt2* out);
// Crossing rule over the contour alone (islands not considered): 1 inside, 0 outside.
[[nodiscard]] int pt_in_kont2d(pt2 p, const kont2d_contour* contour);
// The crossing rule's step for the polygon edge P -> Q: true when the edge flips whether p
// counts as inside (exactly one end lies at or above p's height, and p lies on the side of
// the edge that the rule counts). pt_in_kont2d flips its answer over every edge that does.
[[nodiscard]] inline bool kont2d_edge_flips(pt2 P, pt2 Q, pt2 p) {
    const bool flag_p = P.y >= p.y, flag_q = Q.y >= p.y;
    return flag_p != flag_q && (((Q.x - p.x) * (P.y - Q.y) <= (P.x - Q.x) * (Q.y - p.y)) == flag_q);
}
// Inside the contour grown (tolerance > 0) or shrunk (tolerance < 0) by the tolerance.
[[nodiscard]] int pt_in_kont2d_tol(pt2 p, const kont2d_contour* contour, double tolerance);
int solve_linear(double a, double b, double* x);
int solve_quadratic(double a, double b, double c, double* x1, double* x2);
[[nodiscard]] int geocalc_ccw(pt2 p0, pt2 p1, pt2 p2);
[[nodiscard]] int geocalc_segs_intersect(const seg2& s1, const seg2& s2);
// u is the weight of the third vertex, v of the first. 1, or 0 with both weights 0 for a
// triangle of zero area.
int tri2_barycentric(const tri2& t, pt2 p, double* u, double* v);
[[nodiscard]] int pt_in_triangle(pt2 p, const tri2& t);

}  // namespace tarnwick
