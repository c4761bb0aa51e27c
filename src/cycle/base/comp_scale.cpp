// The module-wide computation scale.
#include "cycle/base/comp_scale.h"

namespace tarnwick {

constinit double comp_scale = 1.0;

}  // namespace tarnwick
