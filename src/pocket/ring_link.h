// Nearest points between pocket elements and contours, and the forward link search that finds
// where the current ring comes within the link distance of another ring. Near-ties within
// ring_near_tie prefer the later element along the contour.
#pragma once

#include "geom/types.h"
#include "pocket/elem.h"

namespace tarnwick {

inline constexpr double ring_near_tie = 0.049;
// Once a leave element has qualified, at most this many further elements are examined.
inline constexpr int ring_search_lookahead = 20;
inline constexpr double ring_search_better = 0.9;

double line_line_nearest(const pocket_element* l1, const pocket_element* l2, pt2* p1, pt2* p2);
double line_arc_nearest(const pocket_element* line, const pocket_element* arc, pt2* pl, pt2* pa);
double arc_arc_nearest(const pocket_element* a1, const pocket_element* a2, pt2* p1, pt2* p2);
double elem_elem_nearest(const pocket_element* e1, const pocket_element* e2, pt2* p1, pt2* p2);
double elem_contour_nearest(const pocket_element* e, const pocket_element* c, int m, pt2* pe,
                            contour_pos* pos);
// 1 with the leave position on c and the entry position on c2, 0 when nothing is within x
// (or, with error 3021, when the target position is already set).
int link_search_forward(const pocket_element* c, int n, const pocket_element* c2, int m,
                        const contour_pos* from, const contour_pos* target, double x,
                        contour_pos* leave, contour_pos* entry);

// As the forward search, but every element within x replaces the leave element until the ring
// stops approaching c2; -1 as soon as the travel along c from the from point exceeds *bound,
// which on success becomes the travel to the leave point.
int link_search_shortest(const pocket_element* c, int n, const pocket_element* c2, int m,
                         const contour_pos* from, const contour_pos* target, double x,
                         contour_pos* leave, contour_pos* entry, double* bound);
// 1 when the segment a b, shortened by a tenth at both ends, does not cross the contour.
[[nodiscard]] int segment_clear_of_contour(pt2 a, pt2 b, const pocket_element* c, int n);

}  // namespace tarnwick
