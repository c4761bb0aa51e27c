// Boundary parameter and point tests.
#include "models/boundary_tests.h"

#include "geom/seg2geom.h"

namespace tarnwick {

int boundary_param_inside(const boundary_rec* b, double t) {
    if (b == nullptr) return 1;
    if (b->intervals == nullptr) return 0;
    for (int i = 0; i < b->interval_count; ++i) {
        // Ascending order justifies this early exit: with intervals 0..1 and 2..3, t = 1.5 passes
        // the first, then 2 - 0.00001 > 1.5 ends the search.
        if (b->intervals[i].from - boundary_param_tol > t) return 0;
        if (t < b->intervals[i].to + boundary_param_tol) return 1;
    }
    return 0;
}

int boundary_contains_point(const boundary_rec* b, const vec3* p) {
    if (b == nullptr) return 1;
    if (b->segments == nullptr || b->segment_count <= 0 || p == nullptr) return 0;
    // Only x and y count, so z has no influence.
    const pt2 q{p->x, p->y};
    return contour2_winding(b->segments, b->segment_count, &q);
}

}  // namespace tarnwick
