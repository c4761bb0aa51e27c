// The Z-level subsystem's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the run values of the three Z-level floors (g_zlevel_state) back to their load values,
// after releasing the lists and grids they hold. Kept: g_zlevel_state.kept, the values kept
// between runs on purpose.
void zlevel_run_start();

}  // namespace tarnwick
