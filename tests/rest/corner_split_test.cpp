// Corner split of contacted plines: reversal corners, loop and overlap removal, the point-list
// form, and the side-pline origins on circles of the offset radius.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "curves/curve3.h"
#include "geom/plist.h"
#include "rest/curves/corner_split.h"

namespace tw = tarnwick;

namespace {


// A curve through the points with the running 3D length as parameter.
tw::curve3_owner make_split_curve(const std::vector<tw::vec3>& pts) {
    tw::curve3_owner c{tw::curve3_new(static_cast<std::int32_t>(pts.size()) + 1)};
    for (const tw::vec3& p : pts) EXPECT_GE(tw::curve3_append(c.get(), &p), 0);
    return c;
}

std::vector<tw::vec3> points_of(const tw::curve3* c) { return {c->points, c->points + c->count}; }

void expect_points(const std::vector<tw::vec3>& got, const std::vector<tw::vec3>& want, double tol,
                   const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << name << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << name << " point " << i;
        EXPECT_NEAR(got[i].z, want[i].z, tol) << name << " point " << i;
    }
}

struct turn_case {
    const char* name;
    double turn_deg;  // change of direction at the middle point
    double second_step;
    int corner;
};

class CornerTurn : public ::testing::TestWithParam<turn_case> {};

