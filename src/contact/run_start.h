// The contact subsystem's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the module-wide state of this folder back to its load values: no model installed in the
// contact engines a and b (nor saved), no box arrays, the engines' heights and switches, the
// guide-curve trace switches, the directional contact's direction and cone switches, the
// refinement settings and switches (among them the clear-on-miss switch that the rest set-up
// turns on), the strict switches, the far-limit switch, the model option, the drop-net steep
// tolerances, the collision-tree build mode, the plane-information record, and the holder
// check: its collision data freed and its state cleared, so that a run never checks against
// the holder, head or part copy of the run before it.
void contact_run_start();

}  // namespace tarnwick
