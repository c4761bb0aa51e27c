// The geometry foundation's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the module-wide values of this folder that a run may change back to their load values:
// the frames and the workplane, the taper record, the contour library's switches, the point
// list caches and reduction switches, the segment-order optimiser's window and bound, the
// offset tables and the plane-info callback. The boundary text's block counters and the
// contour dump counter keep counting (they number blocks and debug files of the process and
// never change a result).
void geom_run_start();

}  // namespace tarnwick
