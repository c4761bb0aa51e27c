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

}  // namespace tarnwick
