/*
 * Overwrites both coordinates of the shared level start point at once.
 */
#include "cycle/base/zlevel_start.h"

namespace tarnwick {

void zlevel_level_start_set(double x, double y) { zlevel_level_start = {x, y}; }

}  // namespace tarnwick
