// The pocket cycle's run start (see run_start.h): what the run state holds is released here,
// on the floor that sees every family's free function, then its parts go back to their load
// values.
#include "pocket/cycle/run_start.h"

#include "curves/pcurve.h"
#include "cycle/base/kernel.h"
#include "pocket/cycle/depth_list.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_subrun.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"

namespace tarnwick {

void pocket_run_start() {
    pocketsub_run_start();
    pocket_state_reset();
}

void pocket_state_reset() {
    pocket_state& s = g_pocket_state;
    (void)depth_levels_free(s.pocket_level_list);
    (void)depth_list_free(s.pocket_depth_list);
    layer_free_all();
    (void)pocket_tree_free();
    pocket_output_reset();
    cycle_class* const current = s.pocket_current_cycle;
    static_cast<pocket_run_values&>(s) = pocket_run_values{};
    s.pocket_current_cycle = current;
}

void pocketsub_run_start() {
    pocketsub_state& sub = g_pocket_state.sub;
    pcurve_free_list(sub.profile_result_list);
    point_buffer_free(sub.profile_buffer);
    sub = pocketsub_state{};
    g_pocket_state.pocket_current_cycle = nullptr;
    // The level runner switches the class to its own parameter-file reader for its runs.
    cycle_class& c = pocket_cycle_class;
    if (c.initialised != 0 && c.parent != nullptr) {
        const auto slot = static_cast<std::size_t>(cycle_slot::read_parameter_file);
        c.slots[slot] = c.parent->slots[slot];
    }
}

}  // namespace tarnwick
