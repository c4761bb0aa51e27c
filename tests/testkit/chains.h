// Chains of 2D segments and the point lists they are made from: polylines, closed point rings,
// points along lines and arcs, a square and a dumbbell; checks of a chain's closure and
// connection, its bounding box and its clearance from a source chain.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "geom/seg2geom.h"
#include "geom/types.h"

namespace testkit {

using chain = std::vector<tarnwick::seg2>;

// One segment per consecutive pair of points.
inline chain chain_of(const std::vector<tarnwick::pt2>& points) {
    chain c;
    for (std::size_t i = 1; i < points.size(); ++i)
        c.push_back(tarnwick::seg2{points[i - 1].x, points[i - 1].y, points[i].x, points[i].y});
    return c;
}

// The points with the first repeated at the end, so that chain_of closes the ring.
inline std::vector<tarnwick::pt2> closed(std::vector<tarnwick::pt2> points) {
    if (!points.empty()) points.push_back(points.front());
    return points;
}

// Corners from (x0, y0), counter-clockwise unless ccw is false.
inline std::vector<tarnwick::pt2> square(double x0, double y0, double side, bool ccw = true) {
    std::vector<tarnwick::pt2> p{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (!ccw) return {p[0], p[3], p[2], p[1]};
    return p;
}

// Two 10 x 10 boxes joined by a neck 2 wide and 10 long, counter-clockwise, closed.
inline std::vector<tarnwick::pt2> dumbbell() {
    return {{0, 0},   {10, 0}, {10, 4}, {20, 4},  {20, 0}, {30, 0}, {30, 10},
            {20, 10}, {20, 6}, {10, 6}, {10, 10}, {0, 10}, {0, 0}};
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

inline bool chain_closed(const tarnwick::seg2* s, int n, double tol = 1e-5) {
    return n > 0 && std::fabs(s[0].x1 - s[n - 1].x2) < tol && std::fabs(s[0].y1 - s[n - 1].y2) < tol;
}

inline bool chain_connected(const tarnwick::seg2* s, int n, double tol = 1e-5) {
    for (int i = 1; i < n; ++i) {
        if (std::fabs(s[i - 1].x2 - s[i].x1) >= tol || std::fabs(s[i - 1].y2 - s[i].y1) >= tol) return false;
    }
    return true;
}

using tarnwick::box2;

inline box2 chain_box(const tarnwick::seg2* s, int n) {
    box2 b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
           -std::numeric_limits<double>::max()};
    for (int i = 0; i < n; ++i) {
        b.xmin = std::min({b.xmin, s[i].x1, s[i].x2});
        b.ymin = std::min({b.ymin, s[i].y1, s[i].y2});
        b.xmax = std::max({b.xmax, s[i].x1, s[i].x2});
        b.ymax = std::max({b.ymax, s[i].y1, s[i].y2});
    }
    return b;
}

// Smallest distance of any end point of the result to the source chain.
inline double min_clearance(const chain& source, const tarnwick::seg2* result, int n) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < n; ++i) {
        for (const tarnwick::pt2& p : {tarnwick::pt2{result[i].x1, result[i].y1}, tarnwick::pt2{result[i].x2, result[i].y2}}) {
            int index = 0;
            best = std::min(best, tarnwick::segs2_nearest(&p, source.data(), static_cast<int>(source.size()), &index));
        }
    }
    return best;
}

inline double seg_len(const tarnwick::seg2& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); }

}  // namespace testkit
