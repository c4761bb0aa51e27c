// Order of machining boundaries given as a list of profile curves. Least form until the
// segment-order optimiser of the machining boundaries is built: the list keeps its order.
#pragma once

#include "curves/pcurve.h"
#include "geom/types.h"

namespace tarnwick {

// Reorders the curves from the start point: 0, or -1 for an empty list.
int boundary_order_optimize(profile_curve** list, vec3 start);

}  // namespace tarnwick
