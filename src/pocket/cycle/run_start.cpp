// The pocket cycle's run start (see run_start.h): each floor's record is put back by its own
// reset, beside its storage.
#include "pocket/cycle/run_start.h"

#include "cycle/base/kernel.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_cycle_state.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/strategy/pocket_strategy_state.h"

namespace tarnwick {

void pocket_run_start() {
    pocketsub_run_start();
    pocket_state_reset();
}

void pocket_state_reset() {
    pocket_cycle_state_reset();
    pocket_kernel_state_reset();
    pocket_strategy_state_reset();
}

void pocketsub_run_start() {
    pocketsub_state_reset();
    g_pocket_kernel.pocket_current_cycle = nullptr;
    // The level runner switches the class to its own parameter-file reader for its runs.
    cycle_class& c = pocket_cycle_class;
    if (c.initialised != 0 && c.parent != nullptr) {
        const auto slot = static_cast<std::size_t>(cycle_slot::read_parameter_file);
        c.slots[slot] = c.parent->slots[slot];
    }
}

}  // namespace tarnwick
