// Distances between whole pocket contours.
#pragma once

#include "pocket/elem.h"

namespace tarnwick {

// Smallest distance between contour c1 and contour c2: 0 where they meet, otherwise the
// nearest approach of an element end of either to the other contour; 0 for an empty c1.
[[nodiscard]] double contour_contour_min_dist(const pocket_element* c1, int n1,
                                              const pocket_element* c2, int n2);

}  // namespace tarnwick
