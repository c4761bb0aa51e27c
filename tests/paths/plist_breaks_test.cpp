// Break runs on polylines: rotating closed paths, slope marking and clearing short gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/model.h"
#include "geom/plist.h"
#include "geom/intervals.h"
#include "geom/plist.h"
#include "paths/plist_breaks.h"

namespace tarnwick {
namespace {

// The type defaults to a regular point and 2 stands for a break; contact and mark default to zero,
// so a test that does not deal with contacts can leave them out.
struct bp {
    double x, y, z;
    int type = 0;
    vec3 contact{};
    int mark = 0;
};

// A capacity of 0 means exactly as many slots as points. Parameters all start at 0, so any other
// parameter a test reads later was written by the function under test.
plist_owner breaks_list(const std::vector<bp>& points, int capacity = 0) {
    plist_owner l{plist_new(capacity > 0 ? capacity : static_cast<int>(points.size()), 1)};
    for (const bp& q : points) {
        const vec3 p{q.x, q.y, q.z};
        (void)plist_append(l.get(), 0.0, &p, pt_kind(static_cast<pt_type>(q.type), 0), &q.contact, q.mark);
    }
    return l;
}

std::vector<int> types(const point_list* l) {
    std::vector<int> out;
    for (int i = 0; i < l->count; ++i) out.push_back(static_cast<int>(plist_type(l, i)));
    return out;
}

TEST(RotateClosedStart, StartInsideABreakRunMovesToTheFirstRegularPoint) {
    auto l = breaks_list({{0, 0, 0, 2}, {1, 0, 0, 2}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    ASSERT_EQ(plist_rotate_closed_start(l.get()), 1);
    // Old point 0 coincides with the old last point and is left out.
    const std::vector<double> xs{2, 2, 0, 0, 1, 2};
    // The parameters are rebuilt as running length from the new start: sides of 2, 2 and 2, then
    // two steps of 1 along the bottom edge, giving 8 at the end.
    const std::vector<double> params{0, 2, 4, 6, 7, 8};
    // The count stays 6 because one point goes and one comes: old point 0 is dropped as a
    // duplicate, and the new start is repeated at the end to keep the path closed.
    ASSERT_EQ(l->count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(l->points[i].x, xs[i]) << i;
        EXPECT_DOUBLE_EQ(l->params[i], params[i]) << i;
    }
    // Of the two leading breaks, the one on the dropped point disappears with it and the one at x
    // 1 survives at index 4.
    EXPECT_EQ(types(l.get()), (std::vector<int>{0, 0, 0, 0, 2, 0}));
}

TEST(RotateClosedStart, StartsAfterTheLastBreak) {
    // The break is at index 2, so old point 3 at (2, 2) becomes the start. The order is then 3, 4,
    // 5, 1, 2 and again 3, which is why the first and last points checked below are the same.
    auto l = breaks_list({{0, 0, 0}, {1, 0, 0}, {2, 0, 0, 2}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    ASSERT_EQ(plist_rotate_closed_start(l.get()), 1);
    ASSERT_EQ(l->count, 6);
    EXPECT_DOUBLE_EQ(l->points[0].y, 2.0);
    EXPECT_DOUBLE_EQ(l->points[0].x, 2.0);
    EXPECT_DOUBLE_EQ(l->points[5].x, 2.0);
    EXPECT_DOUBLE_EQ(l->points[5].y, 2.0);
}

TEST(RotateClosedStart, NearlyClosedKeepsBothEndsAndGrowsTheArrays) {
    // Ends 0.005 apart: closed, but not the same point, so one point more than the list held.
    auto l = breaks_list({{0, 0, 0}, {1, 0, 0, 2}, {2, 0, 0}, {2, 2, 0}, {0.005, 0, 0}}, 5);
    // The list has to be full beforehand, otherwise the sixth point would fit without the arrays
    // growing.
    ASSERT_EQ(l->capacity, 5);
    ASSERT_EQ(plist_rotate_closed_start(l.get()), 1);
    ASSERT_EQ(l->count, 6);
    EXPECT_DOUBLE_EQ(l->points[0].x, 2.0);
    EXPECT_DOUBLE_EQ(l->points[3].x, 0.0);
    EXPECT_NEAR(l->params[3] - l->params[2], 0.005, 1e-12) << "the closing gap counts";
}

// Each case must return 0 and leave the first point where it was. A return of 0 therefore means an
// unchanged start, not a failure.
TEST(RotateClosedStart, NothingToDo) {
    for (const auto& pts : std::vector<std::vector<bp>>{
             {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}},          // no break
             {{0, 0, 0}, {1, 0, 0, 2}, {1, 1, 0}, {5, 0, 0}},       // open
             {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0, 2}},       // break at the end
             {{0, 0, 0, 2}, {1, 0, 0, 2}, {0, 0, 0, 2}},            // only breaks
             {}}) {
        // Four slots hold the largest case and also give the empty list real room, as the default
        // would ask for a capacity of zero.
        auto l = breaks_list(pts, 4);
        const auto before = l->count > 0 ? l->points[0].x : 0.0;
        EXPECT_EQ(plist_rotate_closed_start(l.get()), 0);
        if (l->count > 0) { EXPECT_DOUBLE_EQ(l->points[0].x, before); }
    }
}

TEST(CloseShortGaps, ShortRunsClearedButNotTheRunAtIndexZero) {
    std::vector<bp> pts;
    for (int i = 0; i < 10; ++i) pts.push_back({static_cast<double>(i), 0, 0});
    // On points one unit apart this makes three break runs: 0 to 1 and 4 to 5, each of length 1,
    // and the single point 7 of length 0.
    for (int i : {0, 1, 4, 5, 7}) pts[i].type = 2;
    auto strict = breaks_list(pts);
    // A run's length is taken between its own first and last break, without the steps to its
    // regular neighbours. With limit 2 the runs at 4 to 5 and at 7 are cleared; the run at index 0
    // is just as short but stays.
    ASSERT_EQ(plist_close_short_gaps(strict.get(), 2.0), 1);
    EXPECT_EQ(types(strict.get()), (std::vector<int>{2, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto loose = breaks_list(pts);
    // With limit 0.5 the run 4 to 5 is long enough at 1 to stay, and the single break at 7, with
    // length 0, is still cleared.
    ASSERT_EQ(plist_close_short_gaps(loose.get(), 0.5), 1);
    EXPECT_EQ(types(loose.get()), (std::vector<int>{2, 2, 0, 0, 2, 2, 0, 0, 0, 0}));
}

TEST(CloseShortGaps, RunWrappingTheEndOfAClosedPath) {
    // Square of side 4 sampled every unit; breaks at the end and the start join into one run
    // found at index 0, which is kept; the short run in the middle goes.
    std::vector<bp> pts{{0, 0, 0, 2}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0, 2}, {4, 0, 0},
                        {4, 4, 0},    {0, 4, 0}, {0, 1, 0, 2}, {0, 0, 0, 2}};
    auto l = breaks_list(pts);
    // For a run across the seam the first index is greater than the last: here 7, 8, 0. Code that
    // loops from first to last has to wrap at the end of the list.
    int first = -1;
    int last = -1;
    ASSERT_EQ(break_run_bounds(l.get(), 0, &first, &last, 1), 1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 0);
    // The length wraps as well: 1 from (0, 1) to (0, 0), then 0 from point 8 to point 0, which
    // coincide.
    EXPECT_DOUBLE_EQ(plist_length_between(l.get(), 7, 0), 1.0);
    // Point 1 is regular and so belongs to no break run, which is answered with -1.
    EXPECT_EQ(break_run_bounds(l.get(), 1, &first, &last, 1), -1);
    ASSERT_EQ(plist_close_short_gaps(l.get(), 5.0), 1);
    EXPECT_EQ(types(l.get()), (std::vector<int>{2, 0, 0, 2, 0, 0, 0, 2, 2}));
}

struct slope_case {
    const char* name;
    std::int16_t type;
    double radius, corner;
    vec3 p, q;
    // Angles in degrees. The expected results fit a slope value s lying between cos a and cos b:
    // for s = 0.707, a = 60 and b = 0 give 0.5 to 1 and pass, while b = 50 lowers the upper limit
    // to 0.643 and fails.
    double a, b;
    int expected;
};

class SegmentSlope : public ::testing::TestWithParam<slope_case> {};

TEST_P(SegmentSlope, InsideOutsideOrNotApplicable) {
    const slope_case& c = GetParam();
    tool_shape t{};
    t.type = c.type;
    t.radius = c.radius;
    t.corner = c.corner;
    EXPECT_EQ(tool_segment_slope_test(&t, c.p, c.q, c.a, c.b), c.expected);
}

// Results are 1 for inside, -1 for outside and 0 where the test does not apply: a flat tool, a
// torus without a corner radius, or two equal points. The torus pair at 46 and 44 degrees brackets
// s = 0.707 closely, since the cosines are 0.695 and 0.719.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentSlope,
    ::testing::Values(
        // Ball, 45 degree segment: s = 0.707.
        slope_case{"BallBelowLowerBound", tool_type_ball, 1, 1, {0, 0, 0}, {1, 0, 1}, 30, 0, -1},
        slope_case{"BallInside", tool_type_ball, 1, 1, {0, 0, 0}, {1, 0, 1}, 60, 0, 1},
        slope_case{"BallAboveUpperBound", tool_type_ball, 1, 1, {0, 0, 0}, {1, 0, 1}, 60, 50, -1},
        // Torus straight above: d = corner, s = 0.25 / 0.5.
        slope_case{"TorusVertical", tool_type_torus, 2, 0.5, {0, 0, 0}, {0, 0, 0.25}, 61, 0, 1},
        // Torus sideways: v = p moved 1.5 toward q, |q - v| = sqrt(0.25 + 0.25).
        slope_case{"TorusSideways", tool_type_torus, 2, 0.5, {0, 0, 0}, {2, 0, 0.5}, 46, 0, 1},
        slope_case{"TorusSidewaysSteepBound", tool_type_torus, 2, 0.5, {0, 0, 0}, {2, 0, 0.5}, 44, 0, -1},
        slope_case{"Flat", tool_type_flat, 2, 0, {0, 0, 0}, {1, 0, 1}, 60, 0, 0},
        slope_case{"SharpTorus", tool_type_torus, 2, 0, {0, 0, 0}, {1, 0, 1}, 60, 0, 0},
        slope_case{"SamePoint", tool_type_ball, 1, 1, {1, 1, 1}, {1, 1, 1}, 60, 0, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(MarkBySlope, WithAndWithoutContactPoints) {
    tool_shape t{};
    t.type = tool_type_ball;
    t.radius = 2;
    t.corner = 2;
    // Floor contacts (slope value 1) pass, wall contacts (0) fail at 45 degrees in mode 1.
    auto l = breaks_list({{0, 0, 0, 0, {0, 0, -2}, 1},
                        {1, 0, 0, 0, {-1, 0, 0}, 1},
                        {2, 0, 0, 0, {}, 0},  // before: the wall fails; after: the floor passes
                        {3, 0, 0, 0, {3, 0, -2}, 1},
                        {4, 0, 0, 0, {}, 0},  // before: the floor passes
                        {5, 0, 0, 0, {6, 0, 0}, 1},
                        {6, 0, 0, 0, {}, 0}});  // before fails, nothing after
    // The limit is cos 45 = 0.707, between the wall value 0 and the floor value 1. A point without
    // its own contact is judged by its neighbours' contacts, and one passing neighbour is enough
    // to keep it regular.
    ASSERT_EQ(plist_mark_by_slope(&t, l.get(), 45.0, 1), 1);
    EXPECT_EQ(types(l.get()), (std::vector<int>{0, 2, 0, 0, 0, 2, 2}));

    // Mode -1 turns the test round; mode 0 marks nothing.
    auto reversed = breaks_list({{0, 0, 0, 0, {0, 0, -2}, 1}, {1, 0, 0, 0, {-1, 0, 0}, 1}});
    ASSERT_EQ(plist_mark_by_slope(&t, reversed.get(), 45.0, -1), 1);
    EXPECT_EQ(types(reversed.get()), (std::vector<int>{2, 0}));
    auto none = breaks_list({{0, 0, 0, 0, {0, 0, -2}, 1}, {1, 0, 0, 0, {-1, 0, 0}, 1}});
    // Mode 0 still returns 1, so the result says that the list was processed and not that anything
    // was marked.
    ASSERT_EQ(plist_mark_by_slope(&t, none.get(), 45.0, 0), 1);
    EXPECT_EQ(types(none.get()), (std::vector<int>{0, 0}));
}

TEST(MarkBySlope, NotApplicable) {
    tool_shape flat{};
    flat.type = tool_type_flat;
    flat.radius = 2;
    auto l = breaks_list({{0, 0, 0}});
    EXPECT_EQ(plist_mark_by_slope(&flat, l.get(), 45.0, 1), -1);
    tool_shape ball{};
    ball.type = tool_type_ball;
    ball.radius = 2;
    // This list is created with 0 where breaks_list passes 1 and holds no points, so the refusal
    // comes from the list, as the ball tool itself is accepted above.
    plist_owner bare{plist_new(4, 0)};
    EXPECT_EQ(plist_mark_by_slope(&ball, bare.get(), 45.0, 1), -1);
}

}  // namespace
}  // namespace tarnwick
