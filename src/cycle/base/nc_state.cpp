// Current output cycle of the NC output layer.
#include "cycle/base/nc_state.h"

namespace tarnwick {
namespace {
cycle_class* g_nc_cycle = nullptr;
}

void nc_set_context(cycle_class* cycle) { g_nc_cycle = cycle; }
cycle_class* nc_context() { return g_nc_cycle; }

}  // namespace tarnwick