// The reversal test at the middle point of three: more than 135 degrees of turn; a zero-length
// step is no corner. A path without any corner comes back with 0 and unchanged.
TEST_P(CornerTurn, ReversalAboveOneHundredThirtyFiveDegrees) {
    const turn_case& c = GetParam();
    const double a = c.turn_deg * std::numbers::pi / 180.0;
    const tw::vec3 p2{5.0 + c.second_step * std::cos(a), c.second_step * std::sin(a), 0.0};
    tw::curve3_owner curve = make_split_curve({{0, 0, 0}, {5, 0, 0}, p2});
    EXPECT_EQ(tw::corner_turns_back(curve.get(), 1), c.corner);
    EXPECT_EQ(tw::corner_turns_back(curve.get(), 0), 0);
    EXPECT_EQ(tw::corner_turns_back(curve.get(), 2), 0);
    if (c.corner == 0) {
        const std::vector<tw::vec3> before = points_of(curve.get());
        EXPECT_EQ(tw::polyline_split_corners(curve.get(), 1.0), 0);
        expect_points(points_of(curve.get()), before, 0.0, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CornerTurn,
                         ::testing::Values(turn_case{"Straight", 0.0, 3.0, 0},
                                           turn_case{"RightAngle", 90.0, 3.0, 0},
                                           turn_case{"Turn134", 134.0, 3.0, 0},
                                           turn_case{"Turn136", 136.0, 3.0, 1},
                                           turn_case{"HairpinBack", 179.0, 3.0, 1},
                                           turn_case{"ZeroStep", 179.0, 0.0, 0}),
                         [](const ::testing::TestParamInfo<turn_case>& i) { return std::string(i.param.name); });

// A single hairpin splits the path into two pieces sharing the corner; with no overlap they are
// joined back to the same points and parameters.
TEST(CornerSplit, SingleCornerRejoinsUnchanged) {
    tw::curve3_owner c = make_split_curve({{0, 0, 0}, {4, 0, 0}, {8, 0, 1}, {3, 1, 1}, {0, 1.5, 1}});
    const std::vector<tw::vec3> before = points_of(c.get());
    const std::vector<double> params(c->params, c->params + c->count);
    ASSERT_EQ(tw::polyline_split_corners(c.get(), 0.5), 1);
    expect_points(points_of(c.get()), before, 0.0, "hairpin");
    for (int i = 0; i < c->count; ++i) EXPECT_EQ(c->params[i], params[i]) << i;
}

struct loop_case {
    const char* name;
    double d;
    std::vector<tw::vec3> want;
};

class CornerLoop : public ::testing::TestWithParam<loop_case> {};

// Out along x to 10, back to (5, 1) and out again: the middle piece is a loop. Its neighbours
// come within h = 1 of each other (N's start over P at x = 5), which is below M's length; the
// loop goes when h <= d, and with it 2 of parameter on either side of the closest approach.
TEST_P(CornerLoop, LoopPieceRemovedOnlyWithinTheRadius) {
    const loop_case& c = GetParam();
    tw::curve3_owner curve = make_split_curve({{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, {15, 1.2, 0}});
    tw::curve3_owner p = make_split_curve({{0, 0, 0}, {10, 0, 0}});
    tw::curve3_owner n = make_split_curve({{5, 1, 0}, {15, 1.2, 0}});
    for (int i = 0; i < n->count; ++i) n->params[i] += curve->params[2];
    double tp = 0.0, tn = 0.0;
    EXPECT_NEAR(tw::curve3_closest_approach(p.get(), n.get(), &tp, &tn), 1.0, 1e-12);
    EXPECT_NEAR(tp, 5.0, 1e-9);
    EXPECT_NEAR(tn, curve->params[2], 1e-9);

    ASSERT_EQ(tw::polyline_split_corners(curve.get(), c.d), 1);
    expect_points(points_of(curve.get()), c.want, 1e-9, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CornerLoop,
    ::testing::Values(loop_case{"WithinRadius", 2.0, {{0, 0, 0}, {3, 0, 0}, {5 + 2 * 10 / std::hypot(10, 0.2), 1 + 2 * 0.2 / std::hypot(10, 0.2), 0}, {15, 1.2, 0}}},
                      loop_case{"BeyondRadius", 0.9, {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, {15, 1.2, 0}}}),
    [](const ::testing::TestParamInfo<loop_case>& i) { return std::string(i.param.name); });

struct overlap_case {
    const char* name;
    std::vector<tw::vec3> pts;
    double d;
    std::vector<tw::vec3> want;
};

class CornerOverlap : public ::testing::TestWithParam<overlap_case> {};

// A piece shorter than its neighbour whose last point lies within 0.1 d of it (in XY) goes; so
// does a longer neighbour's predecessor whose first point lies within 0.1 d of it.
TEST_P(CornerOverlap, OverlappingPieceDropped) {
    const overlap_case& c = GetParam();
    tw::curve3_owner curve = make_split_curve(c.pts);
    ASSERT_EQ(tw::polyline_split_corners(curve.get(), c.d), 1);
    expect_points(points_of(curve.get()), c.want, 1e-12, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CornerOverlap,
    ::testing::Values(
        // Short way back 0.05 beside the first piece (and 0.3 higher: only XY counts).
        overlap_case{"ShortReturnDropped", {{0, 0, 0}, {10, 0, 0}, {9, 0.05, 0.3}}, 1.0, {{0, 0, 0}, {10, 0, 0}}},
        overlap_case{"ShortReturnBeyondShare", {{0, 0, 0}, {10, 0, 0}, {9, 0.05, 0.3}}, 0.3,
                     {{0, 0, 0}, {10, 0, 0}, {9, 0.05, 0.3}}},
        // A short start that the long way back runs over: the first piece goes.
        overlap_case{"ShortStartDropped", {{2, 0.05, 0}, {3, 0, 0}, {-5, 0, 0}}, 1.0, {{3, 0, 0}, {-5, 0, 0}}}),
    [](const ::testing::TestParamInfo<overlap_case>& i) { return std::string(i.param.name); });

// The point-list form works on the live points and refills the list with kind 0 and the point
// as second vector; without a corner the list keeps everything, deleted points included.
TEST(CornerSplit, PointListFormRefillsLivePoints) {
    tw::plist_owner path{tw::plist_new(16, 1)};
    const tw::vec3 pts[] = {{0, 0, 0}, {5, 0, 0}, {6, 3, 0}, {10, 0, 0}, {9, 0.05, 0}};
    double t = 0.0;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) t += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        const tw::vec3 up{0, 0, 1};
        ASSERT_GE(tw::plist_append(path.get(), t, &pts[i], tw::pt_kind(tw::pt_type::regular, 1), &up, 1), 0);
    }
    tw::plist_set_type(path.get(), 2, tw::pt_type::deleted);
    ASSERT_EQ(tw::plist_split_corners(path.get(), 1.0), 1);
    ASSERT_EQ(path->count, 3);
    const tw::vec3 want[] = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(path->points[i].x, want[i].x) << i;
        EXPECT_EQ(path->kinds[i], 0) << i;
        EXPECT_EQ(path->vectors[i].x, want[i].x) << i;
        EXPECT_EQ(path->vectors[i].z, 0.0) << i;
    }
    EXPECT_NEAR(path->params[2], t - std::hypot(1, 0.05), 1e-12);

    tw::plist_owner straight{tw::plist_new(8, 1)};
    for (int i = 0; i < 4; ++i) {
        const tw::vec3 p{1.0 * i, 0, 0};
        ASSERT_GE(tw::plist_append(straight.get(), i, &p, 1, &p, 1), 0);
    }
    tw::plist_set_type(straight.get(), 1, tw::pt_type::deleted);
    EXPECT_EQ(tw::plist_split_corners(straight.get(), 1.0), 0);
    EXPECT_EQ(straight->count, 4);
    EXPECT_EQ(tw::plist_type(straight.get(), 1), tw::pt_type::deleted);
}

// Side plines at y = +-1 over a middle pline at y = 0, z = -1: the circle of radius 2 through a
// pair has its centre on the far side from the middle, at z = sqrt(3). Side B always takes it;
// side A keeps an old origin whose direction to the middle is opposite to the new one's.
TEST(PlinePairOrigins, CentresOnTheFarSideOfTheMiddle) {
    tw::plist_owner mid{tw::plist_new(8, 1)}, a{tw::plist_new(8, 1)}, b{tw::plist_new(8, 1)};
    const double s3 = std::sqrt(3.0);
    const tw::vec3 a_old[] = {{0, 0, s3}, {1, 0.5, 4}, {2, 1, -2}, {3, 0, -1}};
    for (int i = 0; i < 4; ++i) {
        const double x = i;
        const tw::vec3 m{x, 0, -1}, pa{x, 1, 0}, pb{x, -1, 0}, vb{x, -1, -2};
        ASSERT_GE(tw::plist_append(mid.get(), x, &m, 1, &m, 1), 0);
        ASSERT_GE(tw::plist_append(a.get(), x, &pa, 1, &a_old[i], 1), 0);
        ASSERT_GE(tw::plist_append(b.get(), x, &pb, 1, &vb, 1), 0);
    }
    ASSERT_EQ(tw::pline_pair_origins(mid.get(), a.get(), b.get()), 1);
    const tw::vec3 a_want[] = {{0, 0, s3}, {1, 0, s3}, {2, 1, -2}, {3, 0, s3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a->vectors[i].x, a_want[i].x, 1e-12) << i;
        EXPECT_NEAR(a->vectors[i].y, a_want[i].y, 1e-12) << i;
        EXPECT_NEAR(a->vectors[i].z, a_want[i].z, 1e-12) << i;
        EXPECT_NEAR(b->vectors[i].y, 0.0, 1e-12) << i;
        EXPECT_NEAR(b->vectors[i].z, s3, 1e-12) << i;
    }
    tw::vec3 c{};
    ASSERT_EQ(tw::circle_centre_through(2.0, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, &c), 1);
    EXPECT_NEAR(std::hypot(c.y - 1, c.z), 2.0, 1e-12);

    // Pairs farther apart than 2r, a side shorter than the other, and a middle point on the
    // pair's line build no circle.
    EXPECT_EQ(tw::circle_centre_through(0.9, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, &c), 0);
    EXPECT_EQ(tw::circle_centre_through(2.0, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, &c), 0);
    b->count = 2;
    EXPECT_EQ(tw::pline_pair_origins(mid.get(), a.get(), b.get()), -1);
}

}  // namespace
