// The stock outside-in strategy's single-cut settings (the dispatch copies them from the
// cycle), the stockOutin switch setter and the hook to the default path generation.
#include "pocket/strategy/strategy_settings.h"

#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

void stock_outin_switch_set(int value) {
    g_pocket_state.pocket_stock_outin_on = value;
    g_pocket_state.pocket_moves.stock_outin = value;
}

int pocket_default_generation() {
    return g_pocket_state.kept.strategy_hooks.generate_paths != nullptr
               ? g_pocket_state.kept.strategy_hooks.generate_paths()
               : 0;
}

}  // namespace tarnwick
