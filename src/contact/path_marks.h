// The collision marking of a path against a second model (a stock or roughing model): the
// points at which the tool, standing on its axis, meets the model become breaks, so that only
// the free runs of the path are machined. The complement of path_mark_free_points; both rest
// on the directional test of the model contact dispatch.
#pragma once

#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// Turns every point (breaks are not tested) at which the tool along its axis meets the model
// (model_contact_dir with the free-marking search, not free) into a break (type 2). The axis
// is the point's second vector when use_axes is set and the path has them, else (0, 0, 1).
// With refine set it first inserts a free point within the model's step_min of every
// transition between a colliding and a free point. 1 when a point was marked, 0 when none, -1
// for a null path, model or tool.
int path_mark_collisions(point_list* path, model* m, int refine, int use_axes);

}  // namespace tarnwick
