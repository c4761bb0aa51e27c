// Gift wrapping: from the start point, repeatedly take the point whose pseudo-angle seen from
// the last hull point is the smallest one past the previous edge's. The start point is copied
// behind the points (out[count]) so that coming back to it ends the walk.
#include "geom/convex_hull.h"

#include <cmath>
#include <utility>

namespace tarnwick {

double pseudo_angle(const pt2* p, const pt2* q) {
    const double dx = p->x - q->x;
    const double dy = p->y - q->y;
    double t = 0.0;
    if (!(std::fabs(dx) < convex_hull_tol && std::fabs(dy) < convex_hull_tol))
        t = dy / (std::fabs(dx) + std::fabs(dy));
    if (dx < -convex_hull_tol) return (2.0 - t) * 90.0;
    if (dy < -convex_hull_tol) return (t + 4.0) * 90.0;
    return t * 90.0;
}

std::int32_t convex_hull_2d(const pt2* points, std::int32_t count, pt2* out) {
    if (points == nullptr || out == nullptr || count <= 0) return 0;
    std::int32_t start = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = points[i];
        const pt2& p = points[i];
        const pt2& s = points[start];
        if (std::fabs(p.y - s.y) < convex_hull_tol) {
            if (p.x > s.x) start = i;
        } else if (p.y < s.y) {
            start = i;
        }
    }
    out[count] = out[start];
    std::int32_t n = 0;
    std::int32_t chosen = start;
    double previous = 0.0;
    for (;;) {
        std::swap(out[n], out[chosen]);
        ++n;
        chosen = -1;
        double best = 0.0;
        for (std::int32_t i = n; i <= count; ++i) {
            const double a = pseudo_angle(&out[i], &out[n - 1]);
            const bool past = a > previous || (previous > 0.0 && a == previous);
            if (past && (chosen < 0 || a < best)) {
                chosen = i;
                best = a;
            }
        }
        if (chosen < 0 || chosen == count) return n;
        previous = best;
    }
}

}  // namespace tarnwick
