// Settings and services the open-edge strategies read that the pocket cycle's parameters
// stage and default path generation provide. The values here are least forms: weak
// definitions that the parameters stage's own definitions replace, and a hook through which
// the strategies reach the default path generation.
#pragma once

#include "pocket/pocket_params.h"
#include "pocket/stock_rings.h"

namespace tarnwick {

// Levels with more contours than this have MAIN reordered by distance before their passes.
inline constexpr int strategy_reorder_contours = 40;

// Sets the stockOutin switch and the move output's copy of it together.
void stock_outin_switch_set(int value);
// "allowSingleCut" and "singleCutOverlapFactor" as the dispatch copies them for stockOutin.
extern int pocket_allow_single_cut;
extern double pocket_single_cut_overlap;
// Cutting diameter / tool diameter.
extern double pocket_cut_ratio;
// "filletCorners".
extern int pocket_fillet_corners;
// The containment check of the contour offset (1 on).
extern int offset_containment_check;
// The extra distance of the next ring offset.
extern double pocket_next_ring_extra;

// The default path generation of a level; the strategy dispatch sets it. Unset: 0.
struct pocket_strategy_hooks {
    int (*generate_paths)() = nullptr;
};
extern pocket_strategy_hooks g_pocket_strategy_hooks;
[[nodiscard]] int pocket_default_generation();


}  // namespace tarnwick
