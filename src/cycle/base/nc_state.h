// The module-global state of the NC output layer. Only the current output cycle lives here,
// at the bottom of the library, because numbered messages leave through it; the rest of the
// layer sits with the cycle stages.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// The cycle that receives every record of the NC output layer and every numbered message;
// null until set, never reset.
void nc_set_context(cycle_class* cycle);
[[nodiscard]] cycle_class* nc_context();
// Point buffering of feed points: 0 off, 1 written as a spline, 2 as a polyline.
void nc_set_point_buffering(int mode);
[[nodiscard]] int nc_point_buffering();

}  // namespace tarnwick
