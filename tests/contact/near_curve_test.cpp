// A guide curve against earlier 3D curves: the nearest curve point in XY over a list of
// curves, and the curve heights at the ends of the guide's pieces inside a boundary with an
// island, by distance limit, with the failures of the cut and of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contact/near_curve.h"
#include "curves/curve3.h"
#include "curves/pcurve.h"
#include "cycle/base/alloc_fault.h"
#include "models/boundary.h"
#include "testkit/bnd_text.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// A straight 3D curve from a to b, parametrised by its length.
curve3_owner straight_curve(vec3 a, vec3 b) {
    curve3_owner c{curve3_new(2)};
    c->points[0] = a;
    c->points[1] = b;
    c->params[0] = 0.0;
    c->params[1] = vec3_dist(&a, &b);
    c->count = 2;
    return c;
}

// Curve A along y = 7 at height 3 over the whole part; curve B, later in the list, along
// y = 4.5 at height 8 over x in [3, 7] only.
struct two_curves {
    curve3_owner a = straight_curve(vec3{-20, 7, 3}, vec3{20, 7, 3});
    curve3_owner b = straight_curve(vec3{3, 4.5, 8}, vec3{7, 4.5, 8});
    curve3_list second{b.get(), nullptr};
    curve3_list first{a.get(), &second};
};

TEST(CurvesNearest, FirstCurveUnlessALaterOneIsStrictlyNearer) {
    two_curves c;
    vec3 at{};
    // Over B's middle, B lies 0.5 away and wins over A (2.5 away).
    EXPECT_DOUBLE_EQ(curves_nearest(vec3{5, 5, 0}, &c.first, &at), 0.5);
    EXPECT_EQ(at.z, 8.0);
    EXPECT_EQ(at.x, 5.0);
    // Far to the left A is nearer; the height of the point does not count.
    EXPECT_DOUBLE_EQ(curves_nearest(vec3{-10, 5, 100}, &c.first, &at), 2.0);
    EXPECT_EQ(at.z, 3.0);
    // A tie keeps the first curve: at (5, 5.75) both lie 1.25 away.
    EXPECT_DOUBLE_EQ(curves_nearest(vec3{5, 5.75, 0}, &c.first, &at), 1.25);
    EXPECT_EQ(at.z, 3.0);
    // An empty list: 0, the point untouched.
    vec3 untouched{1, 2, 3};
    EXPECT_EQ(curves_nearest(vec3{0, 0, 0}, nullptr, &untouched), 0.0);
    EXPECT_EQ(untouched.z, 3.0);
}

struct interval_case {
    const char* name;
    double distance;
    std::vector<near_curve_pair> expected;
};

class NearIntervals : public ::testing::TestWithParam<interval_case> {};

// The square [0, 10]^2 with the island [4, 6] x [2, 8] cuts the guide (-5, 5) -> (15, 5) into
// [5, 9] and [11, 15]: ends at x = 0, 4, 6 and 10. B lies 0.5 from the island's ends, A 2 from
// every end.
TEST_P(NearIntervals, EndsWithinTheDistanceTakeTheNearestHeight) {
    testkit::scratch_dir dir;
    const interval_case& c = GetParam();
    testkit::write_file("b.bnd", testkit::bnd_block(1, testkit::bnd_square(0, 0, 10)) +
                                     testkit::bnd_block(2, {{4, 2}, {6, 2}, {6, 8}, {4, 8}}));
    const boundary_owner bnd{boundary_read("b.bnd", 0.0, 0.0)};
    ASSERT_NE(bnd, nullptr);
    two_curves curves;
    const vec3 from{-5, 5, 0}, to{15, 5, 0};
    const pcurve_owner guide{pcurve_from_points(&from, &to)};
    near_curve_query q{bnd.get(), &curves.first, nullptr, 0};
    ASSERT_EQ(pcurve_near_intervals(&q, guide.get(), c.distance), near_curve_done);
    ASSERT_EQ(q.count, static_cast<int>(c.expected.size()));
    for (int i = 0; i < q.count; ++i) {
        EXPECT_NEAR(q.results[i].t, c.expected[i].t, 1e-6) << i;
        EXPECT_EQ(q.results[i].z, c.expected[i].z) << i;
    }
    // A second call replaces the results.
    ASSERT_EQ(pcurve_near_intervals(&q, guide.get(), c.distance), near_curve_done);
    EXPECT_EQ(q.count, static_cast<int>(c.expected.size()));
    near_curve_query_clear(&q);
    EXPECT_EQ(q.results, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NearIntervals,
    ::testing::Values(interval_case{"NoneWithinReach", 0.25, {}},
                      interval_case{"IslandEndsOnly", 1.0, {{9, 8}, {11, 8}}},
                      interval_case{"EveryEnd", 2.01, {{5, 3}, {9, 8}, {11, 8}, {15, 3}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(NearIntervals, NoIntervalEmptyCurvesAndFailures) {
    testkit::scratch_dir dir;
    const boundary_owner bnd{boundary_new_rect(0, 10, 0, 10)};
    ASSERT_NE(bnd, nullptr);
    two_curves curves;
    const vec3 from{-5, 5, 0}, to{15, 5, 0};
    const pcurve_owner guide{pcurve_from_points(&from, &to)};
    const vec3 away0{-5, 50, 0}, away1{15, 50, 0};
    const pcurve_owner outside{pcurve_from_points(&away0, &away1)};

    near_curve_query none{nullptr, &curves.first, nullptr, 0};
    EXPECT_EQ(pcurve_near_intervals(&none, guide.get(), 10.0), near_curve_no_interval);
    near_curve_query q{bnd.get(), &curves.first, nullptr, 0};
    EXPECT_EQ(pcurve_near_intervals(&q, outside.get(), 10.0), near_curve_no_interval);
    EXPECT_EQ(q.count, 0);

    // Without curves no end has a nearest point, however far the limit.
    near_curve_query empty{bnd.get(), nullptr, nullptr, 0};
    ASSERT_EQ(pcurve_near_intervals(&empty, guide.get(), 1e9), near_curve_done);
    EXPECT_EQ(empty.count, 0);
    near_curve_query_clear(&empty);

    // Memory running out anywhere gives -1 and no results; past the last allocation, both ends.
    bool failed = false;
    for (int k = 1; k < 50; ++k) {
        alloc_fault_arm(k);
        const int r = pcurve_near_intervals(&q, guide.get(), 10.0);
        alloc_fault_arm(0);
        if (r == near_curve_failed) {
            failed = true;
            EXPECT_EQ(q.count, 0) << k;
            EXPECT_EQ(q.results, nullptr) << k;
            continue;
        }
        ASSERT_EQ(r, near_curve_done) << k;
        EXPECT_EQ(q.count, 2) << k;
        break;
    }
    EXPECT_TRUE(failed);
    near_curve_query_clear(&q);
}

}  // namespace
}  // namespace tarnwick
