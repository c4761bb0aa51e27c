// The layer offsets: the islands of MAIN grown by the tool radius into GKT, the outline
// shrunk into the first ring (SPAN), every further ring shrunk by the step width, and each
// ring merged with the grown islands it meets. Every ring becomes a pocket tree node tied
// to the ring and the islands it came from.
#pragma once

#include "pocket/kernel/layer.h"

namespace tarnwick {

// Crossings of one merge pair above this count fail the merge (error 3030).
inline constexpr int merge_crossings_max = 5000;
// Nudges of an island per merge when the boolean walk fails.
inline constexpr int island_nudges_max = 10;

int island_offsets(double radius, const double* allowances, int side);
int first_ring_offset(double radius, double allowance, double ratio, int side);
int ring_offsets(double step, int side, int once);
int island_union(double step, int side);
int island_merge(const char* name, double distance, int n, int side, int node, int ring_mode);
int island_offset_nudge(int index, int group);
int island_to_ring(double step);

void contour_set_tag(pocket_element* e, int n, int value);
// For the pocket contour pass: every marked MAIN entry becomes a level-0 tree node whose copy
// starts behind its first run of open elements; then every MAIN contour with a non-negative
// tag takes its first one on all elements. The number of nodes, -1 on a failure.
int main_rotate_open_start();
[[nodiscard]] int layer_needs_merge();
[[nodiscard]] int contour_start_clear(const pocket_element* e, int n, double distance);
[[nodiscard]] int island_clear_of_outline(const pocket_element* e, int n);

}  // namespace tarnwick
