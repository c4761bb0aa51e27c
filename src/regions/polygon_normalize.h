// Normalisation, snapping and ring selection of native polygons. Normalisation and the rebuild
// after a snap split a polygon into one graph per ring, rebuild each ring on its own (an outer
// ring into the area it encloses, a hole ring into the complement of that area) and combine the
// parts again: the outer parts united, the holes intersected with them. The ring selection of
// the offset drops the rings that lie on one side of a reference polygon. Nodes are consumed;
// failures set error 1 and return null, while null with error 0 is the empty set.
//
// The graph argument names the graph holding the node's rings: null means the node's own; the
// children of a set are given the set's graph.
#pragma once

#include "regions/polygon_store.h"

namespace tarnwick {

[[nodiscard]] polygon_node* polygon_normalize(polygon_node* node, polygon_graph* graph,
                                              int* error);
// One ring graph (graph mark graph_outer_ring or graph_hole_ring) rebuilt into the area its ring
// encloses, complemented for a hole ring. The graph is consumed.
[[nodiscard]] polygon_node* graph_normalize_ring(polygon_graph* ring_graph, int* error);

// Snaps the vertices with the point tolerance and the collinear tolerance, then rebuilds the
// polygon when an edge collapsed.
[[nodiscard]] polygon_node* polygon_snap(polygon_node* node, double point_tolerance,
                                         double collinear_tolerance, int* error);
// The snap of every ring of the node: the number of collapsed edges, or -1.
[[nodiscard]] int polygon_snap_vertices(polygon_node* node, polygon_graph* graph,
                                        double point_tolerance, double collinear_tolerance);
[[nodiscard]] polygon_node* polygon_rebuild_snapped(polygon_node* node, polygon_graph* graph,
                                                    int* error);
[[nodiscard]] polygon_node* graph_rebuild_snapped_ring(polygon_graph* ring_graph, int* error);

// The node without the rings whose first vertex lies on side drop_class (1 inside, -1 outside)
// of the reference; null with error 0 when no ring is left.
[[nodiscard]] polygon_node* polygon_select_rings(polygon_node* node, polygon_graph* graph,
                                                 polygon_node* reference, int drop_class,
                                                 int* error);
// Side of the point relative to the reference polygon: 1 inside, -1 outside, 0 on its boundary,
// 2 on failure. The reference's graph is prepared for point location (and left so).
[[nodiscard]] int ring_side_class(polygon_node* reference, const double* point);

}  // namespace tarnwick
