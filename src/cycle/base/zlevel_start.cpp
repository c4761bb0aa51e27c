#include "cycle/base/zlevel_start.h"

namespace tarnwick {

constinit zlevel_start_point zlevel_level_start{};

}  // namespace tarnwick
