// The emission of a held-back roughing contour with its holder check, which both the level
// driver (zrough) and the deferred holder store's spiral closing (zholder) call. It lives in its
// own header so that neither of the two includes the other's.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// Emits a held-back contour with its holder check; 1 emitted (the path is emptied), 0 for an
// empty path, -1 failure, -2 holder collision or emission stop (zrough_stopped).
int path_check_holder_collision(point_list* path, const link_params* lp, model* m, double closing);

}  // namespace tarnwick
