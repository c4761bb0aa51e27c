// The exchange floor's run state (see zlevel_exchange_state.h).
#include "zlevel/exchange/zlevel_exchange_state.h"

namespace tarnwick {

constinit zlevel_exchange_state g_zlevel_exchange{};
constinit zlevel_exchange_kept g_zlevel_exchange_kept{};

void zlevel_exchange_state_reset() { g_zlevel_exchange = zlevel_exchange_state{}; }

}  // namespace tarnwick
