// The run state of the rest cycle: the one record of every rest floor's run values.
#include "rest/setup/rest_state.h"

namespace tarnwick {

constinit rest_state g_rest_state{};

void fillet_relmode_set(int on) { g_rest_state.relmode = on; }
void fillet_extend_set(int on) { g_rest_state.extend = on; }

}  // namespace tarnwick
