// stand-in
#pragma once

#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

// Both passes take the same link parameters, model and boundary, and both return 0.
int holdercoll_check_paths(const link_params* lp, model* m, const kont2d_contour* boundary);
int holdercoll_order_nearest(const link_params* lp, model* m, const kont2d_contour* boundary);

}  // namespace tarnwick
