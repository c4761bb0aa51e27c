// Vertex snap marks: the vertices of a ring that lie within a point tolerance of the previous
// kept vertex (near duplicates) or within a second tolerance of the chord between kept
// neighbours (near collinear) are marked, and snapping collapses the edges that end at them.
// The offset construction marks the same way but only skips the marked vertices. Vertices where
// rings meet (degree above 2) and a ring's first vertex are never marked.
#pragma once

#include <cstdint>

#include "regions/polygon_store.h"

namespace tarnwick {

// The tolerances of the marking, kept squared between snap_set_tolerances and the marking.
struct snap_tolerances {
    double point2;
    double collinear2;
};
extern snap_tolerances g_snap_tolerances;

// The distance test of near duplicates: |v - w|^2 <= a^2.
using snap_point_test = bool (*)(const double* v, const double* w);
// The chord test of near collinear vertices: p projects into the chord s-e and lies closer to it
// than b.
using snap_chord_test = bool (*)(const double* p, const double* s, const double* e);

[[nodiscard]] bool near_duplicate_test(const double* v, const double* w);
[[nodiscard]] bool near_chord_test(const double* p, const double* s, const double* e);

// Stores both tolerances squared; 0.
int snap_set_tolerances(double point_tolerance, double collinear_tolerance);
// The number of vertices marked; -1 when the head is no ring head.
[[nodiscard]] int ring_mark_near_duplicates(graph_edge* head, std::uint32_t mark,
                                            snap_point_test test);
[[nodiscard]] int ring_mark_near_collinear(graph_edge* head, std::uint32_t mark,
                                           std::uint32_t skip_mark, snap_chord_test test);
// Both markings with the stored tolerances; the sum, or -1.
[[nodiscard]] int ring_snap_marks(graph_edge* head, std::uint32_t duplicate_mark,
                                  std::uint32_t collinear_mark);
// Sets the tolerances, marks, and moves the marks from the vertices to the edges ending at them
// (vertex marks cleared); the number of marked edges, 0 when nothing was marked, -1 on failure.
[[nodiscard]] int ring_snap_edges(graph_edge* head, double point_tolerance,
                                  double collinear_tolerance, std::uint32_t edge_mark);
// ring_snap_edges, then the marked edges collapsed into their from vertices; the head moves on
// when it collapses and becomes null when the ring loses every edge. The number of collapsed
// edges, or -1. The graph needs its incidence lists.
[[nodiscard]] int ring_snap_collapse(polygon_graph* graph, graph_edge** head,
                                     double point_tolerance, double collinear_tolerance);
// Snaps the outer ring and every hole ring of a kind-2 node in the graph that holds its rings
// (null: the node's own). A vanished outer ring gives the node the complement mark, a vanished
// hole leaves its cell without ring; vertices left without edges are removed unless
// `remove_isolated` is false (a caller snapping many nodes of one graph removes them once). The
// total number of collapsed edges, 0 without node or graph, -1 on failure.
[[nodiscard]] int holed_node_snap(polygon_node* node, polygon_graph* graph, double point_tolerance,
                                  double collinear_tolerance, bool remove_isolated = true);

}  // namespace tarnwick
