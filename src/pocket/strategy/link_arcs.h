// Smooth links between passes: two tangent arcs of a common radius, joined by a tangent line
// where needed, that leave the start point along its direction and reach the end point along
// its direction. The radius is halved until the link clears the input contours; below 0.01 the
// link is a straight line.
#pragma once

#include "pocket/kernel/elem.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

inline constexpr double link_radius_min = 0.01;


// 1 to 3 link elements into out (room for 3), tag 0.
int link_arc_build(pt2 start, pt2 start_dir, pt2 end, pt2 end_dir, double radius, pocket_element* out);
// One link at the radius: 1, 2 or 3 elements, or -1 when no arc radius exists.
int link_arcs(pt2 start, pt2 start_dir, pt2 end, pt2 end_dir, double radius, pocket_element* out);
[[nodiscard]] int link_arc_blocked(const pocket_element* arc, pt2 start, pt2 end);
[[nodiscard]] int link_line_blocked(const pocket_element* line);
int link_short_arcs_to_lines(pocket_element* e, int count);
[[nodiscard]] pocket_element arc_init_full(pt2 normal, pt2 point, double radius, int dir);
int circle_tangent_dir(pt2 point, const pocket_element* arc, pt2* out);
int link_arc_radius(pt2 end_normal, pt2 end, pt2 start_normal, double* out, pt2 start);
int solve_quadratic_tol(double a, double b, double c, double* roots);
int elem_tangent_at_point(const pocket_element* contour, int count, const contour_pos* position,
                          int arriving, pt2* out);

}  // namespace tarnwick
