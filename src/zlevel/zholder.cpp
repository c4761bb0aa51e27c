// stand-in
#include "zlevel/zholder.h"

namespace tarnwick {

// Both holder passes return 0 at once, leaving model and boundary as they were.
int holdercoll_check_paths(const link_params*, model*, const kont2d_contour*) { return 0; }
int holdercoll_order_nearest(const link_params*, model*, const kont2d_contour*) { return 0; }

}  // namespace tarnwick
