// Region assembly: measuring and removing the rings of an arranged graph. So far the signed ring
// area that construction from points orients by, and the removal of a whole ring.
#pragma once

#include "regions/polygon_store.h"

namespace tarnwick {

// Shoelace area of the ring from head (positive counter-clockwise, x right, y up), summed
// relative to the head's from vertex; 0.0 for a ring of one edge. error 1 for a missing head.
[[nodiscard]] double ring_signed_area(const graph_edge* head, int* error);
// Removes every edge of the ring from head (freeing vertices left without edges when asked) and
// clears the graph's box mark; 0, or 1 when head is no ring head or a removal fails.
[[nodiscard]] int graph_ring_remove(polygon_graph* graph, graph_edge* head, int free_vertices);

}  // namespace tarnwick
