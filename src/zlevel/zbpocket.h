// stand-in: the level boundary pocket. Until it exists, no flat area is pocketed.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

// 0 done (here: nothing machined), -2 cancelled or holder collision, -3 no memory, -6 no
// pieces, -7 contact or output failure.
int level_boundary_pocket(const link_params* lp, model* m, const char* boundary_file, int pocket_mode);

}  // namespace tarnwick
