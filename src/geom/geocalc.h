// The 3D half of Geocalc: triangle planes and projections into triangles, feet on 3D segments,
// the section of a cylinder around a 3D segment with a horizontal level, the nearest point on an
// ellipse with its osculating circle, and the length of an arc element. The first-contact
// functions of the moving cutter, the 3D offset trace and the triangle contact families are
// built on them. Stateless; results go through output pointers; nothing allocates.
#pragma once

#include <cmath>

#include "geom/geom2d.h"
#include "geom/types.h"

namespace tarnwick {

// Centre, semi-axis along the angle's direction, semi-axis across it, angle of the first axis.
struct ellipse2 {
    double cx, cy;
    double a, b;
    double angle;
};

// The arc length raises negative start and end angles by this (not by 2 pi).
inline constexpr double geocalc_arc_angle_raise = 6.28318530718;
// A plane normal shorter than this leaves the triangle without a plane.
inline constexpr double geocalc_plane_min = 1e-12;
// geocalc_pt3_line_dist: a segment whose squared length is below this is a point.
inline constexpr double geocalc_line_min_sq = 0.000001;
// geocalc_seg3_foot: a segment whose squared length is below this is a point.
inline constexpr double geocalc_foot_min_sq = 1e-12;
// geocalc_tri_project: the projection must lie this close to the plane.
inline constexpr double geocalc_project_tol = 0.000001;
// Cylinder sections: an axis shorter than this has none; a rise dz / L from this on makes the
// section an ellipse; for a level axis the level misses when A + none_slack > r and touches
// (one line) when A + touch_slack > r.
inline constexpr double geocalc_axis_min_len = 1e-12;
inline constexpr double geocalc_axis_rise_min = 0.00001;
inline constexpr double geocalc_level_none_slack = 0.000001;
inline constexpr double geocalc_level_touch_slack = 0.001;
// Nearest ellipse point: a point this close to the centre in both local coordinates has none;
// coordinates and semi-axes at most this much count as zero.
inline constexpr double geocalc_ellipse_centre_tol = 0.00001;
inline constexpr double geocalc_ellipse_zero = 1e-10;
// The regula falsi loops stop after this many steps with the clamped estimate.
inline constexpr int geocalc_falsi_max_steps = 200;
// Failure codes.
inline constexpr int geocalc_err_degenerate = -11;
inline constexpr int geocalc_err_no_foot = -12;

// Illinois regula falsi on [lo, hi] with f(lo) = flo and f(hi) = fhi of strictly opposite
// signs: the false-position estimate replaces the end whose value has the estimate value's
// sign; when the same end is replaced twice in a row the stored value of the other end is
// halved. The loop ends when the estimate no longer lies strictly inside the bracket, or after
// geocalc_falsi_max_steps steps; the estimate is then clamped to the bracket.
template <class F>
double geocalc_illinois(F&& f, double lo, double hi, double flo, double fhi) {
    int last = 0;  // 1: lo was replaced last, 2: hi
    double t = lo + (hi - lo) * flo / (flo - fhi);
    for (int step = 0; step < geocalc_falsi_max_steps && lo < t && t < hi; ++step) {
        const double ft = f(t);
        if ((ft > 0 && flo > 0) || (ft < 0 && flo < 0)) {
            lo = t;
            flo = ft;
            if (last == 1) fhi /= 2;
            last = 1;
        } else {
            hi = t;
            fhi = ft;
            if (last == 2) flo /= 2;
            last = 2;
        }
        t = lo + (hi - lo) * flo / (flo - fhi);
    }
    if (!(t >= lo)) return lo;  // also an estimate that is no number
    return t > hi ? hi : t;
}

// The circle element about the centre (direction 1; start and end not set).
[[nodiscard]] arc2 geocalc_circle(pt2 centre, double radius);
// 1 when the circle about p meets the segment: one of the two points where the segment's line
// crosses it lies on the segment (pt_on_segment), or an end of the segment lies inside it.
[[nodiscard]] int geocalc_circle_touches_segment(pt2 p, double radius, const seg2& s);
[[nodiscard]] double geocalc_arc_length(const arc2& arc);
// 1 with the point where the segment's line meets the plane; 0 when the segment runs exactly
// parallel to it.
int geocalc_line_plane(double a, double b, double c, double d, const seg3& s, vec3* out);
int geocalc_tri_sort_z(const tri3& t, tri3* out);
// 1 with the unit normal of (V1 - V0) x (V2 - V0) and d = -(n . V0); 0 when the cross product
// is shorter than geocalc_plane_min (the raw product and its d are then written).
int geocalc_tri_plane(const tri3& t, double* a, double* b, double* c, double* d);
[[nodiscard]] int geocalc_plane_side(const vec3& p, double a, double b, double c, double d);
// direction_angle of u and v about the centre; always 0.
int geocalc_angle_3pts(pt2 u, pt2 centre, pt2 v, int direction, double* angle);
[[nodiscard]] double geocalc_pt3_dist(const vec3& p, const vec3& q);
[[nodiscard]] double geocalc_pt3_line_dist(const vec3& p, const seg3& s);
// 1 when the foot's parameter lies in [0, 1], else 0; the foot is written in both cases.
int geocalc_seg3_foot(const vec3& p, const seg3& s, vec3* out);
// The projection onto the triangle's plane is always written; 1 when it lies in the closed
// triangle.
int geocalc_tri_project(const vec3& p, const tri3& t, vec3* out);
// The triangle's corners and q, a point on its plane with normal (a, b, c), in the two
// coordinates left when the normal's largest component is dropped (x first, then y, on ties):
// where geocalc_tri_project decides whether q lies inside.
inline void geocalc_tri_flatten(const tri3& t, const vec3& q, double a, double b, double c, pt2 v[3], pt2* q2) {
    const double ax = std::fabs(a), ay = std::fabs(b), az = std::fabs(c);
    if (ax >= ay && ax >= az) {
        for (int i = 0; i < 3; ++i) v[i] = pt2{t.v[i].y, t.v[i].z};
        *q2 = pt2{q.y, q.z};
    } else if (ay > ax && ay >= az) {
        for (int i = 0; i < 3; ++i) v[i] = pt2{t.v[i].x, t.v[i].z};
        *q2 = pt2{q.x, q.z};
    } else {
        for (int i = 0; i < 3; ++i) v[i] = pt2{t.v[i].x, t.v[i].y};
        *q2 = pt2{q.x, q.y};
    }
}
// The foot of p on the triangle's plane moved toward p by the offset, along its level line at
// p's height, projected into the triangle: 1 or 0 from geocalc_tri_project; 0 when p lies on
// the plane or the plane is horizontal (it has no level line); -11 for a degenerate triangle.
int geocalc_tri_offset_plane_foot(const vec3& p, double half_width, double offset, const tri3& t,
                                  vec3* out);
// 0 none, 1 one line (the axis in plan), 2 two lines, 3 an ellipse.
int geocalc_cylinder_level_section(const seg3& axis, double r, double h, seg2* line1, seg2* line2,
                                   ellipse2* ellipse);
// 1 with the foot of the normal from p on the ellipse; 0 for a point at the centre (nothing
// written) or an ellipse whose semi-axes are both zero (the centre written).
int geocalc_ellipse_nearest(pt2 p, const ellipse2& e, pt2* out);
// For an ellipse centred at the origin with angle 0: 1 with the osculating circle at the
// nearest point to p, its radius enlarged by the offset (direction 1, start and end not
// written); -12 with centre (0, 0) and radius offset when there is no nearest point.
int geocalc_ellipse_osculating_arc(const ellipse2& e, double offset, pt2 p, arc2* out);

}  // namespace tarnwick
