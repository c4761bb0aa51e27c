// Shapes for the contour tests: closed polygons as contours, squares in either orientation,
// island and set links, and an owner that frees a contour set.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geom/geom_testutil.h"
#include "geom/kont2d.h"

namespace tarnwick::testshapes {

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

// Links the island at the end of the parent's island list.
inline void add_island(kont2d_contour* parent, kont2d_contour* island) {
    kont2d_contour** slot = &parent->first_island;
    kont2d_contour* back = parent;
    while (*slot != nullptr) {
        back = *slot;
        slot = &(*slot)->next;
    }
    *slot = island;
    island->back = back;
}

// The contours linked by next, in order, as one flat set; null for none.
inline kont2d_contour* chain(const std::vector<kont2d_contour*>& contours) {
    for (std::size_t i = 1; i < contours.size(); ++i) {
        contours[i - 1]->next = contours[i];
        contours[i]->back = contours[i - 1];
    }
    return contours.empty() ? nullptr : contours[0];
}

// Signed area of a set: every outer contour with its islands.
inline double set_area(const kont2d_contour* set) {
    double sum = 0;
    for (const kont2d_contour* k = set; k != nullptr; k = k->next) sum += kont2d_area(k);
    return sum;
}

}  // namespace tarnwick::testshapes
