// The ways geometry enters and leaves the region library: a polygon built from a caller's
// points, a deep copy of a polygon with its graph, and a polygon's rings read back as arrays of
// pointers to the vertices' (x, y) coordinates.
#pragma once

#include "regions/polygon_store.h"

namespace tarnwick {

// A kind-1 polygon over one closed ring through the points in array order, turned
// counter-clockwise when its signed area is negative. Each pointer designates a point whose
// first two doubles are x and y; the points are copied. 0 points give a node marked empty;
// 1 or 2 points, a missing array or point, a coordinate beyond region_coordinate_limit (or not
// finite), or a failure give null.
[[nodiscard]] polygon_node* polygon_from_points(const double* const* points, int count);
// Whether every vertex of the polygon's graphs lies within region_coordinate_limit; true for
// null.
[[nodiscard]] bool polygon_in_range(const polygon_node* node);
// Reverses the graph's one ring when its signed area is negative; 0, or -1 on failure.
[[nodiscard]] int ring_orient_ccw(polygon_graph* graph);
// A deep copy, or null (error 1 on failure, 0 for a null node). The source is unchanged.
[[nodiscard]] polygon_node* polygon_copy(polygon_node* node, int* error);

// Ring j (0 the outer ring, 1, 2, ... the holes in hole-list order) of polygon i (the child of a
// set, 0 otherwise) as a new array of n pointers to vertex coordinates, the last equal to the
// first; the caller releases the array with sys_free, the coordinates belong to the polygon.
// n (>= 3), 0 when the ring does not exist, -1 for bad input or a broken ring.
[[nodiscard]] int polygon_contour_points(const polygon_node* node, int i, int j,
                                         const double*** out);
[[nodiscard]] int ring_points(const polygon_node* node, const double*** out);
[[nodiscard]] int set_contour_points(const polygon_node* node, int i, int j, const double*** out);

}  // namespace tarnwick
