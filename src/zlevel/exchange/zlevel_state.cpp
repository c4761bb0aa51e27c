// Storage of the Z-level run state (see zlevel_state.h).
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {

constinit zlevel_state g_zlevel_state{};

}  // namespace tarnwick
