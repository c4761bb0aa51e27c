// The narrow-contour test: whether a contour is everywhere close to another part of itself,
// so that an offset of it may leave pieces that need checking.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

// 1 when every sample of the contour, about every 3 x d, has another element within 1.5 x d.
[[nodiscard]] int contour_is_narrow(const pocket_element* e, int n, double d);

}  // namespace tarnwick
