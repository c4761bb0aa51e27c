// The Z-level subsystem's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the run state of the three Z-level floors back to its load values: g_zlevel_finish,
// g_zlevel_rough and g_zlevel_exchange, after releasing the lists and grids they hold. Kept: the
// values each floor names as kept between runs (g_zlevel_finish_kept, g_zlevel_exchange_kept).
void zlevel_run_start();

}  // namespace tarnwick
