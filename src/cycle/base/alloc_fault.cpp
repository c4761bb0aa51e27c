// The allocation-failure countdowns: the module's allocation helpers and operator new.
#include "cycle/base/alloc_fault.h"

#include "cycle/base/cycle_state.h"

namespace tarnwick {
namespace {

void arm(alloc_countdown& c, int first, int how_many) {
    c.skip = first > 0 ? first - 1 : 0;
    // A non-positive first or how_many leaves fails at 0, which hit treats as disarmed.
    c.fails = first > 0 && how_many > 0 ? how_many : 0;
}

// Skips run out before failures: armed with 3 and 2, calls three and four return true, later ones
// false.
bool hit(alloc_countdown& c) {
    if (c.fails <= 0) return false;
    if (c.skip > 0) {
        --c.skip;
        return false;
    }
    --c.fails;
    return true;
}

}  // namespace

void alloc_fault_arm(int first, int how_many) { arm(g_cycle_state.alloc_fault, first, how_many); }

bool alloc_fault_hit() { return hit(g_cycle_state.alloc_fault); }

// Uses its own counters, so arming it leaves the other countdown's progress alone.
void alloc_fault_arm_new(int first, int how_many) {
    arm(g_cycle_state.alloc_fault_new, first, how_many);
}

bool alloc_fault_new_hit() noexcept { return hit(g_cycle_state.alloc_fault_new); }

}  // namespace tarnwick
