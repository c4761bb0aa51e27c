// Contour distance by the nearest points of their element pairs (see ring_link.h).
#include "pocket/kernel/contour_dist.h"

#include "pocket/kernel/ring_link.h"

namespace tarnwick {

double contour_contour_min_dist(const pocket_element* c1, int n1, const pocket_element* c2,
                                int n2) {
    if (c1 == nullptr || c2 == nullptr || n1 <= 0 || n2 <= 0) return 0.0;
    return contour_contour_nearest(c1, n1, c2, n2, nullptr, nullptr);
}

}  // namespace tarnwick
