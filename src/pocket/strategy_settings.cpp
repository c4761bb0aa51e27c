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

int layer_reverse_all(const char* name) {
    const int n = layer_count(name);
    std::vector<pocket_element> e;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) return -1;
        e.resize(static_cast<std::size_t>(h.count > 0 ? h.count : 0));
        if (layer_get(name, e.data(), &h, i) < 0) return -1;
        contour_reverse(e.data(), h.count);
        h.ccw = h.ccw != 0 ? 0 : 1;
        h.left_side = h.left_side != 0 ? 0 : 1;
        for (pocket_element& el : e) {
            if (el.tag >= 0) el.tag = i;
        }
        if (layer_replace(name, e.data(), &h, i) == 0) return -1;
    }
    return 0;
}

}  // namespace tarnwick
