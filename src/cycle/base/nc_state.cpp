// The NC output state and the operations on it that the lower subsystems need: the current
// output cycle, the buffering mode and NC text lines.
#include "cycle/base/nc_state.h"

#include "cycle/base/cycle_state.h"
#include "cycle/base/emit.h"

namespace tarnwick {

void nc_set_context(cycle_class* cycle) { g_nc_state.cycle = cycle; }
cycle_class* nc_context() { return g_nc_state.cycle; }
void nc_set_point_buffering(int mode) { g_nc_state.point_buffering = mode; }
int nc_point_buffering() { return g_nc_state.point_buffering; }

int nc_text_line(const char* text) {
    if (g_nc_state.cycle != nullptr) nc_text(g_nc_state.cycle, text);
    return 0;
}

double clearance_plane_offset() { return g_cycle_state.clearance_offset; }
void clearance_plane_offset_set(double offset) { g_cycle_state.clearance_offset = offset; }

}  // namespace tarnwick
