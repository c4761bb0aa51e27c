// The curve library's part of a run's start.
#pragma once

namespace tarnwick {

// Puts the module-wide settings of this folder back to their load values: the arc radius
// bounds, the segment-chain offset's corner tolerance, the value stack and its default, the
// link-curve length limit, the open chains' default side and option, the current spline and
// the fitting step of the arc output filter. The robust offset's call counter keeps counting
// (it only chooses the one call of the process that writes a debug file).
void curves_run_start();

}  // namespace tarnwick
