// The room of the pocket switches' allowance table. The switches and tool values that the
// offsets, fillets, links and strategies read (set by the cycle's parameters and check stages for
// a run) are fields of the kernel's run state, pocket_state.h.
#pragma once

namespace tarnwick {

inline constexpr int pocket_allowances_max = 12000;

}  // namespace tarnwick
