// stand-in
#pragma once

#include "geom/kont2d.h"
#include "zlevel/zpath_list.h"

namespace tarnwick {

// Returns 0 and leaves both the list and the boundary unchanged.
int zpath_offset_levels_run(zpath_list* list, kont2d_contour* boundary, double radius);

}  // namespace tarnwick
