// The pair test of the sweep and the cutting of edges. A pair of edges is classified (contact at
// an end point, or a crossing at a computed point), the cut vertex is chosen (an end point, a
// cached vertex that the computed point would contradict, or a new vertex at the point), one or
// both edges are cut there, the cut edge's classifications are handed on to its pieces, and a
// new vertex is classified at once against every edge that spans it.
#pragma once

#include <cstdint>

#include "regions/polygon_store.h"
#include "regions/segment_arith.h"

namespace tarnwick {

// The vertex constructor of cutting: a new vertex at a point (two doubles), or null.
using vertex_point_fn = graph_vertex* (*)(const double* point);

// Result bits of the pair test.
inline constexpr int pair_cut_first = 1;
inline constexpr int pair_cut_second = 2;
inline constexpr int pair_new_vertex = 4;
inline constexpr int pair_at_end = 8;

// 0 no contact (or neither edge active in this pass); otherwise bits pair_cut_first,
// pair_cut_second, pair_new_vertex, pair_at_end; -1 failure.
[[nodiscard]] int edge_pair_intersect(polygon_graph* graph, graph_edge* e1, graph_edge* e2,
                                      vertex_point_fn make_vertex);
// The same, giving back the vertex at which the edges were cut.
[[nodiscard]] int edge_pair_intersect_at(polygon_graph* graph, graph_edge* e1, graph_edge* e2,
                                         vertex_point_fn make_vertex, graph_vertex** cut);
// Cuts the edge at the vertex: a source edge stays as parent with two new pieces behind it, a
// piece is shortened and one new piece follows it. 0, or 1 on failure.
[[nodiscard]] int edge_split(graph_edge* e, graph_vertex* v);
// The contact bits without those of end points that both edges share.
[[nodiscard]] int edge_pair_touch_mask(const graph_edge* e1, const graph_edge* e2, int bits);
// The bit of the lexicographically smallest remaining touching end (0 when none) and its vertex.
[[nodiscard]] int edge_pair_first_touch(const graph_edge* e1, const graph_edge* e2, int bits,
                                        graph_vertex** v);
// Cuts the other edge at the first touching end: 1 first edge cut, 2 second, 0 nothing, -1.
[[nodiscard]] int edge_pair_cut_at_end(graph_edge* e1, graph_edge* e2, int bits);
// Cuts at the computed point (or the vertex that the caches force): bits 1, 2, 4, or -1.
[[nodiscard]] int edge_pair_cut_at_point(const double* point, polygon_graph* graph, graph_edge* e1,
                                         graph_edge* e2, vertex_point_fn make_vertex);
// A cached vertex that contradicts the point lying on the edge's line: 0 from the on list, 1 from
// the above list, -1 from the below list, 2 none, -2 failure.
[[nodiscard]] int edge_cut_candidate(const graph_edge* e, graph_vertex** v, const double* point);
// Links the new vertex into the sorted vertex list (or finds a bit-identical one, given back in
// `existing`) and classifies it against every edge spanning it; 0, or 1 on failure.
[[nodiscard]] int vertex_place_new(graph_edge* e2, polygon_graph* graph, graph_vertex* v,
                                   graph_vertex** existing, graph_edge* e1);
[[nodiscard]] int vertex_list_find_or_insert(const graph_edge* e1, const graph_edge* e2,
                                             graph_vertex* v, graph_vertex** existing);
// Classify a new vertex against the spanning edges of the edge list, or of the index interval
// holding it; 0, or 1 on failure.
[[nodiscard]] int vertex_classify_new_scan(graph_edge* edges, graph_vertex* v);
[[nodiscard]] int vertex_classify_new_indexed(const x_interval_index* index, graph_vertex* v);
// The same classification over the source edges of the list that an index whose listing is
// deferred will list in the interval of the vertex (a vertex inside the cover of a partial one).
[[nodiscard]] int vertex_classify_new_unlisted(const x_interval_index* index, graph_edge* edges,
                                               graph_vertex* v);
// The same classification over the source edges of the list that a full index with the cuts of
// `index` would hold in the interval of the vertex: for a vertex outside a partial index's cover.
[[nodiscard]] int vertex_classify_new_listed(const x_interval_index* index, graph_edge* edges,
                                             graph_vertex* v);
// Hands the vertices of a classification list (0 on, 1 above, 2 below) that lie strictly inside
// the piece's x-range to the piece's list: copied, or moved out of *list with `move`. 0, or -1.
[[nodiscard]] int edge_cache_distribute(graph_edge* piece, int list_number, int move,
                                        graph_cell** list);
// Marks the edge changed when the vertex's height lies within its y range.
void edge_mark_changed_if_within(graph_edge* e, const graph_vertex* v);
// The overlap of the two edges' boxes by references: 1 overlapping, 0 disjoint, -1 failure.
[[nodiscard]] int edge_pair_overlap_box(const graph_edge* e1, const graph_edge* e2,
                                        seg_window* out);
// Entry and exit of the line through p and q within the box: 0 a chord with distinct ends, 1 the
// line meets the box in one point, -1 failure, a horizontal or vertical line, or a line that
// misses the box.
[[nodiscard]] int segment_clip_to_box(const double* p, const double* q, const seg_window* box,
                                      double* entry, double* exit);

}  // namespace tarnwick
