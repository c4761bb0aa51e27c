// stand-in
#include "zlevel/zgroup_pocket.h"

namespace tarnwick {

int zlevel_generate_toolpaths(const link_params*, model*, zpath_list*, pkont3d*,
                              kont2d_contour*) {
    return 0;
}

}  // namespace tarnwick
