// Face fill of a self-crossing ring. After the sweep has cut the ring's graph at every crossing
// and dangling chains are pruned, the faces of the planar graph are built (one record per
// region, named on the edge sides that bound it), classified by a decision function, and every
// edge separating two faces of the same class is removed, so that what remains bounds exactly
// the area the ring encloses. Faces are graph_vertex records: the degree counts the edge sides
// naming the face, the out-degree those on an edge's left, the in-degree those on its right, and
// the coordinates hold a sample point inside the face.
#pragma once

#include <cstdint>

#include "regions/polygon_store.h"
#include "regions/x_index.h"

namespace tarnwick {

// Face flags.
inline constexpr std::uint32_t face_unbounded = 0x4;
inline constexpr std::uint32_t face_sampled = 0x10;
inline constexpr std::uint32_t face_outside = 0x20;
inline constexpr std::uint32_t face_inside = 0x40;
// Class bits: an edge between two faces sharing one of them is removed.
inline constexpr std::uint32_t face_class_mask = 0x1E0;

// Result bits of the sample searches: a neighbour edge below or above, a sample below or above
// that is not valid, and an edge without any sample abscissa.
inline constexpr int sample_edge_below = 1;
inline constexpr int sample_edge_above = 2;
inline constexpr int sample_below_invalid = 4;
inline constexpr int sample_above_invalid = 8;
inline constexpr int sample_none = 16;

// A sample abscissa of an edge with the sample heights below and above it and the edge's own
// height there.
struct face_sample {
    double x;
    double below;
    double above;
    double own;
};

// Sets class bits on a face; 0, or non-zero to make the fill fail.
using face_decide_fn = int (*)(graph_vertex* face);
// A new face record for an edge side (the arguments may be ignored), or null.
using face_factory_fn = graph_vertex* (*)(graph_edge* edge, int side);

// The decision of the normalisation: the unbounded face is outside, every other face inside, so
// that a self-overlapping ring becomes the union of everything it encloses.
int face_decide_enclosed(graph_vertex* face);

// Builds, classifies and decides the faces and removes the edges between faces of one class.
// 0, or 1 on failure. The graph's x-interval index and the faces are freed on return and no
// edge keeps a face link.
[[nodiscard]] int graph_fill_faces(polygon_graph* graph, double tolerance, face_decide_fn decide);
// The face list; status the number of face merges (0 or more), or -1 on failure (no faces).
[[nodiscard]] graph_vertex* graph_faces_build(polygon_graph* graph, double tolerance, int* status);
// The faces built inside an enclosing square that is removed again; status the number of
// merges (at least 1), or -1.
[[nodiscard]] graph_vertex* graph_faces_framed(polygon_graph* graph, face_factory_fn factory,
                                               int* status);
// One new face per edge side without one, named on its whole boundary cycle; the new faces,
// status 1 on failure (they are given back to be freed).
[[nodiscard]] graph_vertex* graph_faces_create(polygon_graph* graph, face_factory_fn factory,
                                               int* status);
// Walks the boundary cycle that has the start edge's side (0 left, 1 right) on its right and
// names the face on every edge side met, moving each side's count from its former face; marks
// go on the edges whose left or right side was named. 0 when the walk returns to a side that
// names the face, 1 when the cycle is broken.
[[nodiscard]] int face_cycle_assign(polygon_graph* graph, int side, graph_edge* start,
                                    graph_vertex* face, std::uint32_t left_mark,
                                    std::uint32_t right_mark);
// Joins the face records that name one region (the faces between vertically adjacent edges of
// each slab); the number of merges, or -1.
[[nodiscard]] int slab_faces_merge(polygon_graph* graph);
// Marks the unbounded faces and gives every other face a sample point more than the tolerance
// away from its edges where one exists; 0, or 1 on failure.
[[nodiscard]] int faces_classify_samples(polygon_graph* graph, double tolerance);
// Removes every edge whose two faces share a class bit; 0, or 1.
[[nodiscard]] int graph_drop_inner_edges(polygon_graph* graph);
// A new face record at (0, 0).
[[nodiscard]] graph_vertex* face_new(graph_edge* edge, int side);
// Clears both face links of every edge; 0, or 1 when an edge has no winged record.
int graph_face_links_clear(polygon_graph* graph);

// Sorts every slab's edge list from top to bottom (vertical edges first) and marks the index
// sorted; the edges' operand fields serve as ranks meanwhile and are 0 afterwards. 0, or 1 when
// an order is undecided.
[[nodiscard]] int slab_index_sort(x_interval_index* index, graph_edge* edges);
// The nearest edges below and above the edge at the abscissa within its slab (which: bit 1
// below, bit 2 above); 0, or 1 on failure.
[[nodiscard]] int slab_edge_neighbours(const x_interval_index* index, const graph_edge* edge,
                                       std::uint32_t which, double x, graph_edge** below,
                                       graph_edge** above);
// The neighbours and the heights at x below, above and of the edge itself (far heights when a
// neighbour is missing); bits sample_edge_below and sample_edge_above, or -1.
[[nodiscard]] int edge_neighbour_heights(const x_interval_index* index, const graph_edge* edge,
                                         double x, graph_edge* neighbours[2], double heights[3]);
// The sample heights midway to the neighbours (heights[0] below, heights[1] above, heights[2]
// the edge's own), each checked to lie strictly between the edge and its neighbour: the
// neighbour bits with the invalid bits, or -1.
[[nodiscard]] int edge_side_samples(const x_interval_index* index, const graph_edge* edge, double x,
                                    double heights[3]);
// The first sample abscissa of the edge (midway between consecutive vertices) with valid
// samples on both sides, else the last one found; sample_none for a vertical edge or when no
// abscissa qualifies; -1 on failure.
[[nodiscard]] int edge_face_samples(const x_interval_index* index, const graph_edge* edge,
                                    face_sample* out);

// Removes every dangling chain; the number of vertices of degree 1 that started a pruning, or
// -1. With the switch, vertices left without edges are removed afterwards.
[[nodiscard]] int graph_prune_dangling(polygon_graph* graph, int remove_isolated);
// Removes the edge and goes on along the chain while the next vertex is left with one edge;
// 0, or 1.
[[nodiscard]] int edge_prune_chain(polygon_graph* graph, graph_edge* edge, int free_vertices);

}  // namespace tarnwick
