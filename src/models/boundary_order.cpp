/*
 * Reports whether the list holds a curve, moving none.
 */
#include "models/boundary_order.h"

namespace tarnwick {

int boundary_order_optimize(profile_curve** list, vec3 start) {
    (void)start;
    // A null list short-circuits before *list.
    return list == nullptr || *list == nullptr ? -1 : 0;
}

}  // namespace tarnwick
