// stand-in
#include "pocket/strategy_stock.h"

#include "pocket/pocket_dispatch.h"
#include "pocket/pocket_traverse.h"

namespace tarnwick {
// Forwards level generation to pocket_generate_paths and traversal to pocket_traverse_default,
// handing back their results unchanged.
int pocket_stock_outin() { return pocket_generate_paths(); }
int pocket_traverse_outside_in(int start, double distance, int selection) {
    (void)selection;
    // The third argument is 0 whatever selection the caller passes.
    return pocket_traverse_default(start, distance, 0);
}
}  // namespace tarnwick
