// The allocation-failure countdowns: the module's allocation helpers and operator new.
#include "cycle/base/alloc_fault.h"

namespace tarnwick {
namespace {

struct countdown {
    int skip = 0;   // allocations still to let through
    int fails = 0;  // allocations to refuse after those
};

constinit countdown g_alloc_fault{};
constinit countdown g_alloc_fault_new{};

void arm(countdown& c, int first, int how_many) {
    c.skip = first > 0 ? first - 1 : 0;
    c.fails = first > 0 && how_many > 0 ? how_many : 0;
}

bool hit(countdown& c) {
    if (c.fails <= 0) return false;
    if (c.skip > 0) {
        --c.skip;
        return false;
    }
    --c.fails;
    return true;
}

}  // namespace

void alloc_fault_arm(int first, int how_many) { arm(g_alloc_fault, first, how_many); }

bool alloc_fault_hit() { return hit(g_alloc_fault); }

void alloc_fault_arm_new(int first, int how_many) { arm(g_alloc_fault_new, first, how_many); }

bool alloc_fault_new_hit() noexcept { return hit(g_alloc_fault_new); }

}  // namespace tarnwick
