// The linking subsystem's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the module-wide state of this folder back to its load values: the link state with its
// modes, hooks and context (link_run_start), the point sink's last position, callbacks and
// events, the link curves, the macro settings (kind-16 value, plain retract, path height, the
// macro file names) and the chain orientation mode.
void paths_run_start();

}  // namespace tarnwick
