// stand-in: the store of the deferred holder pass. Until that pass exists, storing is off: a
// path handed over is emitted at once.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// The result of emit_path_with_macros for the path.
int holdercoll_store_path(point_list* path, const link_params* lp, const model* m);
// Nothing to record without a store.
void holdercoll_set_last_info(const link_params* lp);

}  // namespace tarnwick
