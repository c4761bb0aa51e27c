// stand-in
#include "zlevel/zholder_store.h"

#include "paths/emit.h"

namespace tarnwick {

// Emits the path during the call and returns the emitter's result, so nothing waits for a later
// flush.
int holdercoll_store_path(point_list* path, const link_params* lp, const model* m) {
    return emit_path_with_macros(path, lp, m);
}

void holdercoll_set_last_info(const link_params*) {}

}  // namespace tarnwick
