// stand-in
#include "pocket/strategy_open.h"

#include "pocket/pocket_dispatch.h"

namespace tarnwick {
// Adds no setup of its own; the result is that of pocket_generate_paths.
int pocket_open_pocket() { return pocket_generate_paths(); }
}  // namespace tarnwick
