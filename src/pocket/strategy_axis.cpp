// stand-in
#include "pocket/strategy_axis.h"

#include "pocket/pocket_dispatch.h"

namespace tarnwick {
// Leaves the whole job to pocket_generate_paths and returns its result unchanged.
int pocket_axis_parallel() { return pocket_generate_paths(); }
}  // namespace tarnwick
