// stand-in
#pragma once

#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// 1 when a point is to be inserted between stations p and q of a scan line, else 0.
int scan_refine_needed(const point_list* path, const tool_shape* tool, double step, int p, int q,
                       int r, double factor);

}  // namespace tarnwick
