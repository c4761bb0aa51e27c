// The run-state record of the rest cycle, in its lowest floor: the switches that the set-up sets
// for the fillet paths of the curves floor. The run start puts them back to 0.
#pragma once

namespace tarnwick {

struct rest_state {
    // Switches of the fillet paths (0 at load), set by the rest set-up: the height limit
    // (*ZH_RELMODE) and the tangential extension of the reference curve's end (*EXTEND_TANG).
    int relmode = 0;
    int extend = 0;
};

extern rest_state g_rest_state;

void fillet_relmode_set(int on);
void fillet_extend_set(int on);

}  // namespace tarnwick
