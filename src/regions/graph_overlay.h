// The operand overlay of the boolean operations, which are all carried out as a union: the
// operand graphs are numbered, merged into one graph, arranged by the sweep and classified, so
// that only the edges bounding the union stay (the classification itself is the boolean finish
// of graph_resolve.h). Operands whose boundaries cannot meet are merged without a sweep after one
// point test. Also here: the balanced union of many graphs, and the edge selection the
// classification rests on (edges inside another operand, coincident edges of different operands,
// cancelling pairs of one operand, duplicates) with the point-in-edges parities behind it.
#pragma once

#include <cstdint>

#include "regions/polygon_store.h"
#include "regions/x_index.h"

namespace tarnwick {

// Status of graph_overlay and graph_union_balanced.
inline constexpr int overlay_done = 0;
inline constexpr int overlay_merged = -1;  // merged without overlay
inline constexpr int overlay_failed = -2;

// Status of overlay_disjoint_test.
inline constexpr int disjoint_may_meet = 0;
inline constexpr int disjoint_contained = 1;
inline constexpr int disjoint_apart = 2;
inline constexpr int disjoint_failed = -1;

// One graph holding the union's boundary edges with its rings traced, or null. The chain is
// consumed. status overlay_done after an overlay (or when one of two operands was dropped as
// contained in the other), overlay_merged when the graphs were merged without overlay (a single
// graph, or operands whose boundaries cannot meet; the rings keep their marks), overlay_failed
// on failure (every graph destroyed, null).
[[nodiscard]] polygon_graph* graph_overlay(polygon_graph* chain, int* status);
// For exactly two graphs whose boxes overlap in `box` (minimum x, minimum y, maximum x,
// maximum y): the chain to go on with. status disjoint_may_meet (chain unchanged),
// disjoint_contained (the outer graph alone, the inner destroyed), disjoint_apart (neither
// contains the other), disjoint_failed.
[[nodiscard]] polygon_graph* overlay_disjoint_test(const double box[4], polygon_graph* chain,
                                                   int* status);
// Brings the graph into the state in which point tests run, without cutting edges; 0, or 1.
[[nodiscard]] int graph_locate_ready(polygon_graph* graph, int mode);
// The union of all graphs of the chain by pairwise overlays in a balanced tree: the chain is cut
// after its first n - n/2 graphs and each half united first. n negative: the chain's length.
// A chain of one graph comes back unchanged with status overlay_merged.
[[nodiscard]] polygon_graph* graph_union_balanced(polygon_graph* chain, int n, int* status);

// The number of edges of the chain (the edge itself excluded) that span the edge's sample
// abscissa and lie above its sample point; -1 when the edge gives no sample abscissa, -2 on
// failure.
[[nodiscard]] int edges_above_count(const graph_edge* chain, const graph_edge* e);
// Parity of edges_above_count: 1 odd (the sample lies inside the region the chain bounds), 0
// even; -1, -2 as above.
[[nodiscard]] int edges_contain_sample(const graph_edge* chain, const graph_edge* e);
// The same parity, counting only the edges that the index lists for the sample abscissa.
[[nodiscard]] int index_contains_sample(const x_interval_index* index, const graph_edge* e);

// Marks every edge of an operand that lies inside another operand, with every edge reached from
// it through vertices of degree 2 (edges carrying mark, skip or the vertical class are not
// tested, nor edges with a twin in the containing operand). 0, or 1 on failure.
[[nodiscard]] int operands_mark_inside(operand_entry* entries, int count, std::uint32_t mark,
                                       std::uint32_t skip);
// 1 when another edge of operand `operand` joins the same two vertices, else 0.
[[nodiscard]] int edge_has_twin(const graph_edge* e, std::int32_t operand);
// Marks the edge and every edge reached from it through vertices of degree 2; 0, or 1 when a
// rotation is broken.
[[nodiscard]] int edge_chain_mark(graph_edge* e, std::uint32_t mark);
// The edges at the vertex that join the same two vertices as their neighbour in the rotation,
// each once, as cells; null when there is none. status 1 (and null) for a broken rotation or
// when memory runs out.
[[nodiscard]] graph_cell* vertex_parallel_edges(graph_vertex* v, int* status);
// parallel_edges_mark over every vertex's parallel edges; 0, or 1 on failure.
[[nodiscard]] int graph_mark_parallel_edges(polygon_graph* graph, std::uint32_t mark,
                                            operand_entry* entries);
// Tags each cell with the side its edge's operand lies on (1 above, 0 below), then marks
// coincident edges of different operands: one of a pair with their operands on the same side,
// both of a pair with their operands on opposite sides. 0, or 1 on failure.
[[nodiscard]] int parallel_edges_mark(operand_entry* entries, std::uint32_t mark, graph_cell* list);

// Of every set of edges joining the same two vertices (either direction), only the first in the
// vertex's list (incidence list or rotation) stays; the others are removed (vertices kept). With
// the switch, vertices left without edges are removed afterwards. 0, or 1 on failure.
[[nodiscard]] int graph_drop_duplicate_edges(polygon_graph* graph, int remove_isolated);
// Removes pairs of edges of one operand joining the same two vertices: first the pairs running
// in opposite directions, then those running the same way; each edge in at most one pair. With
// the switch, vertices left without edges are removed afterwards. 0, or 1 on failure.
[[nodiscard]] int graph_cancel_pairs(polygon_graph* graph, int remove_isolated);

}  // namespace tarnwick
