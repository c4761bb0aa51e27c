// The arrangement sweep: cuts the edges of a graph at every crossing, touch and overlap so that
// afterwards two edges meet only at a shared vertex. A set-up orders the vertices, merges exact
// duplicates, fixes the tolerances and classifies every vertex against the edges spanning it; the
// sweep moves a vertical line over the vertices, keeps the edges it cuts in bottom-to-top order
// and tests neighbours, in whole passes until a pass cuts nothing; a finishing step retires the
// cut source edges and sorts the edges around every vertex into winged records.
#pragma once

#include "regions/edge_cut.h"
#include "regions/polygon_store.h"

namespace tarnwick {

// Switch bit of graph_sweep: build the graph's x-interval index for classifying new vertices.
inline constexpr int sweep_build_index = 1;
// Switch bit of graph_sweep_run: no edge of the graph carries a classification cache or winged
// record (a clean-up released them), so the set-up has none to release.
inline constexpr int sweep_records_released = 2;

// Incidence lists, sorted vertices, tolerances, merged duplicates, classification caches (graph
// mark 0x20); with `close`, odd vertices paired first. 0, or 1 on failure.
[[nodiscard]] int graph_arrangement_setup(polygon_graph* graph, int close);
// Runs passes until one cuts nothing; the clip box (minimum x, minimum y, maximum x, maximum y)
// or null restricts the sweep to edges near it. The total number of cuts, -1 on failure, 0 for a
// missing graph or one without vertices.
[[nodiscard]] int graph_sweep(polygon_graph* graph, vertex_point_fn make_vertex, int switches,
                              const double* clip_box);
// Moves every cut source edge to the removed-edge list and gives the pieces their source's
// operand bits; 0, or 1 on failure.
[[nodiscard]] int graph_retire_cut_sources(polygon_graph* graph);
// Sorts every incidence list by angle and replaces it by winged records (mode 1 keeps the
// classification caches); 0, or 1 on failure or without incidence lists.
[[nodiscard]] int graph_build_rotation(polygon_graph* graph, int mode);
// The set-up and the rotation without a sweep, for point tests on a graph not yet arranged; a
// graph carrying both arrangement marks is used as it is. 0, or 1 on failure.
[[nodiscard]] int graph_arrangement_refresh(polygon_graph* graph, int mode);

// The whole arrangement: set-up, every edge marked as source, the sweep, the retirement of cut
// sources and the rotation with the finish mode. The sweep's count, -1 when a step fails, 0 for
// a missing graph or one without edges.
[[nodiscard]] int graph_sweep_run(polygon_graph* graph, int finish, vertex_point_fn make_vertex,
                                  int flags, const double* clip_box);
// Removes loop edges and duplicate edges after an arrangement (the switch frees or removes
// vertices left without edges); 1 when either step fails, else 0.
[[nodiscard]] int graph_check_pair(polygon_graph* graph, int switch_value);

}  // namespace tarnwick
