// Nearest points between pocket elements and contours, and the forward link search that finds
// where the current ring comes within the link distance of another ring. Near-ties within
// ring_near_tie prefer the later element along the contour.
#pragma once

#include "geom/types.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"

namespace tarnwick {

inline constexpr double ring_near_tie = 0.049;
// Once a leave element has qualified, at most this many further elements are examined.
inline constexpr int ring_search_lookahead = 20;
inline constexpr double ring_search_better = 0.9;

// The near-equal candidates of elem_contour_nearest, recorded while a traversal holds the store.
inline constexpr int ring_candidates_max = 4000;
struct ring_candidate_store {
    pt2* points = nullptr;             // point on the element
    contour_pos* positions = nullptr;  // position on the contour
    double* dists = nullptr;
    int count = 0;
};

double line_line_nearest(const pocket_element* l1, const pocket_element* l2, pt2* p1, pt2* p2);
double line_arc_nearest(const pocket_element* line, const pocket_element* arc, pt2* pl, pt2* pa);
double arc_arc_nearest(const pocket_element* a1, const pocket_element* a2, pt2* p1, pt2* p2);
double elem_elem_nearest(const pocket_element* e1, const pocket_element* e2, pt2* p1, pt2* p2);
double elem_contour_nearest(const pocket_element* e, const pocket_element* c, int m, pt2* pe,
                            contour_pos* pos);
// Smallest elem_contour_nearest over the elements of c1 (the first on equal values) with its
// points on c1 and c2; 0 for an empty c1.
double contour_contour_nearest(const pocket_element* c1, int n1, const pocket_element* c2, int n2,
                               pt2* p1, pt2* p2);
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
// Link from the entry e on ring c to the outer ring (tree node) outer: the elements of c made
// from that ring, walked backward from e's end; a link whose segment crosses c is retried with
// 0.9 x, 0.8 x, ... 0.1 x. 1 found, 0 not found.
int link_search_outer(const pocket_element* c, int n, const pocket_element* c2, int m, int outer,
                      const elem_visit* e, const contour_pos* from, double x,
                      contour_pos* leave, contour_pos* entry);
int link_search_outer_core(const pocket_element* c, int n, const pocket_element* c2, int m,
                           int outer, const elem_visit* e, const contour_pos* from, double x,
                           contour_pos* leave, contour_pos* entry);
// 1 unless the circle of radius r around p cuts into a contour of the layer.
[[nodiscard]] int point_clear_of_layer(double r, pt2 p, const char* layer);
// 1 when the segment a b, shortened by a tenth at both ends, does not cross the contour.
[[nodiscard]] int segment_clear_of_contour(pt2 a, pt2 b, const pocket_element* c, int n);

}  // namespace tarnwick
