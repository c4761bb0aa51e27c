// The winding of a contour round a point as the summed sweep of every segment, one atan per
// end: the slow reference that the geometry's turn count and the contact engine's boundary
// test must match decision for decision.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "geom/seg2geom.h"

namespace testkit {

// -1, 0 or 1 as the summed sweep lies below, within or above contour2_winding_min.
inline int winding_by_angle_sum(const std::vector<tarnwick::seg2>& c, const tarnwick::pt2& q) {
    using namespace tarnwick;
    double sum = 0.0;
    for (const seg2& s : c) {
        const double ux = s.x1 - q.x, uy = s.y1 - q.y, vx = s.x2 - q.x, vy = s.y2 - q.y;
        const double w = ux * vy - uy * vx;
        if (w == 0.0) continue;
        double r = angle2_of(vy, vx) - angle2_of(uy, ux);
        if (w > 0.0 && r < -angle2_zero) r += 2 * std::numbers::pi;
        if (w < 0.0 && r > angle2_zero) r -= 2 * std::numbers::pi;
        sum += r;
    }
    if (sum < -contour2_winding_min) return -1;
    if (sum > contour2_winding_min) return 1;
    return 0;
}

}  // namespace testkit
