// The gift-wrapping hull against a table of small cases and against an independent hull
// (monotone chain with exact orientation signs) on seeded point clouds, and the pseudo-angle
// at its quadrant boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "geom/convex_hull.h"

namespace tarnwick {
namespace {

// Runs the function under test and trims its buffer to the returned count. The buffer has one
// element more than the cloud, so even an empty cloud passes a real output array.
std::vector<pt2> hull_of(const std::vector<pt2>& pts) {
    std::vector<pt2> out(pts.size() + 1);
    const std::int32_t n = convex_hull_2d(pts.data(), static_cast<std::int32_t>(pts.size()), out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Twice the signed area of triangle o, a, b: positive when b lies left of the line from o to a.
// For (0,0), (1,0), (0,1) it is 1.
double cross(const pt2& o, const pt2& a, const pt2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The strict corners of the hull, counter-clockwise (monotone chain).
std::vector<pt2> reference_corners(std::vector<pt2> p) {
    std::sort(p.begin(), p.end(), [](const pt2& a, const pt2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<pt2> h(2 * p.size());
    std::size_t k = 0;
    // Lower chain, left to right. Popping on zero as well as on right turns drops collinear
    // points, leaving strict corners only.
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // Upper chain, right to left. The rightmost point is already on the stack, so i starts one
    // before it, and t keeps the pops from eating into the lower chain. Needs at least two points.
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper chain ends by pushing the leftmost point again; drop that duplicate.
    h.resize(k - 1);
    return h;
}

struct hull_case {
    // Also becomes the gtest parameter name, so it must be unique and limited to letters, digits
    // and underscores.
    const char* name;
    std::vector<pt2> points;
    std::vector<pt2> hull;  // expected, from the start point counter-clockwise
};

class HullTable : public testing::TestWithParam<hull_case> {};

TEST_P(HullTable, GivesTheExpectedHull) {
    const hull_case& c = GetParam();
    const std::vector<pt2> h = hull_of(c.points);
    ASSERT_EQ(h.size(), c.hull.size()) << c.name;
    // Exact comparison by index: the start point and the order count, and the coordinates must be
    // those of input points, unrounded.
    for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_EQ(h[i].x, c.hull[i].x) << c.name << " " << i;
        EXPECT_EQ(h[i].y, c.hull[i].y) << c.name << " " << i;
    }
}

// Coordinates a few 1e-6 apart count as equal: EqualLowestYStartsRightmost starts at (4, 4e-6)
// although (0, 0) is lower, and AllWithinTolerance shrinks to its rightmost point.
INSTANTIATE_TEST_SUITE_P(
    Cases, HullTable,
    testing::Values(
        hull_case{"None", {}, {}},
        hull_case{"One", {{2, 3}}, {{2, 3}}},
        hull_case{"Two", {{0, 1}, {3, 0}}, {{3, 0}, {0, 1}}},
        hull_case{"AllWithinTolerance", {{1, 1}, {1 + 4e-6, 1}, {1, 1 - 3e-6}, {1 - 2e-6, 1 + 5e-6}}, {{1 + 4e-6, 1}}},
        hull_case{"EqualLowestYStartsRightmost", {{0, 0}, {4, 4e-6}, {2, 3}, {2, 0}}, {{4, 4e-6}, {2, 3}, {0, 0}}},
        hull_case{"SquareWithInnerPoint", {{0, 0}, {1, 1}, {2, 2}, {0, 2}, {2, 0}}, {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
        hull_case{"CollinearKeepsTheMiddlePointOnTheWayBack", {{0, 0}, {2, 2}, {1, 1}}, {{0, 0}, {2, 2}, {1, 1}}}),
    [](const testing::TestParamInfo<hull_case>& i) { return std::string(i.param.name); });

TEST(ConvexHull, AgreesWithAnIndependentHullOnRandomClouds) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    for (int round = 0; round < 50; ++round) {
        // Cloud sizes run from 3 to 346.
        std::vector<pt2> pts(3 + round * 7);
        for (pt2& p : pts) p = {u(rng), u(rng)};
        const std::vector<pt2> h = hull_of(pts);
        const std::vector<pt2> ref = reference_corners(pts);
        // Every corner of the reference appears, and the result turns left everywhere.
        for (const pt2& r : ref) {
            // Looked up by value, since the two hulls may start at different corners.
            EXPECT_TRUE(std::any_of(h.begin(), h.end(), [&](const pt2& q) { return q.x == r.x && q.y == r.y; }))
                << "round " << round;
        }
        // With each reference corner found, equal sizes rule out extra points.
        EXPECT_EQ(h.size(), ref.size()) << "round " << round;
        for (std::size_t i = 0; i < h.size(); ++i) {
            const pt2& a = h[i];
            const pt2& b = h[(i + 1) % h.size()];
            // The slack absorbs rounding; it bounds a doubled area, not a distance.
            for (const pt2& p : pts) EXPECT_GE(cross(a, b, p), -1e-9) << "round " << round;
        }
    }
}

TEST(PseudoAngle, QuadrantBoundaries) {
    const pt2 o{0, 0};
    struct row {
        pt2 p;
        double angle;
    };
    // The last row has equal offsets yet expects 0, not 45: so short a vector has no direction.
    for (const row& w : {row{{1, 0}, 0}, row{{1, 1}, 45}, row{{0, 1}, 90}, row{{-1, 1}, 135},
                         row{{-1, 0}, 180}, row{{-1, -1}, 225}, row{{0, -1}, 270},
                         row{{1, -1}, 315}, row{{1e-6, 1e-6}, 0}}) {
        EXPECT_DOUBLE_EQ(pseudo_angle(&w.p, &o), w.angle) << w.p.x << " " << w.p.y;
    }
}

}  // namespace
}  // namespace tarnwick
