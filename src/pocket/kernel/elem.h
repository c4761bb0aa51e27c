// Line and arc elements of the pocket kernel and their single-element geometry: end, middle
// and arc points, tangents and normals, sweeps and lengths, boxes, the tolerance predicates,
// distances from points to elements and contours, the extent tests and the order of points
// along an element, and the contour operations built directly on them (closure, reference
// positions, reversal). Every contour of the kernel is an array of these elements.
#pragma once

#include <cstdint>
#include <numbers>

#include "geom/types.h"

namespace tarnwick {

inline constexpr std::int32_t elem_type_line = 1;
inline constexpr std::int32_t elem_type_arc = 2;

// A line or arc element. Lines and arcs share the storage: a line's start (x1, y1) is held in
// cx, cy and its end (x2, y2) in sx, sy; read and write end points with elem_start/elem_end
// and elem_put_start/elem_put_end, which know the type.
struct pocket_element {
    std::int32_t type;  // 1 line, 2 arc, anything else: no element
    std::int32_t tag;   // >= 0 cutting element, -1 open edge, -2 connecting element
    double cx, cy;      // arc centre; line start
    double sx, sy;      // arc start; line end
    double ex, ey;      // arc end
    double r;           // arc radius
    std::int32_t dir;   // arc: +1 counter-clockwise, -1 clockwise
    std::int32_t reserved;
};
static_assert(sizeof(pocket_element) == 72);

// A position on a contour: element number (1-based; 0 the contour's start, -1 its end) and point.
struct contour_pos {
    std::int32_t elem;
    pt2 p;
};

inline constexpr double pocket_eq_tol = 1e-4;
inline constexpr double pocket_tangent_min = 1e-7;
inline constexpr double pocket_closed_tol = 0.01;
inline constexpr double pocket_near_tie = 0.049;
inline constexpr double pocket_coarse_tol = 0.005;
inline constexpr double pocket_coarse_greater = 0.001;
inline constexpr double pocket_short_chord = 0.01;
inline constexpr double pocket_arc_extent_min_r = 0.001;
inline constexpr double pocket_pi = std::numbers::pi;
inline constexpr double pocket_two_pi = 2.0 * pocket_pi;

pocket_element elem_make_line(double x1, double y1, double x2, double y2, std::int32_t tag = 0);
pocket_element elem_make_arc(double cx, double cy, double sx, double sy, double ex, double ey,
                             double r, std::int32_t dir, std::int32_t tag = 0);
// Start and end point; (0, 0) for another type.
[[nodiscard]] pt2 elem_start(const pocket_element& e);
[[nodiscard]] pt2 elem_end(const pocket_element& e);
void elem_put_start(pocket_element& e, pt2 p);
void elem_put_end(pocket_element& e, pt2 p);
[[nodiscard]] bool elem_is_line(const pocket_element& e);
[[nodiscard]] bool elem_is_arc(const pocket_element& e);

// which 1 start, 2 end, 3 middle; 1, or 0 for another which or type.
int elem_get_point(const pocket_element* e, pt2* out, int which);
// which 1 sets the start, any other the end; an arc's radius follows the new point. 1, or 0.
int elem_set_point(pocket_element* e, pt2 p, int which);
// Unit tangent at the start (which 1) or end; 0 when shorter than 1e-7.
int elem_tangent(const pocket_element* e, pt2* out, int which);
// Unit normal on the left (side +1) or right (-1) of the direction of travel.
int elem_normal(const pocket_element* e, pt2* out, int which, int side);
[[nodiscard]] double vec2_cross(pt2 a, pt2 b);
[[nodiscard]] double vec_angle_2pi(double y, double x);
[[nodiscard]] double turn_angle(pt2 p0, pt2 p1, pt2 p2);
[[nodiscard]] double arc_sweep(const pocket_element* e);
void arc_point_at(const pocket_element* arc, double t, pt2* out);
void arc_point_tenth(const pocket_element* arc, pt2 a, pt2 b, pt2* out);

[[nodiscard]] double elem_length(const pocket_element* e);
[[nodiscard]] double contour_length(const pocket_element* e, int n);
double elem_length_to_point(const pocket_element* e, pt2 p, double* rest);
void elem_bbox(const pocket_element* e, pt2* mn, pt2* mx);
void contour_bbox(const pocket_element* e, int n, pt2* mn, pt2* mx);
void bbox_add_point(pt2 p, pt2* mn, pt2* mx);
int arc_fit_centre(pocket_element* arc);
[[nodiscard]] int arc_move_end_flips(const pocket_element* arc, pt2 p, int which);

[[nodiscard]] int approx_eq_coarse(double a, double b);
[[nodiscard]] int tol_greater(double a, double b);
[[nodiscard]] int tol_greater_coarse(double a, double b);
[[nodiscard]] int tol_not_less(double a, double b);
[[nodiscard]] int pt2_equal(pt2 p, pt2 q);
[[nodiscard]] int elem_is_degenerate(const pocket_element* e);
[[nodiscard]] int contour_is_closed(const pocket_element* e, int n);
[[nodiscard]] int elems_chained(const pocket_element* a, const pocket_element* b,
                                const pocket_element* e);

[[nodiscard]] double pt2_dist(pt2 p, pt2 q);
int line_foot_point(const pocket_element* line, pt2 p, double* x, double* y);
[[nodiscard]] double pt_line_dist(pt2 p, const pocket_element* line);
double pt_elem_dist(pt2 p, const pocket_element* e, pt2* nearest);
[[nodiscard]] double pt_contour_min_dist(pt2 p, const pocket_element* e, int n);
double pt_contour_nearest(pt2 p, const pocket_element* e, int n, pt2* out, int* index);
double contour_nearest_elem(const pocket_element* e, int n, pt2 p, pt2* out, int* index);
[[nodiscard]] int pt_in_line_extent(pt2 p, const pocket_element* line);
[[nodiscard]] int pt_in_arc_extent(pt2 p, const pocket_element* arc);
[[nodiscard]] int pt_in_angle_range(pt2 p, const pocket_element* arc, double a, double b);
[[nodiscard]] int pt_on_elem(pt2 p, const pocket_element* e);
[[nodiscard]] int pt_on_elem_exact(pt2 p, const pocket_element* e);
[[nodiscard]] int elem_point_after(const pocket_element* e, pt2 p1, pt2 p2);
[[nodiscard]] int elem_point_order(const pocket_element* e, pt2 p1, pt2 p2);

int contour_ref_point(const contour_pos* pos, const pocket_element* e, int n, contour_pos* out);
int contour_next_near_elem(const pocket_element* e, int n, const contour_pos* from, pt2 p,
                           double dist, contour_pos* out);
[[nodiscard]] int min_index_tol(const double* values, int n);
void contour_reverse(pocket_element* e, int n);

}  // namespace tarnwick
