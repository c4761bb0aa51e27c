// The rest circle of the rest passes: the first element of the rest contour being pocketed.
// Until the rest passes are built no rest pass is ever active here, so every piece passes.
#pragma once

#include "pocket/elem.h"

namespace tarnwick {

// 0 when a rest pass is active, the contour does not cross the rest circle and its start lies
// inside it; otherwise 1.
[[nodiscard]] int rest_start_outside_circle(const pocket_element* contour, int count);

}  // namespace tarnwick
