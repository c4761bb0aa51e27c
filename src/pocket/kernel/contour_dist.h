// Distances between whole pocket contours.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

// Smallest elem_contour_nearest over the elements of c1 (the first on equal values): the
// element pairs are measured by their end points (and, for arcs, by the points on the line
// through the centres), so two crossing lines count with the distance of their nearest end
// point, not 0. 0 for an empty c1 or c2.
[[nodiscard]] double contour_contour_min_dist(const pocket_element* c1, int n1,
                                              const pocket_element* c2, int n2);

}  // namespace tarnwick
