// stand-in
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"

namespace tarnwick {

int holder_collision_check(model* m, const link_params* lp, point_list* path, int mode, double widen);
int holder_collision_check_avoid(model* m, const link_params* lp, point_list* path, int mode,
                                 double widen);
int tool_drop_check(model* m, const vec3* p, vec3* out);

}  // namespace tarnwick
