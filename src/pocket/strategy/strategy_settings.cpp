// The stock outside-in strategy's single-cut settings (the dispatch copies them from the
// cycle), the stockOutin switch setter and the hook to the default path generation.
#include "pocket/strategy/strategy_settings.h"

#include "pocket/kernel/pocket_switches.h"
#include "pocket/strategy/pocket_move_settings.h"

namespace tarnwick {

int pocket_allow_single_cut = 0;
double pocket_single_cut_overlap = 0.9;

pocket_strategy_hooks g_pocket_strategy_hooks{};

void stock_outin_switch_set(int value) {
    pocket_stock_outin_on = value;
    g_pocket_moves.stock_outin = value;
}

int pocket_default_generation() {
    return g_pocket_strategy_hooks.generate_paths != nullptr ? g_pocket_strategy_hooks.generate_paths() : 0;
}

}  // namespace tarnwick
