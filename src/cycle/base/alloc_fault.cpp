// The allocation-failure countdown of the point-list family.
#include "cycle/base/alloc_fault.h"

namespace tarnwick {
namespace {

constinit int g_alloc_fault_skip = 0;   // allocations still to let through
constinit int g_alloc_fault_fails = 0;  // allocations to refuse after those

}  // namespace

void alloc_fault_arm(int first, int how_many) {
    g_alloc_fault_skip = first > 0 ? first - 1 : 0;
    g_alloc_fault_fails = first > 0 && how_many > 0 ? how_many : 0;
}

bool alloc_fault_hit() {
    if (g_alloc_fault_fails <= 0) return false;
    if (g_alloc_fault_skip > 0) {
        --g_alloc_fault_skip;
        return false;
    }
    --g_alloc_fault_fails;
    return true;
}

}  // namespace tarnwick
