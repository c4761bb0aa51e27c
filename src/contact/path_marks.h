// stand-in: the collision marking of a path against a second model (a stock). Only the plain
// form is here: no refinement at the transitions and no tool axes.
#pragma once

#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// Turns every point at which the tool, dropped onto the model at the point's XY, rests above
// the point by more than the model's contact tolerance into a break (type 2); 1 when one was
// marked, 0 when none, -1 for a null path or model.
int path_mark_collisions(point_list* path, model* m, int refine, int use_axes);

}  // namespace tarnwick
