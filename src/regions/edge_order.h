// Orders of edges: the counter-clockwise order of edges around a shared vertex, and the sort of
// an array of edges by it.
#pragma once

#include "regions/polygon_store.h"

namespace tarnwick {

// Counter-clockwise order around the shared vertex, starting at the direction of positive x:
// -1 a before b, 1 after, 0 same direction, 2 no shared vertex, -2 undecided.
[[nodiscard]] int edge_angle_compare(const graph_edge* a, const graph_edge* b);
// Sorts the edges by edge_angle_compare; ties put an edge of the second operand bit before one
// of the first, then the lower operand id first. 0, or 1 when a comparison is undecided.
[[nodiscard]] int edge_array_sort_angular(graph_edge** edges, int count);

}  // namespace tarnwick
