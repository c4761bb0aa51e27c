// Shapes for the contour tests: closed polygons as contours, squares in either orientation and
// an owner that frees a contour set.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geom/geom_testutil.h"
#include "geom/kont2d.h"

namespace tarnwick::testshapes {

using kont2d_owner = std::unique_ptr<kont2d_contour, testutil::free_with<kont2d_free>>;

// The closed polygon through the points, marked closed, at height z.
inline kont2d_contour* polygon(const std::vector<pt2>& pts, double z = 0.0) {
    kont2d_contour* k = kont2d_new(nullptr, 0);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
        EXPECT_EQ(kont2d_append(k, seg2{a.x, a.y, b.x, b.y}), 1);
    }
    k->closed = 1;
    k->z = z;
    return k;
}

// Corners from (x0, y0), counter-clockwise unless ccw is false.
inline std::vector<pt2> square(double x0, double y0, double side, bool ccw = true) {
    std::vector<pt2> p{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (!ccw) return {p[0], p[3], p[2], p[1]};
    return p;
}

}  // namespace tarnwick::testshapes
