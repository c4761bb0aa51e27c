// Polygon shapes for the contour tests: closed polygons as contours (the corner lists come from
// testkit/chains.h), island and set links, and the signed area of a set.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "geom/kont2d.h"
#include "testkit/chains.h"

namespace testkit {

// The closed polygon through the points, marked closed, at height z.
inline tarnwick::kont2d_contour* polygon(const std::vector<tarnwick::pt2>& pts, double z = 0.0) {
    tarnwick::kont2d_contour* k = tarnwick::kont2d_new(nullptr, 0);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const tarnwick::pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
        EXPECT_EQ(tarnwick::kont2d_append(k, tarnwick::seg2{a.x, a.y, b.x, b.y}), 1);
    }
    k->closed = 1;
    k->z = z;
    return k;
}

// Links the island at the end of the parent's island list.
inline void add_island(tarnwick::kont2d_contour* parent, tarnwick::kont2d_contour* island) {
    tarnwick::kont2d_contour** slot = &parent->first_island;
    tarnwick::kont2d_contour* back = parent;
    while (*slot != nullptr) {
        back = *slot;
        slot = &(*slot)->next;
    }
    *slot = island;
    island->back = back;
}

// The contours linked by next, in order, as one flat set; null for none.
inline tarnwick::kont2d_contour* link_set(const std::vector<tarnwick::kont2d_contour*>& contours) {
    for (std::size_t i = 1; i < contours.size(); ++i) {
        contours[i - 1]->next = contours[i];
        contours[i]->back = contours[i - 1];
    }
    return contours.empty() ? nullptr : contours[0];
}

// Signed area of a set: every outer contour with its islands.
inline double set_area(const tarnwick::kont2d_contour* set) {
    double sum = 0;
    for (const tarnwick::kont2d_contour* k = set; k != nullptr; k = k->next) sum += tarnwick::kont2d_area(k);
    return sum;
}

}  // namespace testkit
