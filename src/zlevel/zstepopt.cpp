// stand-in
#include "zlevel/zstepopt.h"

namespace tarnwick {

int stepopti_zfin(stepopti_record*, trilist*, dbl_list*, const char*) { return 1; }
int stepopti_dropnet_to_file(model*, const DropNet*, kont2d_contour*, zlevels*, const char*) {
    return 1;
}

}  // namespace tarnwick
