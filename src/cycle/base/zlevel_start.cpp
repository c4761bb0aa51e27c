#include "cycle/base/zlevel_start.h"

namespace tarnwick {

constinit zlevel_start_point zlevel_level_start{};

void zlevel_level_start_set(double x, double y) { zlevel_level_start = {x, y}; }

}  // namespace tarnwick
