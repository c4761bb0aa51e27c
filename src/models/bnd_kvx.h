// Conversion of a cycle's exchange-format geometry source into the boundary, profile and
// synchronisation work files its geometry readers take.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// Number of closed blocks written, or -1 when the source cannot be read.
int bnd_from_kvx(cycle_class* cycle);

}  // namespace tarnwick
