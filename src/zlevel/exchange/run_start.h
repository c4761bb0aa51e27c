// The exchange floor's part of a Z-level run's start.
#pragma once

namespace tarnwick {

// The exchange writer's last end point goes back to its load value.
void zexchange_run_start();

}  // namespace tarnwick
