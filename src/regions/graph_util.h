// Graph utilities shared by the engine: vertex order and duplicate merging, bounding boxes, the
// enclosing square, graph copies (plain and forwarding), graphs from point arrays, ring points of
// a polygon with holes, and the winged-record operations (walks around a vertex, detaching,
// removing and reversing edges, ring re-chaining). All coordinates are 2D.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "regions/polygon_store.h"

namespace tarnwick {

// A new vertex of dimension 2 at the point; the vertex function of cutting.
[[nodiscard]] graph_vertex* vertex_from_point(const double* point);
// Re-ends every edge of v's incidence list at w and moves v's counts and list to w; 0, or 1
// when an edge of the list does not end at v.
[[nodiscard]] int vertex_merge_into(graph_vertex* w, graph_vertex* v);
// Walks the sorted chain; zero coordinates become +0.0, and every vertex bit-identical to its
// predecessor is merged into it and released. 0, or 1 on failure.
[[nodiscard]] int graph_merge_duplicate_vertices(graph_vertex* first);
// -1, 0 or 1 by x, then y, for two points and for two vertices.
[[nodiscard]] inline int point_compare_xy(const double* p, const double* q) {
    if (p[0] < q[0]) return -1;
    if (p[0] > q[0]) return 1;
    if (p[1] < q[1]) return -1;
    if (p[1] > q[1]) return 1;
    return 0;
}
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
// The box (minimum x, minimum y, maximum x, maximum y) of the ends of the chain's edges that carry
// any bit of `mark` (every edge for 0); a box holding no point when there is none. The number of
// edges in the box.
std::size_t edge_chain_box(const graph_edge* chain, std::uint32_t mark, double box[4]);
// Widens the box (x0, y0, x1, y1) by the ends of e. Plain comparisons: coordinates are finite,
// and they are cheaper than fmin and fmax.
inline void edge_box_widen(const graph_edge* e, double box[4]) {
    for (const graph_vertex* v : {e->from, e->to}) {
        const double x = v->coords[0];
        const double y = v->coords[1];
        if (x < box[0]) box[0] = x;
        if (y < box[1]) box[1] = y;
        if (x > box[2]) box[2] = x;
        if (y > box[3]) box[3] = y;
    }
}

[[nodiscard]] double bounds_max_abs(const double* minimum, const double* maximum, int n);
[[nodiscard]] double graph_box_max_abs(polygon_graph* graph, int* failure);
// ceil(graph_box_max_abs) + 1.
[[nodiscard]] double graph_square_half_size(polygon_graph* graph, int* failure);
// Rectangles are (minimum x, minimum y, maximum x, maximum y). The closed overlap of the two
// graphs' boxes (computed when missing): 1 overlapping, 0 disjoint or a graph without vertices,
// -1 when a box cannot be computed.
[[nodiscard]] int graph_pair_overlap_box(polygon_graph* a, polygon_graph* b, double rect[4]);
// The union of the valid boxes; 0, or 1 when neither graph has one.
[[nodiscard]] int graph_pair_joint_box(const polygon_graph* a, const polygon_graph* b,
                                       double rect[4]);
// 1 when some edge of the chain meets the rectangle, else 0.
[[nodiscard]] int chain_meets_box(const graph_edge* chain, const double rect[4]);

// Adds the enclosing square of half-size h, one counter-clockwise ring in front of the edge list
// (a new graph when none is given); in winged mode its edges name face1 on their left and face2
// on their right. The graph, or null when memory runs out (a given graph is then unchanged).
[[nodiscard]] polygon_graph* graph_add_square(polygon_graph* graph, double h, graph_vertex* face1,
                                              graph_vertex* face2);
// Removes the first ring headed by a square edge, freeing its vertices, and recomputes a box the
// graph had; 0, or -1 when there is none or the removal fails.
[[nodiscard]] int graph_remove_square_ring(polygon_graph* graph);
// Removes every square edge the same way; 0, or -1.
[[nodiscard]] int graph_remove_square_edges(polygon_graph* graph);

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

// A graph over new vertices at the points, closed into one ring; null for no points, a missing
// point or when memory runs out.
[[nodiscard]] polygon_graph* graph_from_point_array(const double* const* points, int count);
// The ring from head as a new array of n + 1 references to vertex coordinates (the head's from
// vertex, then every edge's to vertex; the caller frees it with sys_free): n + 1, or -1 for a
// ring of fewer than 2 edges, a broken ring or without memory.
[[nodiscard]] int ring_point_refs(const graph_edge* head, const double*** out);
// Ring j of a kind-2 polygon (0 the outer ring, j >= 1 the j-th hole) read by ring_point_refs;
// 0 when the ring does not exist, -1 for a negative j.
[[nodiscard]] int holed_ring_points(const polygon_node* node, int j, const double*** out);
// Releases the hole cells, then the node with its graph; 0.
int polygon_holes_node_free(polygon_node* node);

// Winged-record walks around a vertex.
[[nodiscard]] graph_edge* edge_next_around(const graph_edge* e, const graph_vertex* v);
void edge_set_next_around(graph_edge* e, const graph_vertex* v, graph_edge* next);
[[nodiscard]] graph_edge* edge_prev_around(graph_edge* e, const graph_vertex* v);
// Places the edge in the rotation of both its ends and puts it at the head of the edge list.
[[nodiscard]] int graph_edge_insert_placed(polygon_graph* graph, graph_edge* e);
// Takes the edge out of the vertex's rotation (with a winged record) and lowers the counts;
// 0, or 1 when the vertex is no end or the rotation is broken.
[[nodiscard]] int vertex_detach_edge(graph_vertex* v, graph_edge* e);
// Detaches the edge from its ends (incidence lists or rotation), optionally freeing vertices left
// without edges, lowers its faces' counts in winged mode, unlinks and releases it; 0, or 1.
[[nodiscard]] int graph_edge_remove(polygon_graph* graph, graph_edge* e, int free_vertices);
// Removes every edge from a vertex to itself; 1 at the first failure.
[[nodiscard]] int graph_remove_loops(polygon_graph* graph, int free_vertices);
// Reverses the edge and swaps its winged record's two rotation links; 0, or 1.
[[nodiscard]] int edge_reverse_winged(graph_edge* e);
[[nodiscard]] int edge_chain_reverse_winged(graph_edge* first);
// Makes every edge of the ring continue its predecessor; a ring running against its head edge is
// reversed in order and moved to the front of the edge list (needs the graph). The ring's head,
// or null on failure.
[[nodiscard]] graph_edge* ring_rechain(polygon_graph* graph, graph_edge* head);

}  // namespace tarnwick
