// Least forms of the strategy settings (weak: the parameters stage's definitions win) and the
// reversal of a whole layer.
#include "pocket/strategy_settings.h"

#include <vector>

#include "pocket/layer.h"
#include "pocket/pocket_move_settings.h"

namespace tarnwick {

[[gnu::weak]] int pocket_allow_single_cut = 0;
[[gnu::weak]] double pocket_single_cut_overlap = 0.9;
[[gnu::weak]] double pocket_cut_ratio = 1.0;
[[gnu::weak]] int offset_containment_check = 1;
[[gnu::weak]] int pocket_fillet_corners = 0;
[[gnu::weak]] double pocket_next_ring_extra = 0.0;

pocket_strategy_hooks g_pocket_strategy_hooks{};

void stock_outin_switch_set(int value) {
    pocket_stock_outin_on = value;
    g_pocket_moves.stock_outin = value;
}

int pocket_default_generation() {
    return g_pocket_strategy_hooks.generate_paths != nullptr ? g_pocket_strategy_hooks.generate_paths() : 0;
}

}  // namespace tarnwick
