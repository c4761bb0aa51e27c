// Contour distances from element ends and element crossings.
#include "pocket/contour_dist.h"

#include <cmath>

#include "pocket/elem_isect.h"

namespace tarnwick {

double contour_contour_min_dist(const pocket_element* c1, int n1, const pocket_element* c2,
                                int n2) {
    if (c1 == nullptr || c2 == nullptr || n1 <= 0 || n2 <= 0) return 0.0;
    double best = -1.0;
    // A negative best means that no distance has been taken yet, so the first one is accepted
    // whatever its size.
    auto take = [&best](double d) {
        if (best < 0.0 || d < best) best = d;
    };
    for (int i = 0; i < n1; ++i) {
        take(pt_contour_min_dist(elem_start(c1[i]), c2, n2));
        take(pt_contour_min_dist(elem_end(c1[i]), c2, n2));
        // End distances alone miss crossings in mid-element: two lines of length 10 crossing at
        // right angles in their middles have ends 5 away from each other, yet the distance is 0.
        for (int j = 0; j < n2; ++j) {
            pt2 pts[2]{};
            int r = 0;
            if (elem_is_line(c1[i]) && elem_is_line(c2[j])) r = elem_intersect_line_line(&c1[i], &c2[j], pts);
            if (elem_is_line(c1[i]) && elem_is_arc(c2[j])) r = elem_intersect_line_arc(&c1[i], &c2[j], pts);
            // The line goes first in the mixed call, hence the swapped arguments; only the count r
            // matters, not the points.
            if (elem_is_arc(c1[i]) && elem_is_line(c2[j])) r = elem_intersect_line_arc(&c2[j], &c1[i], pts);
            if (elem_is_arc(c1[i]) && elem_is_arc(c2[j])) r = elem_intersect_arc_arc(&c1[i], &c2[j], pts);
            if (r != 0) return 0.0;
        }
    }
    for (int j = 0; j < n2; ++j) {
        take(pt_contour_min_dist(elem_start(c2[j]), c1, n1));
        take(pt_contour_min_dist(elem_end(c2[j]), c1, n1));
    }
    return best < 0.0 ? 0.0 : best;
}

}  // namespace tarnwick
