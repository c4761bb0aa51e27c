// Segment arithmetic: direction codes, interpolation that keeps inside its range and returns
// stored coordinates bit for bit, side tests with tolerance, vertical offsets, windows and
// crossing points (tables, plus seeded random segments against exact integer geometry).
#include "regions/segment_arith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "testkit/region_kit.h"

namespace region_test {
namespace {

using namespace tarnwick;

// Compares doubles by representation. Plain equality would accept -0.0 for 0.0, so a routine that
// recomputes a stored coordinate and loses the sign of zero would pass unnoticed.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The expected code belongs to the direction from a to b; swapping the ends of a non-degenerate
// segment adds 64 to it.
struct direction_case {
    const char* name;
    xy a, b;
    std::uint32_t code;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the raw bytes of the struct.
void PrintTo(const direction_case& c, std::ostream* os) { *os << c.name; }

class DirectionCode : public ::testing::TestWithParam<direction_case> {};

TEST_P(DirectionCode, ClassFromTheSmallerEndPlusReversedBit) {
    const direction_case& c = GetParam();
    // Passing the address of x as a point relies on y following x directly in xy, because the
    // routine reads two consecutive doubles.
    EXPECT_EQ(segment_direction_code(&c.a.x, &c.b.x), c.code);
}

// The class values are 4, 8, 16 and 32, and 64 marks the reversed direction: (1, 2) to (0, 0) is a
// rising segment walked from its larger end, so 4 + 64 = 68. For a vertical segment the smaller
// end is the lower one. A zero-length segment is both horizontal and vertical, 16 + 32 = 48,
// without the reversed bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectionCode,
    ::testing::Values(direction_case{"Rising", {0, 0}, {1, 2}, 4},
                      direction_case{"Falling", {0, 2}, {1, 0}, 8},
                      direction_case{"Horizontal", {0, 1}, {3, 1}, 16},
                      direction_case{"RisingRightToLeft", {1, 2}, {0, 0}, 68},
                      direction_case{"FallingRightToLeft", {1, 0}, {0, 2}, 72},
                      direction_case{"HorizontalRightToLeft", {3, 1}, {0, 1}, 80},
                      direction_case{"Vertical", {1, 0}, {1, 5}, 32},
                      direction_case{"VerticalDownwards", {1, 5}, {1, 0}, 96},
                      direction_case{"ZeroLength", {2, 2}, {2, 2}, 48},
                      direction_case{"SignedZerosCompareEqual", {-0.0, 0}, {0.0, 0}, 48}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The guard is declared before the graph owner in this and later tests. Locals are destroyed in
// reverse order, so the graph gives its records back while the pools still exist.
TEST(SegmentEdgeDirection, ReplacesClassAndReversedMark) {
    pools_guard pools;
    graph_owner g{graph_from_points({{4, 4}, {0, 0}}, false)};
    // Plants a wrong class and an unrelated mark. The horizontal bit must go, which a plain OR of
    // the new class would miss, and the square bit must survive.
    g->edges->flags |= edge_horizontal | edge_square;
    edge_set_direction(g->edges);
    EXPECT_EQ(g->edges->flags & ~edge_head_marks, edge_rising | edge_right_to_left | edge_square);
}

// The plain forms return 0 when they wrote a value and 1 when the segment has no unique answer.
// Interpolating at an end can miss the stored value in the last bit, so the ends are compared by
// bit pattern.
TEST(SegmentHeight, StoredCoordinatesComeBackBitForBit) {
    const double p[2] = {0.1, 0.7};
    const double q[2] = {0.3, 0.9};
    double y = 0;
    // Only the first coordinate of the query point matters here: q serves as the query because its
    // abscissa 0.3 is that of the right end. The next call asks for the left end with the
    // arguments swapped.
    ASSERT_EQ(segment_y_at_x(p, q, q, &y), 0);
    EXPECT_EQ(bits(y), bits(0.9));
    ASSERT_EQ(segment_y_at_x(q, p, p, &y), 0);
    EXPECT_EQ(bits(y), bits(0.7));
    const double h1[2] = {0.0, 2.5};
    const double h2[2] = {4.0, 2.5};
    // At 1.3 the two weights need not add up to exactly 1 after rounding, so a weighted mean of
    // 2.5 and 2.5 could drift; the stored height has to come back instead.
    const double at[2] = {1.3, 0};
    ASSERT_EQ(segment_y_at_x(h1, h2, at, &y), 0);
    EXPECT_EQ(bits(y), bits(2.5));
    const double v1[2] = {1, 0};
    const double v2[2] = {1, 5};
    const double off[2] = {2, 0};
    EXPECT_EQ(segment_y_at_x(v1, v2, off, &y), 1) << "a vertical segment has no height";
    ASSERT_EQ(segment_y_at_x(v1, v2, v1, &y), 0) << "except at its own stored abscissa";
    EXPECT_EQ(y, 0.0);
    double x = 0;
    ASSERT_EQ(segment_x_at_y(v1, v2, 3.25, &x), 0);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(segment_x_at_y(h1, h2, 1.0, &x), 1) << "a horizontal segment has no abscissa";
    // The ordinate form takes its level by value. 0.9 is the stored height of q, so the stored
    // abscissa 0.3 must come back unrounded.
    ASSERT_EQ(segment_x_at_y(p, q, 0.9, &x), 0);
    EXPECT_EQ(bits(x), bits(0.3));
}

// Pins down the rounding of the formula as well as its value, then checks that queries beyond the
// ends continue the straight line.
TEST(SegmentHeight, NearerEndIsWeightedByDivisionAndOutsideExtrapolates) {
    const double p[2] = {0, 0};
    const double q[2] = {3, 3};
    const double one[2] = {1, 0};
    const double four[2] = {4, 0};
    double y = 0;
    ASSERT_EQ(segment_y_at_x(p, q, one, &y), 0);
    // The query at x = 1 is nearer to the left end, whose weight is the quotient (3 - 1) / 3; the
    // right end gets the remainder 1 - 2/3. The comparison is exact, so dividing for the other
    // weight and taking the complement here may differ in the last bit.
    const double w_left = 2.0 / 3.0;
    EXPECT_EQ(y, (1.0 - w_left) * 3.0 + w_left * 0.0);
    ASSERT_EQ(segment_y_at_x(p, q, four, &y), 0);
    EXPECT_DOUBLE_EQ(y, 4.0) << "no clamping outside the x range";
    double x = 0;
    ASSERT_EQ(segment_x_at_y(q, p, 4.0, &x), 0);
    EXPECT_DOUBLE_EQ(x, 4.0);
}

// Checks three properties on each random segment: the height stays between the end heights, it
// does not depend on the order of the ends, and it agrees with the textbook formula.
TEST(SegmentHeight, InsideTheRangeNeverLeavesTheSegmentsRange) {
    // The standard fixes the engine's output for a seed but not the algorithm of the
    // distributions, so another standard library may draw other segments. The checks must
    // therefore hold for arbitrary draws.
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> coord(-1e3, 1e3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 20000; ++k) {
        double p[2] = {coord(rng), coord(rng)};
        double q[2] = {coord(rng), coord(rng)};
        // Shrinks the height difference to at most 2e-9, so that a rounding error, tiny for a
        // steep segment, is large against the permitted range.
        if (k % 3 == 0) q[1] = p[1] + 1e-12 * (q[1] - p[1]);  // nearly horizontal
        const double lo_x = std::min(p[0], q[0]);
        const double hi_x = std::max(p[0], q[0]);
        const double at[2] = {lo_x + unit(rng) * (hi_x - lo_x), 0};
        double y = 0;
        double y_swapped = 0;
        ASSERT_EQ(segment_y_at_x(p, q, at, &y), 0);
        ASSERT_EQ(segment_y_at_x(q, p, at, &y_swapped), 0);
        // Equal bits for both orders require the routine to pick its formula from the geometry,
        // not from which end was passed first.
        EXPECT_EQ(bits(y), bits(y_swapped)) << "independent of the end order";
        EXPECT_GE(y, std::min(p[1], q[1]));
        EXPECT_LE(y, std::max(p[1], q[1]));
        // This is itself rounded, hence the tolerance: about 1e-9 near zero and about 1e-6 for
        // heights near 1000.
        const double exact = p[1] + (at[0] - p[0]) * (q[1] - p[1]) / (q[0] - p[0]);
        EXPECT_NEAR(y, exact, 1e-9 * (1.0 + std::fabs(exact)));
        const double lo_y = std::min(p[1], q[1]);
        const double hi_y = std::max(p[1], q[1]);
        // Only the bounds are checked for the inverse. On a nearly horizontal segment the abscissa
        // is badly conditioned: with a height difference of 2e-9 over a width of 2000, one spacing
        // of doubles near 1000, about 1.1e-13, moves x by about 0.1.
        const double level = lo_y + unit(rng) * (hi_y - lo_y);
        double x = 0;
        ASSERT_EQ(segment_x_at_y(p, q, level, &x), 0);
        EXPECT_GE(x, lo_x);
        EXPECT_LE(x, hi_x);
    }
}

// The status forms use another convention than the plain ones: 1 means a value was written, 0
// parallel and apart, -1 on the same line. A caller that swaps one form for the other must change
// its test, since 0 is success in the plain forms.
TEST(SegmentHeight, StatusFormsTellParallelFromCoincident) {
    const double v1[2] = {1, 0};
    const double v2[2] = {1, 5};
    const double right[2] = {2, 0};
    double out = 0;
    EXPECT_EQ(segment_y_at_x_status(v1, v2, right, &out), 0) << "apart";
    EXPECT_EQ(segment_y_at_x_status(v1, v2, v1, &out), -1) << "on the line";
    const double h1[2] = {0, 3};
    const double h2[2] = {4, 3};
    EXPECT_EQ(segment_x_at_y_status(h1, h2, 0.0, &out), 0);
    EXPECT_EQ(segment_x_at_y_status(h1, h2, 3.0, &out), -1);
    const double r1[2] = {0, 0};
    const double r2[2] = {4, 2};
    EXPECT_EQ(segment_x_at_y_status(r1, r2, 1.0, &out), 1);
    EXPECT_EQ(out, 2.0);
    EXPECT_EQ(segment_y_at_x_status(r1, r2, right, &out), 1);
    EXPECT_EQ(out, 1.0);
}

// The side is 1 above the segment, -1 below it, and 0 on it, within the tolerance, or beside a
// vertical segment.
struct side_case {
    const char* name;
    xy p, q, x;
    double tolerance;
    int side;
};
void PrintTo(const side_case& c, std::ostream* os) { *os << c.name; }

class PointSide : public ::testing::TestWithParam<side_case> {};

// Above and below do not depend on the walking direction, unlike left and right, so both orders
// must give one answer. The direction code has to be computed for the same order in which the ends
// are passed.
TEST_P(PointSide, AnswerIsTheSameForBothEndOrders) {
    const side_case& c = GetParam();
    const std::uint32_t forward = segment_direction_code(&c.p.x, &c.q.x);
    const std::uint32_t backward = segment_direction_code(&c.q.x, &c.p.x);
    EXPECT_EQ(segment_point_side(&c.p.x, &c.q.x, forward, c.tolerance, &c.x.x), c.side);
    EXPECT_EQ(segment_point_side(&c.q.x, &c.p.x, backward, c.tolerance, &c.x.x), c.side);
}

// With tolerance 1e-6 the point 1e-7 above the diagonal counts as on it and the one 1e-5 above
// does not. A point level with the inside of a vertical segment gives 0 although it lies 7 to the
// side, because it is neither above nor below.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointSide,
    ::testing::Values(side_case{"BelowBothEndsFarAside", {0, 0}, {10, 10}, {100, -1}, 1e-9, -1},
                      side_case{"AboveBothEndsFarAside", {0, 0}, {10, 10}, {-100, 11}, 1e-9, 1},
                      side_case{"WithinTolerance", {0, 0}, {10, 10}, {5, 5.0000001}, 1e-6, 0},
                      side_case{"JustBeyondTolerance", {0, 0}, {10, 10}, {5, 5.00001}, 1e-6, 1},
                      side_case{"BelowRising", {0, 0}, {10, 10}, {6, 5}, 1e-9, -1},
                      side_case{"AboveRising", {0, 0}, {10, 10}, {4, 5}, 1e-9, 1},
                      side_case{"BelowFalling", {0, 10}, {10, 0}, {2, 2}, 1e-9, -1},
                      side_case{"AboveFalling", {0, 10}, {10, 0}, {8, 8}, 1e-9, 1},
                      side_case{"AtAnEnd", {0, 0}, {10, 10}, {10, 10}, 0.0, 0},
                      side_case{"HorizontalAtItsHeight", {0, 2.5}, {5, 2.5}, {3, 2.5}, 0.0, 0},
                      side_case{"HorizontalBelow", {0, 2.5}, {5, 2.5}, {30, 1}, 0.0, -1},
                      side_case{"VerticalWithinItsRange", {2, 0}, {2, 5}, {9, 3}, 0.0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The offset is the point's height minus the segment's: at x = 2 the segment from (0, 0) to (4, 2)
// has height 1, so the point (2, 3) gives 2. Beside a vertical segment it is measured from the
// nearer end, 6 - 4 = 2, and is 0 within the range.
TEST(VerticalOffset, GeneralAndAxisParallelSegments) {
    // Starts at a value that the routine is not expected to report, so the later 0 shows that
    // success is written too.
    int error = -1;
    const double l[2] = {0, 0};
    const double r[2] = {4, 2};
    const double x[2] = {2, 3};
    EXPECT_EQ(segment_vertical_offset(l, r, segment_direction_code(l, r), x, &error), 2.0);
    EXPECT_EQ(error, 0);
    const double h1[2] = {0, 1};
    const double h2[2] = {4, 1};
    const double below[2] = {9, 0};
    EXPECT_EQ(segment_vertical_offset(h1, h2, edge_horizontal, below, &error), -1.0);
    const double v1[2] = {2, 0};
    const double v2[2] = {2, 4};
    const double above[2] = {5, 6};
    const double beside[2] = {5, 1};
    EXPECT_EQ(segment_vertical_offset(v1, v2, edge_vertical, above, &error), 2.0);
    EXPECT_EQ(segment_vertical_offset(v1, v2, edge_vertical, beside, &error), 0.0);
    // The formula is chosen by the code passed in, not by the coordinates. A code that does not
    // fit the segment ends in the error flag with offset 0.
    EXPECT_EQ(segment_vertical_offset(v1, v2, edge_rising, beside, &error), 0.0);
    EXPECT_EQ(error, 1) << "a rising code on a vertical segment has no height";
}

TEST(SegmentsWindow, BoundsReferToTheEndCoordinates) {
    const double a1[2] = {0, 0};
    const double a2[2] = {1, 1};
    const double b1[2] = {1, 1};
    const double b2[2] = {2, 3};
    // The window holds pointers into the coordinate arrays, not copies, so those arrays must
    // outlive it. In the first case the x ranges [0, 1] and [1, 2] overlap in the single value 1:
    // the lower bound points into b1 and the upper into a2.
    seg_window w{};
    ASSERT_EQ(segments_window(a1, a2, b1, b2, &w), 1) << "boxes touching at a corner";
    EXPECT_EQ(w.min_x, &b1[0]);
    EXPECT_EQ(w.max_x, &a2[0]) << "the smaller upper bound";
    EXPECT_EQ(*w.min_x, *w.max_x);
    EXPECT_EQ(*w.min_y, *w.max_y);
    const double c1[2] = {0, 5};
    const double c2[2] = {1, 0};
    ASSERT_EQ(segments_window(a1, a2, c1, c2, &w), 1);
    EXPECT_EQ(w.min_x, &a1[0]) << "equal lower bounds take the first segment's";
    EXPECT_EQ(w.max_x, &a2[0]) << "equal upper bounds take the first segment's";
    EXPECT_EQ(w.min_y, &a1[1]);
    const double d1[2] = {1.5, 0};
    const double d2[2] = {3, 0.5};
    EXPECT_EQ(segments_window(a1, a2, d1, d2, &w), 0);
}

// The result is 1 for a crossing, 0 for parallel lines and -1 for segments on a common line; the
// point has a meaning only with result 1.
struct cross_case {
    const char* name;
    xy a1, a2, b1, b2;
    int result;
    xy point;
};
void PrintTo(const cross_case& c, std::ostream* os) { *os << c.name; }

class CrossPoint : public ::testing::TestWithParam<cross_case> {};

TEST_P(CrossPoint, ResultAndPoint) {
    const cross_case& c = GetParam();
    seg_window w{};
    // The crossing routine takes the window as input, so it has to be filled first, from the same
    // four ends in the same order.
    ASSERT_EQ(segments_window(&c.a1.x, &c.a2.x, &c.b1.x, &c.b2.x, &w), 1);
    double out[2] = {-99, -99};
    EXPECT_EQ(segments_cross_point(&c.a1.x, &c.a2.x, &c.b1.x, &c.b2.x, &w, out), c.result);
    if (c.result == 1) {
        // Exact comparison works because the table uses crossings that doubles represent exactly,
        // such as height 3 * 2 / 4 = 1.5 at x = 3.
        EXPECT_EQ(out[0], c.point.x);
        EXPECT_EQ(out[1], c.point.y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossPoint,
    ::testing::Values(
        cross_case{"RightAngleInTheMiddle", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}},
        cross_case{"Parallel", {0, 0}, {2, 2}, {0, 1}, {2, 3}, 0, {}},
        cross_case{"CollinearOverlapping", {0, 0}, {2, 2}, {1, 1}, {3, 3}, -1, {}},
        cross_case{"RisingAndHorizontal", {0, 0}, {4, 2}, {0, 1}, {4, 1}, 1, {2, 1}},
        cross_case{"HorizontalAndFalling", {0, 1}, {4, 1}, {0, 2}, {4, 0}, 1, {2, 1}},
        cross_case{"RisingAndVertical", {0, 0}, {4, 2}, {3, -1}, {3, 5}, 1, {3, 1.5}},
        cross_case{"HorizontalAndVertical", {0, 1}, {4, 1}, {2, 0}, {2, 3}, 1, {2, 1}},
        cross_case{"CollinearHorizontals", {0, 1}, {4, 1}, {2, 1}, {6, 1}, -1, {}},
        cross_case{"PointOnASegment", {0, 0}, {4, 4}, {2, 2}, {2, 2}, -1, {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(CrossPointValues, ExactStoredValuesOnAxisParallelPartners) {
    const double a1[2] = {0.1, 0.3};
    const double a2[2] = {7.7, 2.9};
    const double h1[2] = {-1, 1.7};
    const double h2[2] = {9, 1.7};
    seg_window w{};
    ASSERT_EQ(segments_window(a1, a2, h1, h2, &w), 1);
    double out[2] = {};
    ASSERT_EQ(segments_cross_point(a1, a2, h1, h2, &w, out), 1);
    EXPECT_EQ(bits(out[1]), bits(1.7)) << "the horizontal's stored height";
    EXPECT_NEAR(out[0], 0.1 + (1.7 - 0.3) * 7.6 / 2.6, 1e-12);
}

// Twice the signed area of the triangle abc, positive when c lies left of the direction from a to
// b. Coordinates up to 1000 keep the value within 8e6, so it is exact in the integers and after
// conversion to double.
std::int64_t arith_orient(const std::int64_t* a, const std::int64_t* b, const std::int64_t* c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Segments with integer ends in general position that properly cross: the crossing lies in the
// window and within rounding of the exact point.
TEST(CrossPointValues, SeededProperCrossingsAgreeWithExactGeometry) {
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> coord(-1000, 1000);
    int checked = 0;
    // Counts accepted pairs rather than draws, so discarded pairs do not thin out the test.
    while (checked < 3000) {
        std::int64_t p[4][2];
        for (auto& v : p) {
            v[0] = coord(rng);
            v[1] = coord(rng);
        }
        const std::int64_t o1 = arith_orient(p[0], p[1], p[2]);
        const std::int64_t o2 = arith_orient(p[0], p[1], p[3]);
        const std::int64_t o3 = arith_orient(p[2], p[3], p[0]);
        const std::int64_t o4 = arith_orient(p[2], p[3], p[1]);
        // Strict signs discard touching and collinear pairs: the ends of the second segment must
        // lie on opposite sides of the first, and the next test asks the same the other way round.
        if (!((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))) continue;
        if (!((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) continue;
        double d[4][2];
        for (int k = 0; k < 4; ++k) {
            d[k][0] = static_cast<double>(p[k][0]);
            d[k][1] = static_cast<double>(p[k][1]);
        }
        // The mask drops the reversed bit, so that a segment walked from right to left is still
        // recognised as rising or falling.
        const std::uint32_t ca = segment_direction_code(d[0], d[1]) & edge_class_mask;
        const std::uint32_t cb = segment_direction_code(d[2], d[3]) & edge_class_mask;
        if ((ca != edge_rising && ca != edge_falling) ||
            (cb != edge_rising && cb != edge_falling)) {
            continue;
        }
        seg_window w{};
        ASSERT_EQ(segments_window(d[0], d[1], d[2], d[3], &w), 1);
        double out[2] = {};
        ASSERT_EQ(segments_cross_point(d[0], d[1], d[2], d[3], &w, out), 1);
        // Exact crossing: p0 + t (p1 - p0) with t = o3 / (o3 - o4). Nearly parallel pairs
        // are ill-conditioned, so the allowance grows with 1 / sin of their angle.
        const long double t = static_cast<long double>(o3) / static_cast<long double>(o3 - o4);
        // o3 and o4 have opposite signs, so the divisor o3 - o4 is not zero and t lies between 0
        // and 1. For (0, 0)-(2, 2) and (0, 2)-(2, 0) they are -4 and 4, t is 0.5 and the point is
        // (1, 1).
        const long double ex = p[0][0] + t * (p[1][0] - p[0][0]);
        const long double ey = p[0][1] + t * (p[1][1] - p[0][1]);
        const double la = std::hypot(d[1][0] - d[0][0], d[1][1] - d[0][1]);
        const double lb = std::hypot(d[3][0] - d[2][0], d[3][1] - d[2][1]);
        // |dA x dB| = |o1 - o2|.
        const double sine = std::fabs(static_cast<double>(o1 - o2)) / (la * lb);
        // Perpendicular segments get 3e-9. The sine cannot be 0, since o1 and o2 are integers of
        // opposite sign and differ by at least 2.
        const double allowance = 1e-9 + 1e-12 * 2000.0 / sine;
        EXPECT_NEAR(out[0], static_cast<double>(ex), allowance);
        EXPECT_NEAR(out[1], static_cast<double>(ey), allowance);
        ++checked;
    }
}

// The opposite of the direction code, which treats the two zeros as equal: here points match only
// when their stored representations do.
TEST(PointBits, SignedZerosDiffer) {
    const double a[2] = {0.0, 1.0};
    const double b[2] = {-0.0, 1.0};
    const double c[2] = {0.0, 1.0};
    EXPECT_EQ(point_bits_equal(a, c), 1);
    EXPECT_EQ(point_bits_equal(a, b), 0);
}

}  // namespace
}  // namespace region_test
