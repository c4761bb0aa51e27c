// Rest-area detection of the boundary in hand: the two scans of the model with the reference
// tool, written to the rest-information files and read back into the run's rest information.
#pragma once

#include "rest/rif.h"

namespace tarnwick {

// 1 done, 0 cancelled, -1 failed.
[[nodiscard]] int rest_detect_areas();

}  // namespace tarnwick
