// Stateless 2D operations on seg2 segments and chains of them: foot points and distances,
// directions and normals, the turn between consecutive segments, line and segment intersection
// with the collinear cases, segment/circle cuts, orientation and winding of closed contours,
// and two acceptance tests on chains that the offsets use. Inputs by pointer, results through
// caller-owned records; nothing allocates.
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct isect_rec;

// A segment is degenerate when both coordinate differences are below this; it is also the
// tolerance of the containment, overlap, line and circle tests.
inline constexpr double seg2_degenerate_tol = 0.00001;
// seg2_dir fails for segments shorter than this.
inline constexpr double seg2_dir_min_len = 1e-7;
// seg2_turn: unit directions whose cross product is below this go straight on (or reverse).
inline constexpr double seg2_straight_cross = 0.005;
// angle2_of treats components below this as zero; angle2_sweep wraps differences beyond it.
inline constexpr double angle2_zero = 1e-13;
// contour2_winding: a summed sweep beyond this in magnitude winds around the point.
inline constexpr double contour2_winding_min = 0.01;
// chain2_length_ratio_test and chain2_clearance_ok factors.
inline constexpr double chain2_length_ratio = 0.4;
inline constexpr double chain2_clearance_factor = 0.9;
// segs2_nearest's answer for an empty array.
inline constexpr double segs2_no_distance = 1e10;

// The circle of the chain operations: centre, four doubles not used here, radius.
struct circle2 {
    double cx;
    double cy;
    double unused[4];
    double r;
};

// The first and second cut point of a segment with a circle.
struct circle_cut {
    pt2 p1;
    pt2 p2;
};

// 1 with the foot of the perpendicular from (x, y) on the line of s; 0 (outputs untouched)
// when the squared length of s is below seg2_degenerate_tol.
int seg2_foot(const seg2* s, double x, double y, double* out_x, double* out_y);
int seg2_dir(const seg2* s, pt2* out);
// Unit normal: (-dy, dx) for side 1 (left of the direction), (dy, -dx) otherwise. The int
// before side is not read.
int seg2_normal(const seg2* s, pt2* out, int unused, int side);
// Sets the start point for which = 1, else the end point.
void seg2_set_point(seg2* s, const pt2* p, int which);
// 1 with the start (1), the end (2) or the midpoint (3); 0 for other values.
int seg2_point_of(const seg2* s, pt2* out, int which);
// 1 with a + b (sign 1) or a - b (sign -1); 0 with out untouched for other signs.
int vec2_add_sub(const pt2* a, const pt2* b, pt2* out, int sign);
pt2* vec2_scale(double factor, const pt2* v, pt2* out);
[[nodiscard]] double vec2_len(const pt2* v);
// 1 when p, taken to lie on the line of s, lies within s.
[[nodiscard]] int seg2_contains(const pt2* p, const seg2* s);
[[nodiscard]] double line2_point_dist(double x, double y, const seg2* s);
[[nodiscard]] double seg2_point_dist(const pt2* p, const seg2* s);
// True when seg2_point_dist(p, s) is surely at least d, from the segment's box alone (the
// cheap way past the segments far from p in a scan for near ones). False says nothing.
// seg2_nearest measures to an end or to a foot that seg2_contains accepts: a foot beyond the
// box by e in x passes its product test only when e * e < seg2_degenerate_tol, and within that
// tolerance of an end in both coordinates otherwise. Every point it measures to lies within
// sqrt(seg2_degenerate_tol) of the box; seg2_foot_reach is well beyond that and the rounding.
inline constexpr double seg2_foot_reach = 0.0064;
static_assert(seg2_foot_reach * seg2_foot_reach > 4.0 * seg2_degenerate_tol);
[[nodiscard]] inline bool seg2_point_dist_beyond(const pt2* p, const seg2* s, double d) {
    const double reach = d + seg2_foot_reach;
    const double x0 = s->x1 < s->x2 ? s->x1 : s->x2, x1 = s->x1 < s->x2 ? s->x2 : s->x1;
    const double y0 = s->y1 < s->y2 ? s->y1 : s->y2, y1 = s->y1 < s->y2 ? s->y2 : s->y1;
    return p->x < x0 - reach || p->x > x1 + reach || p->y < y0 - reach || p->y > y1 + reach;
}
double seg2_nearest(const pt2* p, const seg2* s, pt2* out);
// Smallest distance over the array and its index (the first on ties); segs2_no_distance and
// index 0 for an empty array (the point is then untouched).
double segs2_nearest(const pt2* p, const seg2* segs, int count, int* out_index);
double segs2_nearest_point(const pt2* p, const seg2* segs, int count, int* out_index, pt2* out);
// Angle of the direction (dx, dy) in [0, 2 pi).
[[nodiscard]] double angle2_of(double dy, double dx);
// Signed turn at P from the direction A->P to the direction P->B (positive to the left).
[[nodiscard]] double angle2_sweep(double ax, double ay, double px, double py, double bx, double by);

