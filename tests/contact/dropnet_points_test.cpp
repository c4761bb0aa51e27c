// Drop-height grids over point sets: the profile height at a distance (inside segments, in a
// gap, inside the first segment, beyond the reach) and the drop of a ball profile onto points
// sorted into a bucket grid, checked against the sphere and against a brute-force drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "contact/dropnet.h"
#include "geom/grid.h"
#include "models/tool_profile.h"

namespace tarnwick {
namespace {

using std::numbers::pi;

tool_profile_owner profile_of(const std::vector<seg2>& segments) {
    tool_profile_owner p{tool_profile_new(static_cast<std::int32_t>(segments.size()) + 3)};
    for (const seg2& s : segments) EXPECT_EQ(tool_profile_add(p.get(), s, tool_profile_type_tool), 1);
    return p;
}

// Ball of radius r as n chords of the quarter arc from the tip (0, 0) to (r, r).
std::vector<seg2> ball_arc(double r, int n) {
    std::vector<seg2> out;
    for (int k = 0; k < n; ++k) {
        const double a0 = pi / 2 * k / n, a1 = pi / 2 * (k + 1) / n;
        out.push_back({r * std::sin(a0), r - r * std::cos(a0), r * std::sin(a1), r - r * std::cos(a1)});
    }
    return out;
}

struct point_set {
    std::vector<vec3> points;
    bucket_grid_owner grid;
    drop_point_grid view{};
    point_set(std::vector<vec3> pts, std::int32_t rows, std::int32_t columns, vec3 lower, vec3 upper)
        : points(std::move(pts)), grid(bucket_grid_new(rows, columns, 4)) {
        const auto n = static_cast<std::int32_t>(points.size());
        EXPECT_EQ(bucket_grid_fill(grid.get(), nullptr, n, lower, upper, points.data(), points.data(), 0.0), 1);
        view = {grid.get(), points.data(), n};
    }
};

struct height_case {
    const char* name;
    double d;         // distance of the point from the centre
    double start;     // height before the call
    int result;
    double expected;  // height after the call
};

// Profile: flat bottom to r = 1, a gap, a cone from (2, 1) to (3, 2).
TEST(ProfilePointHeight, SegmentsGapsAndReach) {
    tool_profile_owner p = profile_of({{0.5, 0, 1, 0}, {2, 1, 3, 2}});
    const height_case cases[] = {
        {"InsideTheFirstSegmentsStart", 0.2, -100, 1, 10.0},
        {"OnTheFlatBottom", 0.8, -100, 1, 10.0},
        {"InTheGapTakesTheInnerEnd", 1.5, -100, 1, 10.0},
        {"OnTheConeInterpolated", 2.5, -100, 1, 8.5},
        {"ConeStartWithinTolerance", 2.0 - 5e-6, -100, 1, 9.0 + 5e-6},  // extrapolated
        {"AtTheOuterEnd", 3.0, -100, 1, 8.0},
        {"BeyondTheReach", 3.0 + 1e-9, -100, 0, -100},
        {"LowerThanTheHeightInOut", 2.5, 9.0, 0, 9.0},
        {"EqualIsNoRaise", 0.8, 10.0, 0, 10.0},
    };
    for (const height_case& c : cases) {
        SCOPED_TRACE(c.name);
        double h = c.start;
        EXPECT_EQ(profile_point_height(p.get(), pt2{1, 1}, vec3{1 + c.d * 0.6, 1 - c.d * 0.8, 10}, &h), c.result);
        EXPECT_NEAR(h, c.expected, 1e-12);
    }
    double h = -1;
    tool_profile_owner empty{tool_profile_new(3)};
    EXPECT_EQ(profile_point_height(empty.get(), pt2{0, 0}, vec3{0, 0, 5}, &h), 0);
    EXPECT_EQ(profile_point_height(nullptr, pt2{0, 0}, vec3{0, 0, 5}, &h), 0);
    EXPECT_EQ(h, -1);
}

// One point under a ball profile: nodes within the radius get the sphere's tip height (exact
// at the chord ends, within the chord error between), nodes beyond keep the floor, and every
// node has state 1.
TEST(FDropNetDropPoints, SinglePointUnderABall) {
    const double r = 2.0;
    const int n = 90;
    tool_profile_owner p = profile_of(ball_arc(r, n));
    const vec3 point{0.3, -0.2, 5.0};
    point_set ps({point}, 3, 3, vec3{-1, -1, 0}, vec3{1, 1, 0});
    fdropnet_owner net{fdropnet_new(-3.0, -3.0, 25, 25, 0.25, 0.25)};
    ASSERT_TRUE(net);
    const double floor_height = -7.0;
    ASSERT_EQ(fdropnet_drop_points(net.get(), ps.view, p.get(), floor_height), 0);
    int reached = 0;
    for (std::int32_t i = 0; i < net->rows; ++i) {
        for (std::int32_t j = 0; j < net->columns; ++j) {
            const double x = net->x0 + j * net->column_spacing, y = net->y0 + i * net->row_spacing;
            const double d = std::hypot(point.x - x, point.y - y);
            EXPECT_EQ(net->state[i][j], 1);
            if (d > r) {
                EXPECT_EQ(net->height[i][j], static_cast<float>(floor_height)) << i << "," << j;
            } else {
                ++reached;
                const double tip = point.z - (r - std::sqrt(r * r - d * d));
                // The chords of the quarter arc lie below it by at most R (1 - cos(0.5 deg))
                // across, steeply more in z near the rim.
                EXPECT_NEAR(net->height[i][j], tip, d > 0.9 * r ? 1e-2 : 3e-4) << i << "," << j;
            }
        }
    }
    EXPECT_GT(reached, 150);
    // At a chord end the profile is the sphere itself.
    tool_profile_owner p2 = profile_of(ball_arc(r, n));
    const int k = 30;
    const double rk = r * std::sin(pi / 2 * k / n);
    double h = -100;
    EXPECT_EQ(profile_point_height(p2.get(), pt2{point.x - rk, point.y}, point, &h), 1);
    EXPECT_NEAR(h, point.z - (r - std::sqrt(r * r - rk * rk)), 1e-12);
}

// Many points, some outside the bucket grid's box (they sit in its border cells): each node
// equals the brute-force maximum over all points, and nodes far from every point keep the
// floor.
TEST(FDropNetDropPoints, MatchesBruteForceOverAllPoints) {
    tool_profile_owner p = profile_of(ball_arc(1.5, 12));
    std::vector<vec3> pts;
    for (int k = 0; k < 60; ++k) {
        pts.push_back({-4.0 + 0.37 * (k % 11) + 0.01 * k, -3.0 + 0.29 * (k % 7) + 0.05 * (k / 7),
                       std::sin(0.7 * k) * 3.0});
    }
    pts.push_back({9.0, 9.0, 50.0});  // outside the grid's box and beyond every node's reach
    pts.push_back({-5.5, 0.0, 1.0});  // outside the box, within reach of the left nodes
    point_set ps(pts, 4, 5, vec3{-4, -3, 0}, vec3{1, 1, 0});
    fdropnet_owner net{fdropnet_new(-6.0, -4.0, 12, 14, 0.5, 0.5)};
    ASSERT_TRUE(net);
    ASSERT_EQ(fdropnet_drop_points(net.get(), ps.view, p.get(), -20.0), 0);
    for (std::int32_t i = 0; i < net->rows; ++i) {
        for (std::int32_t j = 0; j < net->columns; ++j) {
            const pt2 c{net->x0 + j * net->column_spacing, net->y0 + i * net->row_spacing};
            double brute = -20.0;
            for (const vec3& q : pts) (void)profile_point_height(p.get(), c, q, &brute);
            EXPECT_EQ(net->height[i][j], static_cast<float>(brute)) << i << "," << j;
        }
    }
    EXPECT_EQ(net->height[net->rows - 1][net->columns - 1], -20.0f);
}

TEST(FDropNetDropPoints, RefusesMissingOrEmptyProfile) {
    point_set ps({vec3{0, 0, 1}}, 1, 1, vec3{-1, -1, 0}, vec3{1, 1, 0});
    fdropnet_owner net{fdropnet_new(0, 0, 2, 2, 1, 1)};
    tool_profile_owner empty{tool_profile_new(3)};
    tool_profile_owner ok = profile_of(ball_arc(1, 4));
    EXPECT_EQ(fdropnet_drop_points(net.get(), ps.view, nullptr, 0), -1);
    EXPECT_EQ(fdropnet_drop_points(net.get(), ps.view, empty.get(), 0), -1);
    EXPECT_EQ(fdropnet_drop_points(nullptr, ps.view, ok.get(), 0), -1);
    EXPECT_EQ(net->state[0][0], 0);  // untouched by the refusals
    // No points at all: every node holds the floor.
    EXPECT_EQ(fdropnet_drop_points(net.get(), drop_point_grid{}, ok.get(), 2.5), 0);
    EXPECT_EQ(net->height[1][1], 2.5f);
    EXPECT_EQ(net->state[1][1], 1);
}

}  // namespace
}  // namespace tarnwick
