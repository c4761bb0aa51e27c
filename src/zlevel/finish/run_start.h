// The Z-level subsystem's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the module-wide state of the Z-level floors back to its load values: the control's level
// range, lists and plunge point, the roughing state with its model copy, stock and lists, the
// held contour and reverse toggle of the roughing levels, the retry counters of the level loop
// and of the pencil cut control (whose alternating shift would otherwise go on from the run
// before), the cut control's grid and contour, the holder-collision store, the start indices
// of the fillet searches, the exchange writer's last end point, the contour mode and
// refinement count, the point tolerance, the spiral markers, the slope boundary path and
// offset, and the level pockets' work lists. Kept: the stored level contour path of *ZOPT_WRITE,
// which a later run reads with *ZOPT_READ by design, the step boundary file's block numbers and
// first-call mark (its blocks are numbered once per process, and the control empties the file
// before each step optimisation), the level contour files' block counter and the debug copies'
// counter.
void zlevel_run_start();

// The finishing floor's pieces, one per file that keeps run state.
void zfillet_run_start();
void zfin_retry_run_start();
void zgroup_pocket_run_start();
void zfin_control_run_start();

}  // namespace tarnwick