// 1 with turn 1 (b turns left of a), -1 (right), 0 (straight on), -2 (reversal); 0 when either
// segment is shorter than seg2_dir_min_len.
int seg2_turn(const seg2* a, const seg2* b, int* turn);
// 0 when seg2_turn gives the expected turn and the directions do not point against each other.
[[nodiscard]] int seg2_reverses(const seg2* a, const seg2* b, int expected);
// 1 with a common point when a degenerate segment lies on the other; else 0.
int seg2_overlap(const seg2* a, const seg2* b, pt2* out);
// 1 with the intersection of the two lines; 0 parallel; -1 the same line.
int line2_intersect(const seg2* a, const seg2* b, pt2* out);
// 1 with the common point; 0 when the segments do not meet; -1 when collinear segments overlap
// over a length.
int seg2_intersect(const seg2* a, const seg2* b, pt2* out);
// A box of a segment, widened so that seg2_intersect gives 0 for two segments whose widened boxes
// do not overlap (the point tests accept a point up to the root of the degenerate tolerance
// outside a segment's range, the collinear tests by geom_eq_tol).
struct seg2_reach_box {
    double xlo, ylo, xhi, yhi;
};
[[nodiscard]] seg2_reach_box seg2_reach(const seg2& s);
// True only when the two boxes are apart, so the segments surely do not meet; false for NaN.
[[nodiscard]] inline bool seg2_reach_apart(const seg2_reach_box& a, const seg2_reach_box& b) {
    return a.xlo > b.xhi || b.xlo > a.xhi || a.ylo > b.yhi || b.ylo > a.yhi;
}
// Points where the segment's line meets the circle: 0, 1 (tangent) or 2.
int seg2_circle_points(const seg2* s, const circle2* c, pt2* p1, pt2* p2);
// 2 both line points within s; 1 one of them (first in the record); 0 none; -1 a tangent point
// within s.
int seg2_circle_cut(const seg2* s, const circle2* c, circle_cut* out);

// 1 counter-clockwise, -1 clockwise, 0 for a doubled area below seg2_degenerate_tol or a
// single segment.
[[nodiscard]] int contour2_orientation(const seg2* segs, int count);
[[nodiscard]] int contour2_closed(const seg2* segs, int count);
// 1 when the contour winds counter-clockwise around q, -1 clockwise, 0 outside.
[[nodiscard]] int contour2_winding(const seg2* segs, int count, const pt2* q);
// What contour2_winding_surely_zero needs of a contour, found once for many points.
struct contour2_outside_test {
    bool closed = false;  // each segment ends exactly where the next starts, the last at the first start
    double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;  // the box of the segment ends
};
[[nodiscard]] contour2_outside_test contour2_outside_prepare(const seg2* segs, int count);
// True when contour2_winding(segs, count, q) is 0 without summing it: the contour is closed,
// q lies outside its box and no segment end lies so close to q in x that its direction is
// taken as vertical. All directions from q then lie in an open half-plane, where the sweeps
// of a closed chain cancel up to rounding far below contour2_winding_min. False says nothing.
[[nodiscard]] bool contour2_winding_surely_zero(const contour2_outside_test& t, const seg2* segs, int count,
                                                const pt2& q);
// Crossing records (x, y and the 1-based segment) of the chain with the circle; the count.
// out must have room for 2 n records.
int chain2_circle_cuts(int n, const seg2* chain, const circle2* c, isect_rec* out);
// 1 when the length of segments k + 1 .. n - 1 exceeds 0.4 times that of segments 0 .. k - 1.
[[nodiscard]] int chain2_length_ratio_test(int n, const seg2* chain, int k);
// 1 when the end point of every one of the m segments lies at least 0.9 d from the chain.
[[nodiscard]] int chain2_clearance_ok(const seg2* chain, int count, double d, const seg2* segs, int m);

}  // namespace tarnwick
