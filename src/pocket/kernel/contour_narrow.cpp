// Narrow-contour test. Samples near an element's own ends would find the neighbouring element
// at once, so while a sample is still near an end a neighbour counts only when it is much
// nearer than that end.
#include "pocket/kernel/contour_narrow.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

constexpr double narrow_spacing = 3.0;
constexpr double narrow_reach = 1.5;
constexpr double narrow_neighbour = 0.3;

}  // namespace

int contour_is_narrow(const pocket_element* e, int n, double d) {
    if (e == nullptr || n <= 0 || !(d > 0.0)) return 0;
    for (int i = 0; i < n; ++i) {
        int f = 1;
        const double len = elem_length(&e[i]);
        const double kd = std::floor(len / (narrow_spacing * d));
        const int k = kd > 1e6 ? 1000000 : static_cast<int>(kd);
        const pt2 s = elem_start(e[i]);
        const pt2 t = elem_end(e[i]);
        for (int j = 1; j <= k + 1; ++j) {
            const double frac = static_cast<double>(j) / static_cast<double>(k + 2);
            pt2 p{};
            if (elem_is_arc(e[i])) {
                arc_point_at(&e[i], frac, &p);
            } else {
                p = {s.x + frac * (t.x - s.x), s.y + frac * (t.y - s.y)};
            }
            const double ds = pt2_dist(p, s);
            const double de = pt2_dist(p, t);
            const double s0 = std::min(ds, de);
            if (ds < d || de < d) f = 0;
            if (n <= 3 && i == 0 && f == 0) continue;
            double m = narrow_reach * d + 1.0;
            for (int jj = 0; jj < n; ++jj) {
                if (jj == i) continue;
                pt2 near{};
                const double dist = pt_elem_dist(p, &e[jj], &near);
                const bool neighbour = jj == (i + 1) % n || jj == (i + n - 1) % n;
                if (f != 0 && neighbour && dist >= narrow_neighbour * s0) continue;
                m = std::min(m, dist);
            }
            if (m > narrow_reach * d) return 0;
        }
    }
    return 1;
}

}  // namespace tarnwick
