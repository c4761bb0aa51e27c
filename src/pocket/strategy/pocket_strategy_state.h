// The strategy floor's run state: every value of pocket/strategy that a run changes and a later
// run would read, in one record that the pocket run start puts back to its load values (the
// output's runs and collected chunks are freed first). Beside it the strategies' work tables,
// which each use fills before it reads them, and the hooks, which are wiring and stay.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pocket/kernel/elem.h"
#include "pocket/strategy/link_arcs.h"
#include "pocket/strategy/merge_table.h"
#include "pocket/strategy/pocket_move_settings.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_settings.h"
#include "pocket/strategy/pocket_traverse.h"
#include "pocket/strategy/strategy_settings.h"
#include "pocket/strategy/strategy_stock.h"

namespace tarnwick {

// The candidates of one ring selection of the traversal.
struct ring_select_set {
    int node[ring_select_candidates_max];
    contour_pos leave[ring_select_candidates_max];
    contour_pos entry[ring_select_candidates_max];
    int count;
    // Further candidates beyond the table are not considered.
    void add(int n, contour_pos lv, contour_pos en) {
        if (count >= ring_select_candidates_max) return;
        node[count] = n;
        leave[count] = lv;
        entry[count] = en;
        ++count;
    }
};

struct pocket_strategy_state {
    // cut_layers: the cut layers are in use, and the cut mode (0 normal, 1 after a ring offset
    // gave no piece, 2 end of level).
    int cut_layers_on = 0;
    int cut_mode = 0;

    // layer_offsets: extra distance of the next ring (set by the stock strategy, cleared after
    // use); the island nudges of the current merge and its next cut group (both set as a merge
    // starts).
    double pocket_next_ring_extra = 0.0;
    int island_nudges = 0;
    int next_cut_group = 0;

    // pocket_move_settings: the move output's cycle values.
    pocket_move_settings pocket_moves{};
    // Height added to retracts, repositions and vertical plunges.
    double pocket_tool_reference_offset = 0.0;
    // Extra lift of helix and ramp starts.
    double pocket_ramp_add_clearance = 0.0;
    // "infeedRadius": radius of the arc link between close passes (0: straight link).
    double pocket_infeed_radius = 0.0;
    // "stockMovement": 1 when open (stock) elements are passed with rapid moves instead of cut.
    int pocket_stock_movement = 0;

    // pocket_output: the output's state and the collector's chunks, newest chunk first
    // (pocket_output_reset frees both).
    pocket_output_state pocket_output{};
    std::vector<pocket_collector_chunk_rec> collector;

    // pocket_settings: the keyword settings record (pocket_settings points here).
    pocket_settings_record pocket_settings_data{};

    // pocket_traverse: the ring stack's done cache.
    int stack_done_cache = 0;

    // stock_rings: only the first ring step after stock_first_ring fits the arcs of SPAN; a
    // doubtful clip raises clip_retry_flag, and contour_clip_retry then shrinks the limit and
    // clips again.
    int span_arcs_fitted = 0;
    int clip_retry_flag = 0;

    // strategy_open: set by pocket_open_pocket for the stock outside-in strategy of the same
    // level.
    int pocket_open_mode = 0;

    // strategy_settings: "allowSingleCut" and "singleCutOverlapFactor" as the dispatch copies
    // them for stockOutin (only a set allowSingleCut is copied, so the settings keep it from an
    // earlier level of the same run).
    int pocket_allow_single_cut = 0;
    double pocket_single_cut_overlap = 0.9;
};

// The strategies' work tables: each use fills them before it reads them, so a run start leaves
// them as they are.
struct pocket_strategy_work {
    // merge_table: the group rows (layer_number_entries empties those of a layer's entries).
    std::array<std::vector<std::int32_t>, merge_table_rows> merge_rows;
    // pocket_traverse: the candidates of the current ring selection.
    ring_select_set ring_select;
};

// Kept between runs on purpose: the hooks are wiring that the dispatch and the tests set. No
// trochoid generator is supplied by default.
struct pocket_strategy_kept {
    link_trochoid_fn link_trochoid_hook = nullptr;
    pocket_strategy_hooks strategy_hooks{};
    stock_ring_hooks stock_hooks{};
};

extern pocket_strategy_state g_pocket_strategy;
extern pocket_strategy_work g_pocket_strategy_work;
extern pocket_strategy_kept g_pocket_strategy_kept;

// Frees the output's runs and chunks and puts g_pocket_strategy back to its load values; the
// work tables and the kept hooks stay.
void pocket_strategy_state_reset();

}  // namespace tarnwick
