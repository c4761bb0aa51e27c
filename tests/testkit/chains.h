// Chains of 2D segments for the line/arc fitting tests: points along lines and arcs joined
// into polylines, and a guard that sets the fitting step for one test and puts it back.
#pragma once

#include <cmath>
#include <vector>

#include "curves/zmil_lines_arcs.h"
#include "geom/types.h"

namespace testkit {

using chain = std::vector<tarnwick::seg2>;

inline chain polyline(const std::vector<tarnwick::pt2>& points) {
    chain c;
    for (std::size_t i = 1; i < points.size(); ++i)
        c.push_back(tarnwick::seg2{points[i - 1].x, points[i - 1].y, points[i].x, points[i].y});
    return c;
}

// n + 1 points on the circle from angle a0 over the (signed) sweep.
inline std::vector<tarnwick::pt2> arc_points(tarnwick::pt2 c, double r, double a0, double sweep, int n) {
    std::vector<tarnwick::pt2> p;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        p.push_back(tarnwick::pt2{c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return p;
}

inline std::vector<tarnwick::pt2> line_points(tarnwick::pt2 a, tarnwick::pt2 b, int n) {
    std::vector<tarnwick::pt2> p;
    for (int i = 0; i <= n; ++i) p.push_back(tarnwick::pt2{a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
    return p;
}

// Appends the points, leaving out one that repeats the last point.
inline void add_points(std::vector<tarnwick::pt2>& p, const std::vector<tarnwick::pt2>& more) {
    for (const tarnwick::pt2& q : more) {
        if (!p.empty() && std::hypot(p.back().x - q.x, p.back().y - q.y) < 1e-9) continue;
        p.push_back(q);
    }
}

struct fit_step {
    double saved = tarnwick::zmil_fit_tolerance_get();
    explicit fit_step(double step) { tarnwick::zmil_fit_tolerance_set(step); }
    ~fit_step() { tarnwick::zmil_fit_tolerance_set(saved); }
    fit_step(const fit_step&) = delete;
    fit_step& operator=(const fit_step&) = delete;
};

}  // namespace testkit
