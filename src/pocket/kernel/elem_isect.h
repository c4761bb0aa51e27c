// Intersections of pocket elements: infinite lines and full circles, restricted to the
// elements' extents, with tangency and overlap codes and a fixed order of the delivered points.
// Contour intersections, hit tests, distances and the offsets are built on these.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

// Result codes beyond the point counts 2, 1, 0.
inline constexpr int isect_overlap_or_touch = -1;  // line/line overlap; line/arc, arc/arc touch
inline constexpr int isect_arc_overlap = -2;       // same circle, one overlapping stretch
inline constexpr int isect_arc_touch_overlap = -3; // same circle, touch at an end and overlap
inline constexpr int isect_arc_overlap_both = -4;  // same circle, overlap at both ends

// Tolerance for a contact found as two points close to an arc's end.
inline constexpr double arc_contact_end_tol = 0.05;

int line_line_intersection(const pocket_element* l1, const pocket_element* l2, pt2* out);
int circle_circle_intersection(const pocket_element* a1, const pocket_element* a2, pt2* p1, pt2* p2);
int line_circle_intersection(const pocket_element* line, const pocket_element* arc, pt2* p1,
                             pt2* p2);
int elem_intersect_line_line(const pocket_element* l1, const pocket_element* l2, pt2* out);
// out holds two points.
int elem_intersect_line_arc(const pocket_element* line, const pocket_element* arc, pt2* out);
int elem_intersect_arc_arc(const pocket_element* a1, const pocket_element* a2, pt2* out);
int arc_circle_intersection(const pocket_element* arc, const pocket_element* circle, pt2* out);
int line_circle_count(const pocket_element* line, const pocket_element* circle, pt2* out);

}  // namespace tarnwick
