// Segment and box relation: the tabled corner cases and, on seeded random integer segments and
// boxes, agreement with an exact closed-segment intersection test; then the numeric routines.
#include "regions/segment_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "testkit/region_kit.h"
#include "regions/region_numeric.h"

namespace region_test {
namespace {

using namespace tarnwick;

// The order is min x, min y, max x, max y. Width and height differ, so mixing up the axes changes
// the results.
constexpr double unit_box[4] = {0, 0, 4, 3};

// An exact code describes the first end in its low bits and the second end in the same side bits
// shifted left by 4.
struct box_case {
    const char* name;
    xy p, q;
    std::uint32_t expected;  // 0, an exact code, or any_code for "meets"
};
constexpr std::uint32_t any_code = 0xFFFFFFFF;
void PrintTo(const box_case& c, std::ostream* os) { *os << c.name; }

class SegmentBox : public ::testing::TestWithParam<box_case> {};

// Both end orders must agree with the yes-or-no routine. An exact code is compared for the forward
// order only, because reversing the segment exchanges the roles of its ends; a miss must be 0 both
// ways.
TEST_P(SegmentBox, RelationAndItsReverse) {
    const box_case& c = GetParam();
    const std::uint32_t forward = segment_box_relation(unit_box, &c.p.x, &c.q.x);
    const std::uint32_t backward = segment_box_relation(unit_box, &c.q.x, &c.p.x);
    EXPECT_EQ(segment_meets_box(unit_box, &c.p.x, &c.q.x), forward != 0);
    EXPECT_EQ(segment_meets_box(unit_box, &c.q.x, &c.p.x), backward != 0);
    if (c.expected == any_code) {
        EXPECT_NE(forward, 0U);
        EXPECT_NE(backward, 0U);
    } else {
        EXPECT_EQ(forward, c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(backward, 0U);
        }
    }
}

// Three cases around the corner (0, 0) differ only in the line x + y = c: c = 0 touches the
// corner, c = -0.1 misses the box, and c = 0.5 cuts across from (0, 0.5) to (0.5, 0). Likewise y =
// x - 4 passes exactly through the corner (4, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentBox,
    ::testing::Values(
        box_case{"InsideBothEnds", {1, 1}, {2, 2}, box_both_inside},
        box_case{"InsideEndsOnTheBoundary",
                 {0, 1},
                 {4, 3},
                 box_both_inside | box_side_left | ((box_side_right | box_side_top) << 4)},
        box_case{"OneEndOnTheBoundary", {0, 1}, {-3, 1}, box_side_left | (box_side_left << 4)},
        box_case{"BothLeftAtAnyHeight", {-1, -10}, {-2, 10}, 0},
        box_case{"BothAbove", {-5, 4}, {9, 3.5}, 0},
        box_case{"LeftToRight", {-1, 1}, {5, 2}, box_side_left | (box_side_right << 4)},
        box_case{"BelowToAbove", {1, -1}, {2, 5}, box_side_bottom | (box_side_top << 4)},
        box_case{"LeftToBelowThroughTheCorner", {-1, 1}, {1, -1}, box_touch_left_bottom},
        box_case{"LeftToBelowMovedOutwards", {-1, 0.9}, {0.9, -1}, 0},
        box_case{"LeftToBelowCuttingTheCorner",
                 {-1, 1.5},
                 {1.5, -1},
                 box_side_left | (box_side_bottom << 4)},
        box_case{"LeftToAboveThroughTheCorner", {-1, 2}, {1, 4}, box_touch_left_top},
        box_case{"DiagonalAboveRightBottomBelowLeftTop", {-1, -2}, {5, 4}, any_code},
        box_case{"DiagonalBelowRightBottom", {-1, -5}, {9, 4}, 0},
        box_case{"DiagonalThroughRightBottom", {-1, -5}, {9, 5}, box_touch_right_bottom},
        box_case{"DiagonalAboveLeftTop", {-2, -1}, {5, 20}, 0},
        box_case{"OtherDiagonalThroughRightTop", {-4, 5}, {20, -1}, box_touch_right_top},
        box_case{"OtherDiagonalThroughTheBox", {-1, 4}, {5, -1}, any_code},
        box_case{"OtherDiagonalBelowLeftBottom", {-3, 4}, {5, -10}, 0},
        box_case{"CornerRegionToSide", {-1, -1}, {2, 1}, any_code},
        box_case{"PointOutside", {5, 5}, {5, 5}, 0},
        box_case{"PointOnTheCorner",
                 {4, 3},
                 {4, 3},
                 box_both_inside | box_side_right | box_side_top |
                     ((box_side_right | box_side_top) << 4)}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Left is 1, right 16, below 256 and above 4096, and a corner region is the sum of its two sides,
// such as 16 + 256 = 272 for right and below.
TEST(BoxRegion, NineRegions) {
    const double points[9][2] = {{2, 1},   {-1, 1}, {5, 1},  {2, -1}, {2, 4},
                                 {-1, -1}, {5, -1}, {-1, 4}, {5, 4}};
    const std::uint32_t codes[9] = {0, 1, 16, 256, 4096, 257, 272, 4097, 4112};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(box_region_code(unit_box, points[k]), codes[k]) << k;
    const double corner[2] = {4, 0};
    EXPECT_EQ(box_region_code(unit_box, corner), 0U) << "the boundary belongs to the box";
}

// Reduces an orientation to -1, 0 or 1, so that comparing two of them compares sides and not
// areas.
int sign(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

int box_orient(const std::int64_t* a, const std::int64_t* b, const std::int64_t* c) {
    return sign((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Tests the bounding box of a and b only. It shows that c lies on the segment ab only once the
// three points are known to be collinear; with opposite box corners it is the closed point-in-box
// test.
bool within(const std::int64_t* a, const std::int64_t* b, const std::int64_t* c) {
    return std::min(a[0], b[0]) <= c[0] && c[0] <= std::max(a[0], b[0]) &&
           std::min(a[1], b[1]) <= c[1] && c[1] <= std::max(a[1], b[1]);
}

// Closed segments ab and cd share a point (either may be a single point).
bool segments_meet(const std::int64_t* a, const std::int64_t* b, const std::int64_t* c,
                   const std::int64_t* d) {
    const int o1 = box_orient(a, b, c);
    const int o2 = box_orient(a, b, d);
    const int o3 = box_orient(c, d, a);
    const int o4 = box_orient(c, d, b);
    // Each segment must have the other's ends on different sides, where an end exactly on the line
    // counts as a side of its own. Collinear segments and single points give equal signs and are
    // left to the range tests below.
    if (o1 != o2 && o3 != o4 && o1 * o2 <= 0 && o3 * o4 <= 0) return true;
    if (o1 == 0 && within(a, b, c)) return true;
    if (o2 == 0 && within(a, b, d)) return true;
    if (o3 == 0 && within(c, d, a)) return true;
    if (o4 == 0 && within(c, d, b)) return true;
    return false;
}

// The oracle works on integers throughout, so touching a side or a corner is decided without
// rounding and any disagreement lies with the routines under test.
TEST(SegmentBoxOracle, SeededIntegerSegmentsAgreeWithExactIntersection) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> coord(-3, 7);
    std::uniform_int_distribution<int> corner(0, 4);
    int meets = 0;
    for (int k = 0; k < 40000; ++k) {
        // Boxes start at 0 to 4 and are 0 to 2 wide and high, so some are lines or points. Segment
        // ends from -3 to 7 reach beyond them on every side. Elements of a braced list are
        // evaluated left to right, which fixes the order of the draws.
        std::int64_t lo[2] = {corner(rng), corner(rng)};
        std::int64_t hi[2] = {lo[0] + corner(rng) % 3, lo[1] + corner(rng) % 3};
        std::int64_t p[2] = {coord(rng), coord(rng)};
        std::int64_t q[2] = {coord(rng), coord(rng)};
        const double box[4] = {static_cast<double>(lo[0]), static_cast<double>(lo[1]),
                               static_cast<double>(hi[0]), static_cast<double>(hi[1])};
        const double dp[2] = {static_cast<double>(p[0]), static_cast<double>(p[1])};
        const double dq[2] = {static_cast<double>(q[0]), static_cast<double>(q[1])};
        const std::int64_t c[4][2] = {
            {lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
        // c[0] and c[2] are opposite corners. If neither end lies in the closed box, the segment
        // can meet it only by meeting one of the four sides, which the loop tries in turn.
        bool expected = within(c[0], c[2], p) || within(c[0], c[2], q);
        for (int s = 0; s < 4 && !expected; ++s)
            expected = segments_meet(p, q, c[s], c[(s + 1) % 4]);
        const std::uint32_t relation = segment_box_relation(box, dp, dq);
        ASSERT_EQ(relation != 0, expected)
            << "box [" << lo[0] << ", " << lo[1] << ", " << hi[0] << ", " << hi[1] << "] segment ("
            << p[0] << ", " << p[1] << ") - (" << q[0] << ", " << q[1] << ") code " << relation;
        ASSERT_EQ(segment_meets_box(box, dp, dq), expected);
        meets += expected ? 1 : 0;
    }
    // Keeps the comparison from passing on misses alone, should the ranges of the draws ever be
    // changed.
    EXPECT_GT(meets, 5000);
}

struct chord_case {
    const char* name;
    double radius, tolerance, angle;
};
void PrintTo(const chord_case& c, std::ostream* os) { *os << c.name; }

class ChordStep : public ::testing::TestWithParam<chord_case> {};

// A chord spanning the angle t leaves its circle by r (1 - cos(t / 2)), so the step is 2 acos(1 -
// tolerance / r).
TEST_P(ChordStep, SpecialValuesAndGeneralCase) {
    const chord_case& c = GetParam();
    EXPECT_EQ(chord_step_angle(c.radius, c.tolerance), c.angle);
}

// Comparisons with a NaN are false, so a range check written for bad values alone would let it
// through.
constexpr double box_nan = std::numeric_limits<double>::quiet_NaN();

// With radius 1 and tolerance 0.5 the angle is 2 acos(0.5), a third of a turn. A tolerance of
// 1e-20 vanishes in 1 - 1e-20 and gives 0, and from the radius upwards the step stays at pi. The
// answer -1 marks unusable input; a radius of 1e-21 is refused even though a zero tolerance alone
// would give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChordStep,
    ::testing::Values(chord_case{"ZeroTolerance", 1.0, 0.0, 0.0},
                      chord_case{"ToleranceTooSmallToMatter", 1.0, 1e-20, 0.0},
                      chord_case{"ToleranceEqualsRadius", 1.0, 1.0, std::numbers::pi},
                      chord_case{"ToleranceBeyondRadius", 2.0, 3.0, std::numbers::pi},
                      chord_case{"HalfRadius", 1.0, 0.5, 2.0 * std::acos(0.5)},
                      chord_case{"ZeroRadius", 0.0, 0.1, -1.0},
                      chord_case{"TinyRadius", 1e-21, 0.0, -1.0},
                      chord_case{"NegativeTolerance", 1.0, -0.1, -1.0},
                      chord_case{"NotANumber", box_nan, 0.1, -1.0}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A unit vector's dot product with itself can round to just above 1, where acos returns NaN. The
// angle must then be exactly 0, or pi for the opposite vector.
TEST(VectorAngle, RoundingBeyondOneAndSpecialDots) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
    int rounded_up = 0;
    // Stops at the first vector that rounds upwards, so the counter ends at 0 or 1 and the check
    // after the loop shows that the case really occurred.
    for (int k = 0; k < 10000 && rounded_up == 0; ++k) {
        const double a = angle(rng);
        const double v[2] = {std::cos(a), std::sin(a)};
        if (v[0] * v[0] + v[1] * v[1] > 1.0) {
            ++rounded_up;
            EXPECT_EQ(vector_angle(v, v), 0.0);
            const double w[2] = {-v[0], -v[1]};
            EXPECT_EQ(vector_angle(v, w), std::numbers::pi);
        }
    }
    EXPECT_EQ(rounded_up, 1) << "some unit vector rounds to a dot product above 1";
    const double x[2] = {1, 0};
    const double y[2] = {0, 1};
    const double d[2] = {0.6, 0.8};
    EXPECT_EQ(vector_angle(x, y), std::numbers::pi / 2.0);
    EXPECT_EQ(vector_angle(x, d), std::acos(0.6));
}

// The parameter u is the dot product of x - p and q - p over the squared length 16, and the result
// is a squared distance. For (6, 1) u is 24 / 16 = 1.5, yet the distance is taken to the end q: 2
// * 2 + 1 * 1 = 5. A caller can thus tell from u on which side the foot of the perpendicular falls
// outside.
TEST(PointSegmentDistance, ProjectionParameterIsNotClamped) {
    const double p[2] = {0, 0};
    const double q[2] = {4, 0};
    double u = 0;
    const double beyond[2] = {6, 1};
    EXPECT_EQ(point_segment_distance2(p, q, beyond, 1e-12, &u), 5.0) << "distance to q";
    EXPECT_EQ(u, 1.5);
    const double before[2] = {-3, 4};
    EXPECT_EQ(point_segment_distance2(p, q, before, 1e-12, &u), 25.0);
    EXPECT_EQ(u, -0.75);
    const double above[2] = {1, 2};
    EXPECT_EQ(point_segment_distance2(p, q, above, 1e-12, &u), 4.0);
    EXPECT_EQ(u, 0.25);
    // The length 1e-13 is below the tolerance 1e-12, so there is no usable direction to project
    // on, and u is set to 0 rather than divided by a tiny squared length.
    const double r[2] = {1e-13, 0};
    const double near[2] = {0, 3};
    EXPECT_DOUBLE_EQ(point_segment_distance2(p, r, near, 1e-12, &u), 9.0 + 0.25e-26)
        << "a segment below the tolerance counts as its midpoint";
    EXPECT_EQ(u, 0.0);
}

}  // namespace
}  // namespace region_test
