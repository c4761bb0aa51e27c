// Region assembly: turns a graph whose edges were cut at all crossings, classified and traced
// into closed rings into one polygon_node tree that owns the graph. The rings are measured,
// nested by containment, oriented (outer boundaries counter-clockwise, holes clockwise),
// grouped into polygons with their holes, and rings without area are dropped. The file also
// holds the chain tracer that cuts a ring out of an arranged graph by turning around vertices,
// and the ring utilities (signed area, removal, reversal in an arranged graph).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "regions/polygon_store.h"

namespace tarnwick {

// ring_info flags: the sign of the ring's area (neither: no area), and the placed mark used
// while the polygons are built.
inline constexpr std::uint32_t ring_area_positive = 0x1;
inline constexpr std::uint32_t ring_area_negative = 0x2;
inline constexpr std::uint32_t ring_oriented = ring_area_positive | ring_area_negative;
inline constexpr std::uint32_t ring_placed = 0x80000000;

// Flags of the graph that graph_trace_chain gives back: closed (2 and 4), and an edge walked
// against its own direction.
inline constexpr std::uint32_t chain_closed = 0x6;
inline constexpr std::uint32_t chain_against = 0x8;

// Rings of 5 or more edges are tested for containment through an x-interval index of their own.
inline constexpr int ring_index_threshold = 5;

// One closed ring while polygon_assemble runs. The box refers to coordinates of the ring's
// vertices (minimum x, minimum y, maximum x, maximum y) and is never copied.
struct ring_info {
    std::int32_t index;
    std::uint32_t flags;
    x_interval_index* x_index;
    graph_edge* head;
    const double* box[4];
    double area;
};

// The containment matrix of one assembly: for ring i its depth (the number of rings containing
// it), the number of rings it contains, and a bit set of its containers (bit k of byte k / 8,
// least significant first); `order` holds the rings sorted by ascending depth once built.
struct ring_nesting {
    std::int32_t count = 0;
    std::int32_t row_bytes = 0;
    std::vector<std::int32_t> depth;
    std::vector<std::int32_t> contained;
    std::vector<std::uint8_t> containers;
    std::vector<ring_info*> order;

    [[nodiscard]] bool contains(int inner, int outer) const {
        const auto byte = static_cast<std::size_t>(inner) * static_cast<std::size_t>(row_bytes) +
                          static_cast<std::size_t>(outer / 8);
        return (containers[byte] & (1U << (outer % 8))) != 0;
    }
    void set_container(int inner, int outer) {
        const auto byte = static_cast<std::size_t>(inner) * static_cast<std::size_t>(row_bytes) +
                          static_cast<std::size_t>(outer / 8);
        containers[byte] = static_cast<std::uint8_t>(containers[byte] | (1U << (outer % 8)));
    }
};

// The polygon built from the graph's closed rings, or null. error 0 on success (also when there
// is no closed ring and the result is null), 1 on failure. A result owns the graph; in every
// other case the graph is destroyed.
[[nodiscard]] polygon_node* polygon_assemble(polygon_graph* graph, int* error);

// One cell per closed ring, last ring first: item the head edge, tag the horizontal and vertical
// class bits that every edge of the ring shares. failure (may be null) 1 when memory runs out.
[[nodiscard]] graph_cell* graph_ring_list(polygon_graph* graph, int* failure);

// Cuts the chain through the start edge out of the source's edge list into a new graph, turning
// at each vertex to the next edge of the rotation (skipping edges without a bit of the mask,
// when one is given, and edges carrying the mark, which every taken edge receives). Direction 0
// starts at the start edge's to vertex, 1 at its from vertex. The result's flags carry
// chain_closed for a closed chain and chain_against when an edge was walked against its own
// direction. Null on failure, with every taken edge back in front of the source's list.
[[nodiscard]] polygon_graph* graph_trace_chain(polygon_graph* source, int direction,
                                               graph_edge* start, std::uint32_t mark,
                                               std::uint32_t mask);

// Shoelace area of the ring from head (positive counter-clockwise, x right, y up), summed
// relative to the head's from vertex; 0.0 for a ring of one edge. error 1 for a missing head.
[[nodiscard]] double ring_signed_area(const graph_edge* head, int* error);
// Removes every edge of the ring from head (freeing vertices left without edges when asked) and
// clears the graph's box mark; 0, or 1 when head is no ring head or a removal fails.
[[nodiscard]] int graph_ring_remove(polygon_graph* graph, graph_edge* head, int free_vertices);
// Reverses the ring in an arranged graph: every edge is reversed with its rotation and face
// links, the run's order is reversed, the head marks move to the new first edge and the ring is
// put in front of the edge list. 0, or 1 on failure.
[[nodiscard]] int graph_ring_reverse(polygon_graph* graph, graph_edge* head);

// The steps of polygon_assemble; 0 for success and 1 for failure unless stated.
// A ring_info per cell (index = position); the number of rings, or -1 when memory runs out
// (the cells then still name their edges).
[[nodiscard]] int ring_info_attach(graph_cell* list);
[[nodiscard]] int rings_rechain(polygon_graph* graph, graph_cell* list);
[[nodiscard]] int ring_areas(graph_cell* list, int n);
[[nodiscard]] int ring_boxes_and_indexes(graph_cell* list, int threshold);
[[nodiscard]] std::unique_ptr<ring_nesting> ring_nesting_build(graph_cell* list, int n);
[[nodiscard]] int rings_orient_by_depth(polygon_graph* graph, ring_nesting* nesting);
[[nodiscard]] polygon_node* polygons_from_nesting(ring_nesting* nesting, int* error);
[[nodiscard]] int graph_drop_flat_rings(polygon_graph* graph, graph_cell* list);
// Frees the ring list; with `infos`, each cell's ring_info with its x index.
void ring_list_free(graph_cell* list, bool infos);

}  // namespace tarnwick
