// stand-in
#include "zlevel/zrough.h"

namespace tarnwick {

int zrough_level(point_list*, const link_params*, model*, pkont3d*) { return 1; }

}  // namespace tarnwick
