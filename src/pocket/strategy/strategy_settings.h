// Settings and services the open-edge strategies read: the stock strategy's single-cut
// settings, and a hook through which the strategies reach the default path generation. The
// cutting ratio and the fillet-corners copy come from the check stage, the extra distance of
// the next ring from the layer offsets.
#pragma once

namespace tarnwick {

// Levels with more contours than this have MAIN reordered by distance before their passes.
inline constexpr int strategy_reorder_contours = 40;

// Sets the stockOutin switch and the move output's copy of it together.
void stock_outin_switch_set(int value);

// The default path generation of a level through g_pocket_state.kept.strategy_hooks
// (pocket_strategy_hooks); 0 while the dispatch has set none.
[[nodiscard]] int pocket_default_generation();

}  // namespace tarnwick
