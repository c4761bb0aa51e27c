// Intersections of whole pocket contours and the hit tests of tool circles and link lines:
// every crossing of two contours once, in order along the first, without the points where the
// contours only touch.
#pragma once

#include "geom/isect_rec.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

// A crossing of contour A with contour B: x, y; t the position on A's element (param); first
// and second the 1-based elements of A and B (elem_a, elem_b); state 1 when contour_intersect
// made it.
using pocket_crossing = isect_rec;

inline constexpr int crossing_buffer_max = 5000;

// Writes at most capacity records to out; the number written, or -1 when the overlap table
// cannot be allocated or more crossings exist than capacity holds.
int contour_intersect(const pocket_element* a, int na, const pocket_element* b, int nb,
                      pocket_crossing* out, int capacity);
[[nodiscard]] int isect_is_crossing(const pocket_element* a, int na, const pocket_element* b,
                                    int nb, const pocket_crossing* rec);
[[nodiscard]] int circle_cuts_contour(const pocket_element* circle, const pocket_element* e, int n);
[[nodiscard]] int line_hits_contour(const pocket_element* line, const pocket_element* e, int n);
[[nodiscard]] int isect_find_same_point(const pocket_crossing* recs, int count, int n, int which);
[[nodiscard]] int isect_same_point(const pocket_crossing* a, const pocket_crossing* b);
[[nodiscard]] int other_side(int a);
// Position of p on element e as a crossing parameter.
[[nodiscard]] double crossing_param(const pocket_element* e, pt2 p);

}  // namespace tarnwick
