// The covered-hatch filter: removes the hatches of a segment list that a traced 3D profile
// contour covers, scanning only the window of candidates around each contour segment.
#pragma once

#include "curves/pkont3d.h"
#include "geom/stellist.h"

namespace tarnwick {

// Removes the hatches covered by the contour's segments [first, end); 1, 0 for a list of
// another kind, -1 when memory runs out (reported); 1 at once for a null list or contour.
int stellist_filter_by_contour(stellist* list, const pkont3d* pk, int first, int end);

}  // namespace tarnwick
