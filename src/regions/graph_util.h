// Graph utilities shared by the engine: vertex order and merging, bounding boxes and the
// half-size of an enclosing square, graph copies (plain and forwarding), and the winged-record
// walks around a vertex. All coordinates are 2D.
#pragma once

#include <cstdint>
#include <vector>

#include "regions/polygon_store.h"

namespace tarnwick {

// A new vertex of dimension 2 at the point; the vertex function of cutting.
[[nodiscard]] graph_vertex* vertex_from_point(const double* point);
// Re-ends every edge of v's incidence list at w and moves v's counts and list to w; 0, or 1
// when an edge of the list does not end at v.
[[nodiscard]] int vertex_merge_into(graph_vertex* w, graph_vertex* v);
// -1, 0 or 1 by x, then y.
[[nodiscard]] int vertex_compare_xy(const graph_vertex* a, const graph_vertex* b);
// Sorts the chain by (x, y); with box_refs, references to the smallest x, smallest y, largest x
// and largest y. 0, or -1 when memory runs out (the chain is then unchanged).
[[nodiscard]] int vertex_chain_sort(graph_vertex** chain, const double* box_refs[4]);
// The first vertex after v whose x differs bit for bit from v's x.
[[nodiscard]] graph_vertex* vertex_next_x_group(graph_vertex* v);
// Sorts the vertex list once (graph_sorted); with box_switch, fills an invalid box. 0, 1 for a
// graph without vertices, -1 when sorting or the box fails.
[[nodiscard]] int graph_sort_vertices(polygon_graph* graph, int box_switch);

// Widens the valid box by the point.
void box_update(polygon_graph* graph, const double* point);
// Box over all vertices (graph_box_valid set, graph_box_stale cleared), 0; without vertices the
// box is released and 1 returned; -1 when the corners cannot be allocated.
[[nodiscard]] int graph_compute_box(polygon_graph* graph);
[[nodiscard]] double box_max_abs(const double box[4]);
[[nodiscard]] double bounds_max_abs(const double* minimum, const double* maximum, int n);
[[nodiscard]] double graph_box_max_abs(polygon_graph* graph, int* failure);
// ceil(graph_box_max_abs) + 1.
[[nodiscard]] double graph_square_half_size(polygon_graph* graph, int* failure);

// A copy with the same vertex and edge order, box and flags (without the arrangement and
// incidence marks); no incidence lists and no auxiliary records. Null when memory runs out.
[[nodiscard]] polygon_graph* graph_copy(polygon_graph* graph);
// As graph_copy, but every source vertex's incidence word and every source edge's auxiliary
// word is left pointing at its copy; their former contents go to the arrays (in list order)
// when they are given. On failure the source is unchanged and null is returned.
[[nodiscard]] polygon_graph* graph_copy_forwarding(polygon_graph* graph,
                                                   std::vector<void*>* edge_words,
                                                   std::vector<void*>* vertex_words);
// Writes the words saved by graph_copy_forwarding back, in list order.
void graph_copy_restore(polygon_graph* graph, const std::vector<void*>& edge_words,
                        const std::vector<void*>& vertex_words);
// The copy of a source record while forwarding words are in place.
[[nodiscard]] inline graph_edge* edge_forwarded(const graph_edge* e) {
    return e == nullptr ? nullptr : static_cast<graph_edge*>(e->aux);
}

// Winged-record walks around a vertex.
[[nodiscard]] graph_edge* edge_next_around(const graph_edge* e, const graph_vertex* v);
void edge_set_next_around(graph_edge* e, const graph_vertex* v, graph_edge* next);
[[nodiscard]] graph_edge* edge_prev_around(graph_edge* e, const graph_vertex* v);
// Places the edge in the rotation of both its ends and puts it at the head of the edge list.
[[nodiscard]] int graph_edge_insert_placed(polygon_graph* graph, graph_edge* e);

}  // namespace tarnwick
