// Side and order decisions of the arrangement. Every edge carries a classification cache that
// records which vertices lie on, above and below the line of its source edge; the side of a
// vertex, the bottom-to-top order of two edges on a vertical line, the counter-clockwise order
// around a shared vertex and the parity tests of point location are answered from that cache,
// from bounding values or from inference over cached vertices, and only when nothing decides from
// the exact side test with the sweep's side tolerance, whose answer is then stored. The same
// question about the same vertex and line therefore never gets two answers.
//
// Side codes: 1 above, -1 below, 0 on; 2 or -2 for the bounding cases named with each operation;
// a magnitude of 2 or more that is not such a case means undecided and fails the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regions/polygon_store.h"

namespace tarnwick {

// Quadrants of vertex_list_dominates, relative to a list vertex.
inline constexpr std::uint32_t quadrant_upper_right = 1;  // x >=, y >=
inline constexpr std::uint32_t quadrant_upper_left = 2;   // x <=, y >=
inline constexpr std::uint32_t quadrant_lower_left = 4;   // x <=, y <=
inline constexpr std::uint32_t quadrant_lower_right = 8;  // x >=, y <=

// Mode bits of the neighbour searches.
inline constexpr std::uint32_t neighbour_below = 1;
inline constexpr std::uint32_t neighbour_above = 2;

// Whether an edge's class is horizontal, vertical or zero length (no classification lists).
[[nodiscard]] inline bool edge_is_axis(const graph_edge* e) {
    return (e->flags & (edge_horizontal | edge_vertical)) != 0;
}
// Vertical or zero length: kept out of the sweep's active list.
[[nodiscard]] inline bool edge_is_vertical(const graph_edge* e) {
    return (e->flags & edge_vertical) != 0;
}

// 2 when p.x is not strictly inside the edge's x-range; else 1 when p.y is at or above both end
// heights, -1 at or below both, 0 otherwise.
[[nodiscard]] int edge_box_side(const graph_edge* e, const double* p);
// 0 when p lies strictly inside the edge's box, -1 otherwise, -2 for a missing edge.
[[nodiscard]] int edge_box_inside(const graph_edge* e, const double* p);
// 1 with the cursor on the vertex's cell, else 0; the search starts at the cursor (the list head
// when the cursor is null) and runs both ways.
[[nodiscard]] int cell_list_find(graph_cell* list, const graph_vertex* v, graph_cell** cursor);
// 1 when p lies in one of the chosen quadrants of some vertex of the list.
[[nodiscard]] int vertex_list_dominates(const double* p, const graph_cell* list,
                                        std::uint32_t quadrants);

// Side of a point: +-2 clearly above or below the edge's box, 1/-1/0 by inference or the exact
// test against the source line, 3 outside the open x-range, -3 failure. Stores nothing.
[[nodiscard]] int edge_side_of_point(const graph_edge* e, const double* p);
// 1, 0 or -1, storing the vertex in the matching list when inference or the exact test was
// needed; -2 failure or outside the x-range.
[[nodiscard]] int edge_classify_vertex(graph_edge* e, graph_vertex* v);
// 1 or -1 from the bounding values or the above/below lists, 0 undecided, -2 failure.
[[nodiscard]] int edge_cached_side(const graph_edge* e, const graph_vertex* v);
// 1 when the on list holds the vertex, 0 when not (or outside the box), -1 failure.
[[nodiscard]] int edge_cached_on(const graph_edge* e, const graph_vertex* v);
// 1, -1, 0 (on), 2 undecided, -2 failure.
[[nodiscard]] int edge_cached_class(const graph_edge* e, const graph_vertex* v);
// 0 for an end vertex or a vertex on the edge, 1 above, -1 below, 2 outside the closed x-range,
// -2 undecided or failure.
[[nodiscard]] int edge_side_of_vertex(const graph_edge* e, const graph_vertex* v);
// 2 for horizontal or vertical edges, 3 when v.x is not strictly inside, else
// edge_classify_vertex.
[[nodiscard]] int edge_classify_in_span(graph_vertex* v, graph_edge* e);
// Classifies every vertex of the sorted vertex list strictly inside the edge's x-range, walking
// from the end vertex v; 0, or 1 on failure.
[[nodiscard]] int edge_classify_span(graph_edge* e, graph_vertex* v);

// A vertex of the sorted vertex list with its coordinates beside it, so that a walk along the
// list reads one array instead of following the chain.
struct chain_point {
    double x;
    double y;
    graph_vertex* vertex;
};
// edge_classify_span(e, v) where `ahead` holds the vertices after v in the list, in order and
// with their current coordinates (as many as the walk may need); the same vertices are stored
// in the same order, and the same result comes back.
[[nodiscard]] int edge_classify_span_ahead(graph_edge* e, graph_vertex* v,
                                           const chain_point* ahead, std::size_t count);

// -1 a below b, 1 a above b, 0 same place, 2 undecided.
[[nodiscard]] int edge_order_compare(const graph_edge* a, const graph_edge* b);
// Counter-clockwise order around the shared vertex, starting at the direction of positive x:
// -1 a before b, 1 after, 0 same direction, 2 no shared vertex, -2 undecided.
[[nodiscard]] int edge_angle_compare(const graph_edge* a, const graph_edge* b);
// Sorts the edges by edge_angle_compare; ties put an edge of the second operand bit before one
// of the first, then the lower operand id first. 0, or 1 when a comparison is undecided.
[[nodiscard]] int edge_array_sort_angular(graph_edge** edges, int count);

// Point location by a vertical ray upwards over the edge chain: 1 inside, -1 outside, 0 on an
// edge, -2 failure.
[[nodiscard]] int graph_point_side(const graph_edge* chain, const double* p);
// The edges of a chain by their closed x-ranges, for many questions against a chain that keeps
// its edges and their ends while the index lives. A segment tree over the distinct abscissas of
// the edges' ends lists each edge in the few nodes that make up its closed x-range; the nodes on
// a leaf's path to the root list exactly the edges whose closed x-range holds the leaf's
// abscissas. An edge is named by its position in the chain, so that positions in ascending
// order are the chain order.
class edge_x_stab {
public:
    // Indexes the chain's edges; false when memory runs out (the index is then empty).
    [[nodiscard]] bool build(const graph_edge* chain);
    // Positions of the edges whose closed x-range holds x, in chain order; none for NaN. Out
    // holds room for every edge from reserve_for(), so this never allocates.
    void at(double x, std::vector<std::uint32_t>* out) const;
    // Reserves room in `out` for every edge; false when memory runs out.
    [[nodiscard]] bool reserve_for(std::vector<std::uint32_t>* out) const;
    [[nodiscard]] const graph_edge* edge(std::uint32_t k) const { return edges_[k]; }

private:
    std::vector<const graph_edge*> edges_;   // in chain order
    std::vector<double> cuts_;               // sorted distinct abscissas of the edges' ends
    std::size_t leaves_ = 0;                 // leaf count of the tree, a power of two
    std::vector<std::uint32_t> node_first_;  // items of node k: node_first_[k] .. [k + 1]
    std::vector<std::uint32_t> node_items_;
};

// graph_point_side for many points against one chain that stays unchanged (edges, their ends and
// their caches) while the index lives: only the edges whose closed x-range holds the point are
// visited, in chain order and with the plain walk's own step, so every answer (including the
// first "on" or undecided edge) is the plain walk's.
class graph_point_index {
public:
    // Indexes the chain's edges; false when memory runs out.
    [[nodiscard]] bool build(const graph_edge* chain);
    // As graph_point_side over the indexed chain.
    [[nodiscard]] int side(const double* p);

private:
    edge_x_stab stab_;
    std::vector<std::uint32_t> found_;
};

// chain_count_above_ends over the indexed chain less its edges that carry the `gone` mark (the
// edges taken out of the chain since the index was built, which must keep the order of the rest):
// only the edges whose x-range can span the interval are visited, in chain order and with the
// plain count's own step. `chain` is the chain as it is now; an interval wider than a point or
// two neighbouring doubles is counted over it. `found` is scratch with room for every edge.
[[nodiscard]] int stab_count_above_ends(const edge_x_stab& index, std::uint32_t gone,
                                        const graph_edge* chain, const graph_edge* e,
                                        const double* interval, const graph_edge* above[2],
                                        std::vector<std::uint32_t>* found);
// A sample abscissa of the edge, where no vertex lies: interval [m, m] (or two neighbouring
// doubles). 0 with a sample, 1 for a vertical edge (or, with `all`, when no proper midpoint
// exists), -1 when none exists.
[[nodiscard]] int edge_sample_x(const graph_edge* e, int all, double* interval);
// The first edge_sample_x over the ring that is 0 or negative; 1 when every edge gives 1; -1 for
// no ring head.
[[nodiscard]] int ring_sample_x(const graph_edge* head, int all, double* interval);
// References to the left end, the lower end height, the right end and the upper end height (the
// x of an end point is its first coordinate); 0, or 1 for a missing edge.
[[nodiscard]] int edge_box_refs(const graph_edge* e, const double* box[4]);
// 0, or 1 for missing arguments.
[[nodiscard]] int edge_ends(const graph_edge* e, graph_vertex** left, graph_vertex** right);
// Box of the ring by coordinate references (minimum x, minimum y, maximum x, maximum y).
[[nodiscard]] int ring_box_refs(const graph_edge* head, const double* box[4]);

// Number of other edges of the ring (or chain, or index interval) spanning the open interval
// that lie above the edge; -1 undecided or failure.
[[nodiscard]] int ring_count_above(const graph_edge* head, const graph_edge* e,
                                   const double* interval);
[[nodiscard]] int chain_count_above(const graph_edge* chain, const graph_edge* e,
                                    const double* interval);
[[nodiscard]] int index_count_above(const x_interval_index* index, const graph_edge* e,
                                    const double* interval);
// chain_count_above that also gives the first and the last edge of the chain it counted (null
// for none).
[[nodiscard]] int chain_count_above_ends(const graph_edge* chain, const graph_edge* e,
                                         const double* interval, const graph_edge* above[2]);
// Parity of a count of edges above the edge's sample (count(interval) gives it, negative on
// failure): 1 or 0; -1 when the edge has no sample abscissa, -2 failure.
template <class Count>
[[nodiscard]] int edge_sample_parity(const graph_edge* e, Count count) {
    double interval[2] = {};
    if (edge_sample_x(e, 0, interval) != 0) return -1;
    const int n = count(static_cast<const double*>(interval));
    if (n < 0) return -2;
    return n & 1;
}
// Parity of ring_count_above at the edge's sample: 1 or 0; -1 without sample, -2 failure.
[[nodiscard]] int ring_point_parity(const graph_edge* head, const graph_edge* e);
// Whether the ring lies inside the ring run `chain` (its head): 1 inside, 0 outside, -1 no edge
// with a sample, -2 failure or a head without the closed mark.
[[nodiscard]] int ring_in_ring_parity(const graph_edge* chain, const graph_edge* head);
[[nodiscard]] int ring_in_index_parity(const x_interval_index* index, const graph_edge* head);

// Nearest edges below (pair[0], mode neighbour_below) and above (pair[1], neighbour_above) the
// edge among the cells' edges spanning the interval; 0, or 1 undecided.
[[nodiscard]] int cells_nearest_above_below(const graph_cell* cells, const graph_edge* e,
                                            std::uint32_t mode, const double* interval,
                                            graph_edge* pair[2]);
// In a list ordered from top to bottom: the first spanning edge after the edge's cell (pair[0],
// neighbour_below) and before it (pair[1], neighbour_above); 1 when the edge has no cell.
[[nodiscard]] int sorted_cells_neighbours(const graph_edge* e, const graph_cell* cells,
                                          const double* interval, std::uint32_t mode,
                                          graph_edge* pair[2]);
// 1 when p's vertical offset from the source edge is at most the nearness; 0 otherwise (also for
// axis-parallel edges and points outside the open x-range); -1 failure.
[[nodiscard]] int edge_near_point(const graph_edge* e, const double* p);

}  // namespace tarnwick
