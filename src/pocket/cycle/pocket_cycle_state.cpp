// Storage of the pocket cycle floor's run state, sub-run interface and kept values (see
// pocket_cycle_state.h).
#include "pocket/cycle/pocket_cycle_state.h"

#include "curves/pcurve.h"

namespace tarnwick {

constinit pocket_cycle_state g_pocket_cycle{};
constinit pocketsub_state g_pocketsub{};
constinit pocket_cycle_kept g_pocket_cycle_kept{};

void pocket_cycle_state_reset() {
    (void)depth_levels_free(g_pocket_cycle.pocket_level_list);
    (void)depth_list_free(g_pocket_cycle.pocket_depth_list);
    g_pocket_cycle = pocket_cycle_state{};
}

void pocketsub_state_reset() {
    pcurve_free_list(g_pocketsub.profile_result_list);
    point_buffer_free(g_pocketsub.profile_buffer);
    g_pocketsub = pocketsub_state{};
}

}  // namespace tarnwick
