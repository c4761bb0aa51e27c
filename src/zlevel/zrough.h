// stand-in
#pragma once

#include "curves/pkont3d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// Declares a single entry point working on a point list, a model and a pkont3d, with an int
// status.
int zrough_level(point_list* apt, const link_params* lp, model* m, pkont3d* profile);

}  // namespace tarnwick
