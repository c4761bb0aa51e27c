// Basic geometric records: conversions and scalar helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom/types.h"

namespace tarnwick {
namespace {

TEST(BasicTypes, ToleranceCompareIsStrict) {
    EXPECT_EQ(eq_tol(1.0, 1.00009), 1);
    // 1.0001 has no exact binary form, so the rounded difference may fall on either side of
    // 0.0001; the expectation repeats the computation instead of fixing a result.
    EXPECT_EQ(eq_tol(1.0, 1.0001), std::fabs(1.0 - 1.0001) < 0.0001 ? 1 : 0);
    // Here the difference is exactly the tolerance, and the strict comparison rejects it.
    EXPECT_EQ(eq_tol(0.0, 0.0001), 0);
    EXPECT_EQ(eq_tol(-5.0, -5.0), 1);
}

TEST(BasicTypes, ClampedRoots) {
    // Rounding can push a cosine just past 1, where plain acos gives NaN.
    EXPECT_EQ(acos_clamped(1.0000000001), 0.0);
    EXPECT_DOUBLE_EQ(acos_clamped(-1.5), std::numbers::pi);
    EXPECT_DOUBLE_EQ(acos_clamped(0.0), std::numbers::pi / 2);
    EXPECT_EQ(sqrt_pos(-1e-15), 0.0);
    EXPECT_DOUBLE_EQ(sqrt_pos(4.0), 2.0);
}

TEST(BasicTypes, LengthsAndAreas) {
    const vec3 a{1, 2, 3}, b{2, 4, 6};
    EXPECT_DOUBLE_EQ(vec3_cross_len(&a, &b), 0.0);
    const vec3 x{1, 0, 0}, y{0, 2, 0};
    EXPECT_DOUBLE_EQ(vec3_cross_len(&x, &y), 2.0);
    EXPECT_DOUBLE_EQ(vec3_dist(&x, &y), std::sqrt(5.0));
    const pt2 p{3, 4}, q{0, 0};
    EXPECT_DOUBLE_EQ(vec2_dist(&p, &q), 5.0);
    EXPECT_DOUBLE_EQ(vec2_dot(&p, &p), 25.0);
    const tri3 degenerate{{{0, 0, 0}, {1, 1, 1}, {1, 1, 1}}};
    EXPECT_EQ(tri3_area(&degenerate), 0.0);
    // The edges (2,0,0) and (0,2,5) have the cross product (0,-10,4), so the area is half of
    // sqrt(116).
    const tri3 t{{{0, 0, 0}, {2, 0, 0}, {0, 2, 5}}};
    EXPECT_DOUBLE_EQ(tri3_area(&t), 0.5 * std::sqrt(4.0 * 4.0 + 10.0 * 10.0));
    tri2 ccw{{{0, 0}, {2, 0}, {0, 2}}};
    EXPECT_DOUBLE_EQ(tri2_signed_area(&ccw), 2.0);
    // Swapping two corners reverses the winding, which flips only the sign.
    std::swap(ccw.v[1], ccw.v[2]);
    EXPECT_DOUBLE_EQ(tri2_signed_area(&ccw), -2.0);
}

TEST(BasicTypes, ConversionsAndInPlaceTransform) {
    const seg2 s{1, 2, 3, 4};
    seg3 s3;
    seg3_from_seg2(&s3, &s, 5, 6);
    EXPECT_EQ(s3.z1, 5.0);
    EXPECT_EQ(s3.x2, 3.0);
    seg2 back;
    seg2_from_seg3(&back, &s3);
    EXPECT_EQ(back.y2, 4.0);
    const ftri3 f{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    tri3 t;
    tri3_from_ftri3(&t, &f);
    EXPECT_EQ(t.v[2].x, 7.0);
    tri2 t2;
    tri2_from_tri3(&t2, &t);
    EXPECT_EQ(t2.v[1].y, 5.0);
    // Row by row, the matrix takes (1,2) to (0*1 - 1*2, 1*1 + 0*2) = (-2,1).
    const double rot90[4] = {0, -1, 1, 0};
    seg2 separate;
    seg2_transform(&separate, rot90, &s);
    seg2 in_place = s;
    // Output and input are the same record: if x1 were overwritten before y1 is computed, y1 would
    // become -2 instead of 1.
    seg2_transform(&in_place, rot90, &in_place);
    EXPECT_EQ(separate.x1, -2.0);
    EXPECT_EQ(separate.y1, 1.0);
    EXPECT_EQ(in_place.x1, separate.x1);
    EXPECT_EQ(in_place.y1, separate.y1);
    EXPECT_EQ(in_place.x2, separate.x2);
    EXPECT_EQ(in_place.y2, separate.y2);
}

}  // namespace
}  // namespace tarnwick
