// Ring resolution and rebuild: the three finishing paths that turn a graph into clean traced
// rings after the arrangement sweep, one per operation family, and the ring tracing they share.
// The rebuild of a snapped ring removes loop edges and cancelling pairs and traces outermost
// rings first; the resolution of a self-crossing ring keeps what the face fill decides; the
// boolean path keeps the edges that the operand classification says bound the union, drops all
// vertical edges and rebuilds them from vertex parity. Every path checks that all degrees are
// even before it traces.
#pragma once

#include <cstdint>

#include "regions/graph_faces.h"
#include "regions/polygon_store.h"

namespace tarnwick {

// Temporary edge marks of the tracing: taken by a traced chain, and kept for a chain that must
// be traced again from its busiest vertex.
inline constexpr std::uint32_t trace_visited = edge_mark_high;
inline constexpr std::uint32_t trace_retrace = edge_mark_low;

// Each path gives the number of rings traced, or -1.
[[nodiscard]] int graph_rebuild_snapped(polygon_graph* graph, int mode);
[[nodiscard]] int graph_resolve_ring(polygon_graph* graph, int mode, double tolerance,
                                     face_decide_fn decide);
// The part of graph_resolve_ring after the sweep.
[[nodiscard]] int graph_resolve_finish(polygon_graph* graph, double tolerance,
                                       face_decide_fn decide);
// The sweep with the index switch (0 or 1) and the clip box (or null), then the classification
// of the n operand graphs of the chain (their boxes are read).
[[nodiscard]] int graph_boolean_sweep(polygon_graph* graph, int mode, int index,
                                      const double* clip_box, int n, polygon_graph* operands);
// The part of graph_boolean_sweep after the sweep; leaves every edge with operand 0.
[[nodiscard]] int graph_boolean_finish(polygon_graph* graph, int n, polygon_graph* operands);

// Removes loop edges and cancels coincident pairs of one operand (the switch frees vertices
// left bare); 1 when either fails, else 0.
[[nodiscard]] int graph_check_loops_and_pairs(polygon_graph* graph, int switch_value);
// Traces rings starting each time at an edge with no other edge above its sample, so that outer
// rings come before the rings inside them. The number of rings, or -1.
[[nodiscard]] int graph_trace_rings_outer_first(polygon_graph* graph);
// Traces rings from the first remaining edge; a chain that passes a vertex more than once is
// traced again from that vertex until every ring passes each vertex once. The number of rings,
// or -1.
[[nodiscard]] int graph_trace_rings(polygon_graph* graph);
// Counts the edge ends of the chain at every vertex (in the vertices' degree fields) and gives
// back +- the highest count: positive with the first edge ending at such a vertex, negative
// with an edge starting at a vertex with a strictly higher count. 0 for an empty chain.
[[nodiscard]] int chain_busiest_vertex(graph_edge* chain, graph_edge** edge);

}  // namespace tarnwick
