// Stand-in for the pocket cycle record, until the family that owns it is built. Its owner
// replaces this file.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// The pocket cycle record on which the kernel emits its records; null until a cycle sets it.
extern cycle_class* pocket_current_cycle;

}  // namespace tarnwick
