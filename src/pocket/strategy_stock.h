// The stock outside-in strategy: pockets whose outline has open edges (tag -1) are entered
// from outside the material with straight moves and their rings are cut from the stock
// inwards; narrow outlines and rings are taken in a single straight cut. Without open edges
// the level goes to the default path generation.
#pragma once

#include "geom/types.h"
#include "pocket/elem.h"

namespace tarnwick {

inline constexpr int stock_error_no_plunge = 3213;
inline constexpr int stock_error_setup = 3020;
// Extension of the narrow-direction segment beyond the hull at each end.
inline constexpr double stock_width_extension = 1.0;
// Hull edges shorter than this give no direction.
inline constexpr double stock_hull_edge_min = 1e-4;
// Candidate entries may lie this many epsilons beyond the entry distance.
inline constexpr double stock_entry_slack = 300.0;

// The ring building of steps that follow the single cut of the outline (island offsets, rings,
// cross links and the ring loop); the run stage supplies it with the layer offsets. Unset: the
// level is left uncut with error 3020.
struct stock_ring_hooks {
    int (*cut_rings)(double outline_allowance) = nullptr;
};
extern stock_ring_hooks g_stock_ring_hooks;

int pocket_stock_outin();
[[nodiscard]] int layer_has_open_edge(const char* name);
[[nodiscard]] int main_has_open_edge();
[[nodiscard]] int tree_node_all_open(int node);
[[nodiscard]] int stock_next_open_node();
int tree_claim_connectors(int node);
// Removes node from the outer links of each of its inner links and returns those inner nodes
// (count receives their number); the caller frees the list with sys_free. Null without memory.
int* tree_detach_children(int node, int* count);
void pt_push_away(pt2* q, pt2 r, double d);
int stock_find_entry(pt2* q, pt2* r, double d, int check, int enter, int current);
[[nodiscard]] int link_crosses_no_wall(pt2 r, pt2 q);
int tree_contour_start_at(int node, int e, pt2 r);
int stock_emit_link(pt2 r, pt2 q);
int stock_single_cut_outline();
// seg receives x0, y0, x1, y1.
int contour_min_width(const pocket_element* e, int n, double* seg, double* w);
void points_projection_range(pt2 dir, const pt2* pts, pt2 origin, int count, double* mn, double* mx);

}  // namespace tarnwick
