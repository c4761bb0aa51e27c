// stand-in
#pragma once

#include "curves/pkont3d.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "zlevel/zpath_list.h"

namespace tarnwick {

int zlevel_generate_toolpaths(const link_params* lp, model* m, zpath_list* list,
                              pkont3d* profile, kont2d_contour* boundary);

}  // namespace tarnwick
