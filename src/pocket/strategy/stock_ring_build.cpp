// The ring construction of the stock outside-in strategy over the tree it has set up: in open
// pocket mode the outline becomes a node of its own, the islands are grown into GKT, the
// outline gives the first ring and every further ring follows by the step-over; rings left
// without a neighbour are cross-linked.
#include <cmath>

#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/cut_layers.h"
#include "pocket/strategy/layer_offsets.h"
#include "pocket/strategy/strategy_open.h"
#include "pocket/strategy/strategy_settings.h"
#include "pocket/strategy/strategy_stock.h"

namespace tarnwick {

namespace {

int ring_build_failed(bool free_cut_layers) {
    for (const char* name : {"SPAN", "GKT", "MAIN", "INSEL"}) (void)layer_free(name);
    if (free_cut_layers) cut_layers_free();
    pocket_report_error(stock_error_setup);
    return -1;
}

}  // namespace

int stock_build_rings(double outline_allowance) {
    const double r_tool = g_pocket_state.pocket_tool_radius;
    const int o = g_pocket_state.pocket_outer_orientation;
    const bool open_mode = g_pocket_state.pocket_open_mode != 0;
    if (open_mode) {
        (void)tree_add_outline();
        offset_stock_flag_set(1);
    }
    const int islands = island_offsets(r_tool, g_pocket_state.pocket_contour_allowances, o);
    if (open_mode) offset_stock_flag_set(0);
    if (islands < 0) {
        pocket_report_error(stock_error_setup);
        return -1;
    }
    if (first_ring_offset(r_tool, outline_allowance, g_pocket_state.pocket_step_ratio, o) < 0)
        return ring_build_failed(true);
    const double s = 2.0 * r_tool * g_pocket_state.pocket_step_ratio;
    const int r = ring_offsets(s, o, 0);
    cut_layers_free();
    if (r < 0) return ring_build_failed(false);
    (void)tree_cross_link(r_tool + outline_allowance, s);
    return r;
}

}  // namespace tarnwick
