// The stock outside-in strategy: pockets whose outline has open edges (tag -1) are entered
// from outside the material with straight moves and their rings are cut from the stock
// inwards; narrow outlines and rings are taken in a single straight cut. Without open edges
// the level goes to the default path generation.
#pragma once

#include "geom/types.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"

namespace tarnwick {

inline constexpr int stock_error_no_plunge = 3213;
inline constexpr int stock_error_setup = 3020;
// Extension of the narrow-direction segment beyond the hull at each end.
inline constexpr double stock_width_extension = 1.0;
// Hull edges shorter than this give no direction.
inline constexpr double stock_hull_edge_min = 1e-4;
// Candidate entries may lie this many epsilons beyond the entry distance.
inline constexpr double stock_entry_slack = 300.0;
// A ring starts on an INPUT contour when its start lies within this many epsilons of it.
inline constexpr double stock_on_input_factor = 100.0;

// The ring construction over the set-up tree (the outline node in open pocket mode, island
// offsets, first and further rings, cross links): the result of the further rings (0 or more),
// or -1 after reporting 3020 (the layers named by the construction freed).
int stock_build_rings(double outline_allowance);
// The ring construction the strategy runs; stock_build_rings unless a test replaces it. Unset:
// the level is left uncut with error 3020.
struct stock_ring_hooks {
    int (*cut_rings)(double outline_allowance) = nullptr;
};
// The table the stock strategy calls, kept between runs on purpose (wiring; defined in
// strategy_stock.cpp).
extern stock_ring_hooks g_stock_ring_hooks;

inline constexpr int traverse_select_outside_in = 0;
inline constexpr int traverse_select_stock = 1;

int pocket_stock_outin();
// The ring loop and final sweep over a built tree (steps after the ring construction): s the
// step-over, d0 = R + a0 the reach of the first entry; open_list the entries of
// layer_tag_open_contours (n of them). The result of the last single cut or traversal, or
// ring_result when there was none.
int stock_cut_tree(double s, double d0, const int* open_list, int n, int ring_result);
// 1 after the whole traversal; -1 after an error it reported (3024, 3020, or 3023 when start
// is not a tree node) or when a work block cannot be allocated.
int pocket_traverse_outside_in(int start, double x, int selection);
int outin_next_node(const elem_visit* e, double x, pocket_element* c, int* n, contour_pos* leave,
                    contour_pos* entry, pocket_element* c2, int* m, int* next);
int stockout_next_node(const elem_visit* e, double x, pocket_element* c, int* n, contour_pos* leave,
                       contour_pos* entry, pocket_element* c2, int* m, int* next);
int link_search_backward(const pocket_element* c, int n, const pocket_element* c2, int m,
                         const elem_visit* e, double x, contour_pos* leave, contour_pos* entry);
// A reversed copy of c into out with e's element numbers mirrored (k -> n - k + 1) into er.
void contour_reverse_copy_with_pos(pocket_element* out, const pocket_element* c, int n,
                                   const elem_visit* e, elem_visit* er);
// Lists the MAIN entries made only of open edges (their tags set to the entry index); the
// caller frees the list with sys_free. count receives the number listed.
int* layer_tag_open_contours(const char* name, int* count);
void tree_mark_open_contours(const int* list, int n);
void tree_reverse_others(int node);
int stock_single_cut_ring(int inner, int outer, double d);
// Cuts the wall runs of node's ring one by one with the stock traversal; 1, or -1.
int stock_cut_ring_runs(int node, double s, const int* inner, int count);
// A run ending in a short element that turns back: that element becomes open and the run
// ends one element earlier.
void run_trim_reversal_end(pocket_element* e, int n, int first, int* last);
[[nodiscard]] int contour_starts_on_input(const pocket_element* e, int n);
void tree_reverse_input_starting(int all);
int tree_add_outline();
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
