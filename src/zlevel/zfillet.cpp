// stand-in
#include "zlevel/zfillet.h"

namespace tarnwick {

int zpath_offset_levels_run(zpath_list*, kont2d_contour*, double) { return 0; }

}  // namespace tarnwick
