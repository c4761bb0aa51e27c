// The roughing floor's part of a Z-level run's start: one piece per file that keeps run state.
#pragma once

namespace tarnwick {

// The contour mode and refinement count of the level contours.
void arczpath_run_start();
// The pencil cut control's retry counter and its alternating shift, which would otherwise go on
// from the run before.
void zcut_run_start();
// The roughing state with its model copy, stock and lists.
void zrough_run_start();
// The slope boundary path and offset.
void zflatbnd_run_start();
// The holder-collision store.
void holdercoll_run_start();

}  // namespace tarnwick
