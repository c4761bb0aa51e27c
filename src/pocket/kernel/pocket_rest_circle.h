// The rest circle of the rest passes: the first element of the rest contour being pocketed,
// and the test by which the offset piece filter keeps pieces that start inside it.
#pragma once

#include "geom/types.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

struct rest_circle_rec {
    pt2 centre;
    pt2 start;
    pt2 end;
    double radius;
};

void rest_arc_set(pt2 centre, pt2 start, pt2 end, double radius);
// 0 when a rest pass is active, the contour does not cross the rest circle and its start lies
// inside it; otherwise 1.
[[nodiscard]] int rest_start_outside_circle(const pocket_element* contour, int count);

}  // namespace tarnwick
