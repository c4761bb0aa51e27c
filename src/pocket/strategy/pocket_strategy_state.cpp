// Storage of the strategy floor's run state, work tables and kept hooks (see
// pocket_strategy_state.h).
#include "pocket/strategy/pocket_strategy_state.h"

#include "pocket/strategy/stock_rings.h"

namespace tarnwick {

constinit pocket_strategy_state g_pocket_strategy{};
constinit pocket_strategy_work g_pocket_strategy_work{};
constinit pocket_strategy_kept g_pocket_strategy_kept{nullptr, {}, {stock_build_rings}};

void pocket_strategy_state_reset() {
    pocket_output_reset();
    g_pocket_strategy = pocket_strategy_state{};
}

}  // namespace tarnwick
