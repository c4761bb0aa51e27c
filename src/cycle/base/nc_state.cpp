// Current output cycle of the NC output layer.
#include "cycle/base/nc_state.h"

namespace tarnwick {
namespace {
cycle_class* g_nc_cycle = nullptr;
int g_point_buffering = 0;
}  // namespace

void nc_set_context(cycle_class* cycle) { g_nc_cycle = cycle; }
cycle_class* nc_context() { return g_nc_cycle; }
void nc_set_point_buffering(int mode) { g_point_buffering = mode; }
int nc_point_buffering() { return g_point_buffering; }

}  // namespace tarnwick
