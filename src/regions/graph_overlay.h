// Edge selection of the operand overlay, as far as the arrangement needs it so far: the point
// containment parity of an edge's sample over an x-interval index, and the removal of duplicate
// edges joining the same two vertices.
#pragma once

#include "regions/polygon_store.h"

namespace tarnwick {

// Parity of the index edges lying above the edge's sample point: 1 odd, 0 even; -1 when the
// edge gives no sample abscissa, -2 on failure.
[[nodiscard]] int index_contains_sample(const x_interval_index* index, const graph_edge* e);
// Of every set of edges joining the same two vertices (either direction), only the first in the
// vertex's list (incidence list or rotation) stays; the others are removed (vertices kept). With
// the switch, vertices left without edges are removed afterwards. 0, or 1 on failure.
[[nodiscard]] int graph_drop_duplicate_edges(polygon_graph* graph, int remove_isolated);

}  // namespace tarnwick
