// The pocket cycle's run start (see run_start.h): the values kept in headers of their own are
// put back here, the file-local ones by their files' pieces.
#include "pocket/cycle/run_start.h"

#include "cycle/base/kernel.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_input.h"
#include "pocket/cycle/pocket_level_run.h"
#include "pocket/cycle/strategy_rest.h"
#include "pocket/kernel/containment.h"
#include "pocket/kernel/contour_boolean.h"
#include "pocket/kernel/contour_fillet.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/corner_spike.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/cut_layers.h"
#include "pocket/strategy/layer_offsets.h"
#include "pocket/strategy/pocket_move_settings.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_traverse.h"
#include "pocket/strategy/stock_rings.h"
#include "pocket/strategy/strategy_open.h"
#include "pocket/strategy/strategy_settings.h"

namespace tarnwick {

void pocket_run_start() {
    pocket_prepare_run_start();
    pocket_levels_run_start();
    pocket_switches_run_start();
    pocket_state_run_start();
    pocket_moves_run_start();
    pocket_cfg_run_start();
    containment_run_start();
    edge_move_run_start();
    layer_run_start();
    pocket_output_reset();
    (void)pocket_tree_free();
    pocket_start_position = contour_pos{0, {0.0, 0.0}};
    ring_stack_cache_reset();

    pocket_centre = pt2{0.0, 0.0};
    pocket_bound = 0.0;
    fillet_min_radius = 0.01;
    fillet_touch_tolerance = 0.1;
    offset_tolerance = 0.01;
    offset_last_distance = 0.0;
    offset_unclosed = 0;
    offset_rotate_wanted = 0;
    offset_keep_distance = 0;
    offset_verify_narrow = 0;
    offset_stock_flag = 0;
    offset_merge_gaps = 0;
    offset_open_mode = 0;
    cut_layers_on = 0;
    cut_mode = 0;
    pocket_next_ring_extra = 0.0;
    pocket_error_flag = 0;
    pocket_input_tag = 0;
    pocket_allowance_counter = 0;
    g_rest_circle = rest_circle_rec{};
    g_rest_pass_active = 0;
    span_arcs_fitted = 0;
    clip_retry_flag = 0;
    pocket_open_mode = 0;
    g_rest_tolerance = rest_tolerance_base;
    g_rest_mode = 0;
    g_rest_allowance = 0.0;
    pocket_allow_single_cut = 0;
    pocket_single_cut_overlap = 0.9;
}

void pocketsub_run_start() {
    pocketsub_mode = 0;
    pocketsub_reduce_on = 1;
    pocketsub_after_attempt_set(nullptr);
    pocketsub_hooks_run_start();
    pocketsub_profile_run_start();
    pocket_current_cycle = nullptr;
    // The level runner switches the class to its own parameter-file reader for its runs.
    cycle_class& c = pocket_cycle_class;
    if (c.initialised != 0 && c.parent != nullptr) {
        const auto slot = static_cast<std::size_t>(cycle_slot::read_parameter_file);
        c.slots[slot] = c.parent->slots[slot];
    }
}

}  // namespace tarnwick
