// The roughing floor's run state (see zlevel_rough_state.h).
#include "zlevel/rough/zlevel_rough_state.h"

namespace tarnwick {

constinit zlevel_rough_state g_zlevel_rough;

void zlevel_rough_state_reset() { g_zlevel_rough = zlevel_rough_state{}; }

zrough_state* zrough_state_get() { return &g_zlevel_rough.zrough; }
model* zrough_get_model() { return g_zlevel_rough.zrough.stock; }

}  // namespace tarnwick
