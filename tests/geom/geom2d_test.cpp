// 2D primitives: equation solving, line/circle constructions and intersections, angles, the
// on-segment and point-in-contour tests (with a winding-number oracle) and the answers for
// degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geom/geom2d.h"
#include "geom/kont2d.h"

namespace tarnwick {
namespace {

using std::numbers::pi;

// A contour record over a caller-held segment array, built without the contour library.
struct held_contour {
    // k.segments points into this vector's buffer, so the vector must not grow once the
    // constructor is done, and the object must outlive the use of k. A member-wise copy would
    // still point at the source's segments.
    std::vector<seg2> segs;
    kont2d_contour k{};

    // Closes the ring itself: n points give n segments, the last running back to the first. Two
    // points therefore give two segments, there and back, which is how the degenerate contour
    // further down is built.
    explicit held_contour(const std::vector<pt2>& pts) {
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
            segs.push_back(seg2{a.x, a.y, b.x, b.y});
        }
        // Count and segment pointer are filled in after the loop, because push_back may move the
        // buffer while it grows.
        k.count = k.capacity = static_cast<std::int32_t>(segs.size());
        k.segments = segs.data();
        // The box starts inside out, so the first point sets both its low and its high sides.
        // Without points it would stay inverted.
        k.xmin = k.ymin = 1e300;
        k.xmax = k.ymax = -1e300;
        for (const pt2& p : pts) {
            k.xmin = std::fmin(k.xmin, p.x);
            k.ymin = std::fmin(k.ymin, p.y);
            k.xmax = std::fmax(k.xmax, p.x);
            k.ymax = std::fmax(k.ymax, p.y);
        }
    }
};

// One equation a x^2 + b x + c = 0. The expected return is -1 when each x solves it, otherwise the
// number of roots, where a double root counts as 2.
struct quadratic_case {
    const char* name;
    double a, b, c;
    int roots;
    double x1, x2;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const quadratic_case& c, std::ostream* os) { *os << c.name; }

class SolveQuadratic : public ::testing::TestWithParam<quadratic_case> {};

TEST_P(SolveQuadratic, RootCountAndRoots) {
    const quadratic_case& c = GetParam();
    // Neither -99 is an expected root, so the checks also prove that both outputs are written when
    // there is no root, or just one: the unused ones must come back as 0.
    double x1 = -99, x2 = -99;
    EXPECT_EQ(solve_quadratic(c.a, c.b, c.c, &x1, &x2), c.roots);
    EXPECT_DOUBLE_EQ(x1, c.x1);
    EXPECT_DOUBLE_EQ(x2, c.x2);
}

// Where there are two roots the larger comes first: for 1, -3, 2 the discriminant is 9 - 8 = 1,
// giving (3 + 1) / 2 = 2 and then (3 - 1) / 2 = 1. For 1, 2, 5 it is 4 - 20 = -16, so no real
// root.
INSTANTIATE_TEST_SUITE_P(
    Equations, SolveQuadratic,
    ::testing::Values(quadratic_case{"AllZeroEveryX", 0, 0, 0, -1, 0, 0},
                      quadratic_case{"ConstantNoRoot", 0, 0, 5, 0, 0, 0},
                      quadratic_case{"Linear", 0, 2, -4, 1, 2, 0},
                      quadratic_case{"PureSquare", 1, 0, -4, 2, 2, -2},
                      quadratic_case{"TwoRoots", 1, -3, 2, 2, 2, 1},
                      quadratic_case{"DoubleRoot", 1, -2, 1, 2, 1, 1},
                      quadratic_case{"Complex", 1, 2, 5, 0, 0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Start, end and direction stay zero from the value initialisation; the callers here need just a
// centre and a radius.
arc2 circle(double x, double y, double r) {
    arc2 c{};
    c.centre = pt2{x, y};
    c.radius = r;
    return c;
}

TEST(Geom2d, CirclesMeetingCirclesAndLines) {
    pt2 p{}, q{};
    EXPECT_EQ(circle_circle_intersect(circle(0, 0, 1), circle(0, 0, 2), &p, &q), 0);
    EXPECT_EQ(circle_circle_intersect(circle(0, 0, 1), circle(5, 0, 1), &p, &q), 0);
    // Circles that touch count as two meeting points that coincide, not as one.
    ASSERT_EQ(circle_circle_intersect(circle(0, 0, 1), circle(2, 0, 1), &p, &q), 2);
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 0.0);
    EXPECT_DOUBLE_EQ(q.x, 1.0);
    EXPECT_DOUBLE_EQ(q.y, 0.0);
    // The meeting points lie at x = 1 and y = +-sqrt(4 - 1). Which of them comes first is left
    // open, so the checks compare the size of y and its opposite signs.
    ASSERT_EQ(circle_circle_intersect(circle(0, 0, 2), circle(2, 0, 2), &p, &q), 2);
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(std::fabs(p.y), std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(p.y, -q.y);

    // With a and b both 0 there is no line at all; -10 keeps that apart from the 0 of a line that
    // misses the circle.
    EXPECT_EQ(geocalc_line_circle(0, 0, 1, circle(0, 0, 1), &p, &q), -10);
    // x = 0.5 (a = 1, c = -0.5) through the unit circle.
    ASSERT_EQ(geocalc_line_circle(1, 0, -0.5, circle(0, 0, 1), &p, &q), 2);
    EXPECT_DOUBLE_EQ(p.x, 0.5);
    EXPECT_DOUBLE_EQ(std::fabs(p.y), std::sqrt(0.75));
    EXPECT_EQ(geocalc_line_circle(0, 1, -3, circle(0, 0, 1), &p, &q), 0);
}

TEST(Geom2d, SegmentAndCircle) {
    pt2 p{}, q{};
    // A short segment inside the circle still gives the two points of its line.
    ASSERT_EQ(segment_circle_intersect(seg2{-0.1, 0, 0.1, 0}, circle(0, 0, 1), &p, &q), 2);
    EXPECT_DOUBLE_EQ(std::fmin(p.x, q.x), -1.0);
    EXPECT_DOUBLE_EQ(std::fmax(p.x, q.x), 1.0);
    ASSERT_EQ(segment_circle_intersect(seg2{3, -5, 3, 5}, circle(3, 1, 2), &p, &q), 2);
    EXPECT_DOUBLE_EQ(std::fmin(p.y, q.y), -1.0);
    EXPECT_DOUBLE_EQ(std::fmax(p.y, q.y), 3.0);
    // The line y = x passes through the centre, yet the answer is 0: a segment that lies wholly
    // outside and never reaches the circle gives no points, unlike the short one inside it above.
    EXPECT_EQ(segment_circle_intersect(seg2{5, 5, 6, 6}, circle(0, 0, 1), &p, &q), 0);
    // A segment whose ends coincide has no line: no point rather than a division by zero.
    EXPECT_EQ(segment_circle_intersect(seg2{0.5, 0, 0.5, 0}, circle(0, 0, 1), &p, &q), 0);

    pt2 out{7, 7};
    // (3, 4) is 5 from the centre, so it is scaled by 10 / 5 = 2 to reach the radius.
    ASSERT_EQ(pt_project_on_circle(pt2{3, 4}, circle(0, 0, 10), &out), 1);
    EXPECT_DOUBLE_EQ(out.x, 6.0);
    EXPECT_DOUBLE_EQ(out.y, 8.0);
    // The marker is restored so that the check below can show the output is left alone at the
    // centre, where no direction leads to the circle.
    out = pt2{7, 7};
    EXPECT_EQ(pt_project_on_circle(pt2{1, 2}, circle(1, 2, 10), &out), 0);  // the centre
    EXPECT_EQ(out.x, 7.0);
}

// A small circle far from the origin (a level of a survey model) meets a line, a circle and a
// segment where the same figure about the origin does, moved: within a millionth of the radius.
TEST(Geom2d, SmallCircleFarFromOriginKeepsItsPrecision) {
    // The scale is what makes this hard: the square of 4750347 is about 2.3e13, where neighbouring
    // doubles are about 0.004 apart, more than rho squared = 0.0025. Terms built from squared
    // absolute coordinates would lose the circle entirely.
    const double rho = 0.05;
    for (const pt2 far : {pt2{0, 0}, pt2{660443.2185572, 4750347.4853823}, pt2{-4.75e6, 3.1e5}}) {
        SCOPED_TRACE(testing::Message() << "centre " << far.x << ", " << far.y);
        const arc2 step = circle(far.x, far.y, rho);
        // Moves both results back to the origin and pairs them with the expected points in either
        // order. If a function returned the same point twice, q would be compared with the other
        // expected point and fail.
        const auto near_each = [&](pt2 p, pt2 q, pt2 e1, pt2 e2) {
            const pt2 lp{p.x - far.x, p.y - far.y}, lq{q.x - far.x, q.y - far.y};
            const bool same = std::hypot(lp.x - e1.x, lp.y - e1.y) < std::hypot(lp.x - e2.x, lp.y - e2.y);
            const pt2 a = same ? e1 : e2, b = same ? e2 : e1;
            EXPECT_NEAR(lp.x, a.x, 1e-6 * rho);
            EXPECT_NEAR(lp.y, a.y, 1e-6 * rho);
            EXPECT_NEAR(lq.x, b.x, 1e-6 * rho);
            EXPECT_NEAR(lq.y, b.y, 1e-6 * rho);
        };
        // The line 0.6 x + 0.8 y = 0.03 about the centre: at distance 0.6 rho from it.
        const double a = 0.6, b = 0.8, c = -0.03 - a * far.x - b * far.y;
        // Half the chord: sqrt(0.0025 - 0.0009) = 0.04.
        const double h = std::sqrt(rho * rho - 0.03 * 0.03);
        // f is the foot of the centre on the line, (0.018, 0.024). Stepping 0.04 along the line
        // both ways gives e1 = (-0.014, 0.048) and e2 = (0.05, 0), both at distance 0.05 from the
        // centre.
        const pt2 f{0.6 * 0.03, 0.8 * 0.03}, e1{f.x - b * h, f.y + a * h}, e2{f.x + b * h, f.y - a * h};
        pt2 p{}, q{};
        ASSERT_EQ(geocalc_line_circle(a, b, c, step, &p, &q), 2);
        near_each(p, q, e1, e2);
        // Swapping a and b mirrors the line in y = x, so the expected points are the same ones
        // with x and y exchanged.
        ASSERT_EQ(geocalc_line_circle(b, a, -0.03 - b * far.x - a * far.y, step, &p, &q), 2);
        near_each(p, q, pt2{e1.y, e1.x}, pt2{e2.y, e2.x});
        // A circle of radius 0.04 about (0.03, 0) meets the step circle at x = 0.03, y = +-0.04.
        ASSERT_EQ(circle_circle_intersect(circle(far.x + 0.03, far.y, 0.04), step, &p, &q), 2);
        near_each(p, q, pt2{0.03, 0.04}, pt2{0.03, -0.04});
        // Steep and flat segments through the line's points.
        ASSERT_EQ(segment_circle_intersect(seg2{far.x + e1.x, far.y + e1.y, far.x + e2.x, far.y + e2.y}, step, &p, &q), 2);
        near_each(p, q, e1, e2);
        // As in the segment before, the ends are themselves the expected points. Rounding may put
        // an end slightly inside or outside the circle, and two points must be found either way.
        ASSERT_EQ(segment_circle_intersect(seg2{far.x + e1.y, far.y + e1.x, far.x + e2.y, far.y + e2.x}, step, &p, &q), 2);
        near_each(p, q, pt2{e1.y, e1.x}, pt2{e2.y, e2.x});
    }
}

TEST(Geom2d, CircleThroughThreePoints) {
    arc2 c{};
    // The right angle is at (0, 0), so the centre is the middle of the opposite side, (1, 1), and
    // the radius is sqrt 2. Collinear or repeated points, checked below, have no such circle and
    // give 0.
    ASSERT_EQ(circle_through_3pts(pt2{0, 0}, pt2{2, 0}, pt2{0, 2}, &c), 1);
    EXPECT_NEAR(c.centre.x, 1.0, 1e-12);
    EXPECT_NEAR(c.centre.y, 1.0, 1e-12);
    EXPECT_NEAR(c.radius, std::sqrt(2.0), 1e-12);
    EXPECT_EQ(circle_through_3pts(pt2{0, 0}, pt2{1, 1}, pt2{2, 2}, &c), 0);
    EXPECT_EQ(circle_through_3pts(pt2{0, 0}, pt2{0, 0}, pt2{2, 2}, &c), 0);
}

TEST(Geom2d, LineEquationSideAndIntersections) {
    double a = 9, b = 9, c = 9;
    ASSERT_EQ(geocalc_line_equation(seg2{0, 0, 2, 0}, &a, &b, &c), 1);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, -1.0);  // the unit normal points to the right of +x
    // The side is the sign of a x + b y + c. Here that is -1 * -1 = 1 for the point below the
    // line, so the positive side is the one the normal points to.
    EXPECT_EQ(line_side(pt2{1, -1}, a, b, c), 1);
    EXPECT_EQ(line_side(pt2{1, 1}, a, b, c), -1);
    EXPECT_EQ(line_side(pt2{5, 0}, a, b, c), 0);
    // A length of 1e-13 is too short to define a line, and the coefficients are cleared instead of
    // keeping the values of the call before.
    EXPECT_EQ(geocalc_line_equation(seg2{1, 1, 1, 1 + 1e-13}, &a, &b, &c), 0);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(c, 0.0);

    pt2 p{};
    ASSERT_EQ(line_line_intersect(seg2{0, 0, 1, 1}, seg2{0, 2, 1, 1}, &p), 1);
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 1.0, 1e-12);
    EXPECT_EQ(line_line_intersect(seg2{0, 0, 1, 1}, seg2{0, 1, 1, 2}, &p), 0);
    EXPECT_EQ(line_line_intersect(seg2{0, 0, 0, 0}, seg2{0, 1, 1, 2}, &p), 0);
    // The second segment rises 0.001 over a length of 1, which the tolerance 0.01 treats as
    // parallel. The rise of 0.1 in the next call is enough, and those lines meet at x = -10, far
    // outside both segments: ends do not limit this function.
    EXPECT_EQ(line_line_intersect_tol(seg2{0, 0, 1, 0}, seg2{0, 1, 1, 1.001}, 0.01, &p), 0);
    EXPECT_EQ(line_line_intersect_tol(seg2{0, 0, 1, 0}, seg2{0, 1, 1, 1.1}, 0.01, &p), 1);
}

TEST(Geom2d, SegmentsMeetingAndDistances) {
    EXPECT_EQ(geocalc_segs_intersect(seg2{0, 0, 1, 1}, seg2{1, 1, 2, 0}), 1);  // shared end
    EXPECT_EQ(geocalc_segs_intersect(seg2{0, 0, 1, 0}, seg2{2, 0, 3, 0}), 0);  // collinear apart
    EXPECT_EQ(geocalc_segs_intersect(seg2{0, 0, 2, 0}, seg2{1, 0, 3, 0}), 1);  // overlap
    EXPECT_EQ(geocalc_segs_intersect(seg2{0, 0, 2, 2}, seg2{0, 2, 2, 0}), 1);
    EXPECT_EQ(geocalc_segs_intersect(seg2{0, 0, 1, 0}, seg2{0, 1, 1, 1}), 0);
    // For collinear points the result tells where the third one lies: 0 between the first two, 1
    // beyond the second, -1 behind the first.
    EXPECT_EQ(geocalc_ccw(pt2{0, 0}, pt2{1, 0}, pt2{0.5, 0}), 0);
    EXPECT_EQ(geocalc_ccw(pt2{0, 0}, pt2{1, 0}, pt2{2, 0}), 1);
    EXPECT_EQ(geocalc_ccw(pt2{0, 0}, pt2{1, 0}, pt2{-1, 0}), -1);

    EXPECT_DOUBLE_EQ(segment_segment_distance(seg2{0, 0, 2, 2}, seg2{0, 2, 2, 0}), 0.0);
    // The nearest pair is the ends (1, 0) and (2, 1), hence sqrt(1 + 1).
    EXPECT_DOUBLE_EQ(segment_segment_distance(seg2{0, 0, 1, 0}, seg2{2, 1, 3, 1}), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(pt_segment_distance(pt2{0.5, 3}, seg2{0, 0, 1, 0}), 3.0);
    // Past the end, the distance is to the end point (1, 0): sides 3 and 4 give 5. The line
    // distance below ignores the ends and gives 4, except when the segment is a single point.
    EXPECT_DOUBLE_EQ(pt_segment_distance(pt2{4, 4}, seg2{0, 0, 1, 0}), 5.0);
    EXPECT_DOUBLE_EQ(pt_segment_distance(pt2{4, 4}, seg2{1, 0, 1, 0}), 5.0);  // degenerate
    EXPECT_DOUBLE_EQ(pt_line_distance(pt2{4, 4}, seg2{0, 0, 1, 0}), 4.0);
    EXPECT_DOUBLE_EQ(pt_line_distance(pt2{4, 4}, seg2{1, 0, 1, 0}), 5.0);

    pt2 foot{-1, -1};
    EXPECT_EQ(pt_foot_on_segment(pt2{0.5, 2}, seg2{0, 0, 1, 0}, &foot), 1);
    EXPECT_DOUBLE_EQ(foot.x, 0.5);
    EXPECT_EQ(pt_foot_on_segment(pt2{1, 2}, seg2{0, 0, 1, 0}, &foot), 1);  // an end counts
    EXPECT_EQ(pt_foot_on_segment(pt2{3, 2}, seg2{0, 0, 1, 0}, &foot), 0);
    foot = pt2{-1, -1};
    EXPECT_EQ(pt_foot_on_segment(pt2{3, 2}, seg2{1, 1, 1, 1}, &foot), 0);
    EXPECT_EQ(foot.x, -1.0);  // not written for a degenerate segment

    // The distance from the line plays no part; only the position along the segment counts, and
    // the far end itself is still within.
    EXPECT_EQ(segment_param(seg2{0, 0, 10, 0}, pt2{10, 5}), 1);
    EXPECT_EQ(segment_param(seg2{0, 0, 10, 0}, pt2{10.1, 5}), 0);
    // -3 marks a segment too short to measure along, as opposed to 0 for a point beyond the ends.
    // This one is about 0.0007 long.
    EXPECT_EQ(segment_param(seg2{0, 0, 0.0005, 0.0005}, pt2{0, 0}), -3);
    EXPECT_EQ(segment_param(seg2{0, 0, 0.000001, 0}, pt2{0, 0}), -3);
}

TEST(Geom2d, OnSegmentTolerances) {
    const seg2 s{0, 0, 1, 0};
    // The pairs of checks bracket the tolerances: the fine test accepts 0.0009 and refuses 0.002,
    // while the coarse one still accepts 0.009.
    EXPECT_EQ(pt_on_segment(pt2{0.5, 0.0009}, s), 1);
    EXPECT_EQ(pt_on_segment(pt2{0.5, 0.002}, s), 0);
    EXPECT_EQ(pt_on_segment(pt2{1.0005, 0}, s), 1);  // just past an end, near the end point
    EXPECT_EQ(pt_on_segment(pt2{1.002, 0}, s), 0);
    EXPECT_EQ(pt_on_segment_coarse(pt2{0.5, 0.009}, s), 1);
    EXPECT_EQ(pt_on_segment_coarse(pt2{1.005, 0}, s), 0);  // no end fallback for real segments
    EXPECT_EQ(pt_on_segment_coarse(pt2{1.005, 0}, seg2{1, 0, 1, 0}), 1);
    EXPECT_EQ(pt_on_segment(pt2{1.0005, 0}, seg2{1, 0, 1, 0}), 1);
}

TEST(Geom2d, AnglesAndPseudoAngles) {
    double angle = -1;
    // The angle is swept about the second point from the first to the third, counter-clockwise for
    // 1 and clockwise for -1, so the two results for the same points add up to a full turn.
    ASSERT_EQ(direction_angle(pt2{1, 0}, pt2{0, 0}, pt2{0, -1}, 1, &angle), 1);
    EXPECT_NEAR(angle, 1.5 * pi, 1e-9);
    ASSERT_EQ(direction_angle(pt2{1, 0}, pt2{0, 0}, pt2{0, -1}, -1, &angle), 1);
    EXPECT_NEAR(angle, 0.5 * pi, 1e-9);
    ASSERT_EQ(direction_angle(pt2{1, 0}, pt2{0, 0}, pt2{2, 0}, 1, &angle), 1);
    // Equal directions must give a tiny positive sweep for direction 1, neither exactly 0 nor a
    // full turn.
    EXPECT_GT(angle, 0.0);
    EXPECT_LT(angle, 0.00001);
    ASSERT_EQ(direction_angle(pt2{1, 0}, pt2{0, 0}, pt2{2, 0}, -1, &angle), 1);
    EXPECT_LT(angle, 0.00001);
    ASSERT_EQ(direction_angle(pt2{1, 0}, pt2{0, 0}, pt2{-1, 0}, 1, &angle), 1);
    EXPECT_NEAR(angle, pi, 1e-7);
    // The first point coincides with the vertex, so there is no starting direction: the call
    // returns 0 and clears the angle.
    EXPECT_EQ(direction_angle(pt2{0, 0}, pt2{0, 0}, pt2{-1, 0}, 1, &angle), 0);
    EXPECT_EQ(angle, 0.0);

    // The pseudo-angle runs once round from 0 up to 8, one unit for each eighth of a turn, so (0,
    // 1) is at 2 and (1, -0.5) at 8 - 0.5 = 7.5.
    EXPECT_EQ(pseudo_angle(1, 0), 0.0);
    EXPECT_EQ(pseudo_angle(1, 1), 1.0);
    EXPECT_EQ(pseudo_angle(0, 1), 2.0);
    EXPECT_EQ(pseudo_angle(-1, 0), 4.0);
    EXPECT_EQ(pseudo_angle(0, -1), 6.0);
    EXPECT_EQ(pseudo_angle(1, -0.5), 7.5);
    EXPECT_EQ(pseudo_angle(0.0, 0.0), 0.0);
    // With 1 as the last argument, the third argument is taken off the vector's pseudo-angle: (0,
    // -1) lies at 6, and 6 - 2 = 4.
    EXPECT_EQ(pseudo_angle_diff(0, -1, 2, 1), 4.0);
    EXPECT_EQ(pseudo_angle_diff(0, -1, 2, -1), 0.0);
    EXPECT_EQ(pseudo_angle_diff(1, 0, 6, 1), 2.0);  // wrapped into [0, 8)

    // Centre and radius stay zero, so the sweep is taken about the origin. Points of length 0.99
    // are accepted all the same: the direction decides, not the distance.
    arc2 quarter{};
    quarter.start = pt2{1, 0};
    quarter.end = pt2{0, 1};
    quarter.direction = 1;
    EXPECT_EQ(arc2_within_sweep(pt2{0.7, 0.7}, quarter), 1);
    EXPECT_EQ(arc2_within_sweep(pt2{-0.7, 0.7}, quarter), 0);
    quarter.direction = -1;  // the long way round
    EXPECT_EQ(arc2_within_sweep(pt2{0.7, 0.7}, quarter), 0);
    EXPECT_EQ(arc2_within_sweep(pt2{-0.7, -0.7}, quarter), 1);
}

TEST(Geom2d, TruncationToMicroAndMilli) {
    double v = 1.23456;
    value_trunc_milli(&v);
    EXPECT_DOUBLE_EQ(v, 1.234);
    // Truncation goes toward zero; rounding down would give -1.235 here.
    v = -1.23456;
    value_trunc_milli(&v);
    EXPECT_DOUBLE_EQ(v, -1.234);
    v = 7.1234567;
    value_trunc_micro(&v);
    EXPECT_DOUBLE_EQ(v, 7.123456);
}

TEST(Geom2d, TrianglesAndWeights) {
    // The area carries a sign: positive for counter-clockwise corners, negative when two of them
    // are swapped.
    EXPECT_DOUBLE_EQ(tri2_area(pt2{0, 0}, pt2{2, 0}, pt2{0, 2}), 2.0);
    EXPECT_DOUBLE_EQ(tri2_area(pt2{0, 0}, pt2{0, 2}, pt2{2, 0}), -2.0);
    const tri2 t{{{0, 0}, {1, 0}, {0, 1}}};
    double u = 0, v = 0;
    ASSERT_EQ(tri2_barycentric(t, pt2{0, 1}, &u, &v), 1);
    EXPECT_DOUBLE_EQ(u, 1.0);  // the weight of the third vertex
    EXPECT_DOUBLE_EQ(v, 0.0);
    ASSERT_EQ(tri2_barycentric(t, pt2{0, 0}, &u, &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.0);  // the weight of the first vertex
    // The second vertex gets what is left, 1 - u - v. On the slanted edge the first vertex's
    // weight is 0 and still counts as inside; at (0.6, 0.6) it is 1 - 1.2 = -0.2, so the point is
    // outside.
    EXPECT_EQ(pt_in_triangle(pt2{0.25, 0.25}, t), 1);
    EXPECT_EQ(pt_in_triangle(pt2{0.5, 0.5}, t), 1);  // on the edge
    EXPECT_EQ(pt_in_triangle(pt2{0.6, 0.6}, t), 0);
    EXPECT_EQ(pt_in_triangle(pt2{-0.1, 0.5}, t), 0);
    const tri2 flat{{{0, 0}, {1, 1}, {2, 2}}};
    EXPECT_EQ(tri2_barycentric(flat, pt2{1, 1}, &u, &v), 0);
    // A flat triangle has no weights, so it contains nothing, not even its own vertex (1, 1).
    EXPECT_EQ(pt_in_triangle(pt2{1, 1}, flat), 0);
}

TEST(Geom2d, SolveLinear) {
    double x = 5;
    // Solves a x + b = 0, here 2x - 4 = 0. As with the quadratic, -1 means that each x fits and 0
    // that none does.
    EXPECT_EQ(solve_linear(2, -4, &x), 1);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(solve_linear(0, 0, &x), -1);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(solve_linear(0, 3, &x), 0);
}

// A positive tolerance widens the contour by that distance, a negative one narrows it, and 0
// leaves the plain inside test.
struct band_case {
    const char* name;
    pt2 p;
    double tolerance;
    int inside;
};

void PrintTo(const band_case& c, std::ostream* os) { *os << c.name; }

class PointInContourBand : public ::testing::TestWithParam<band_case> {};

// The square (0, 0)-(10, 10).
TEST_P(PointInContourBand, GrownAndShrunkContour) {
    const band_case& c = GetParam();
    const held_contour sq({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(pt_in_kont2d_tol(c.p, &sq.k, c.tolerance), c.inside);
}

// x = 10.5 is 0.5 outside the edge, so growing by 1 takes it in; x = 9.5 is inside but closer than
// 1 to the edge, so shrinking drops it. The corner case is sqrt(0.5), about 0.71, from (10, 10),
// still less than 1.
INSTANTIATE_TEST_SUITE_P(
    Points, PointInContourBand,
    ::testing::Values(band_case{"OutsideNearEdgeGrown", {10.5, 5}, 1.0, 1},
                      band_case{"OutsideNearEdgeShrunk", {10.5, 5}, -1.0, 0},
                      band_case{"InsideNearEdgeShrunk", {9.5, 5}, -1.0, 0},
                      band_case{"InsideNearEdgeGrown", {9.5, 5}, 1.0, 1},
                      band_case{"DeepInsideShrunk", {5, 5}, -1.0, 1},
                      band_case{"OutsideNearCornerGrown", {10.5, 10.5}, 1.0, 1},
                      band_case{"OutsideFarGrown", {12, 5}, 1.0, 0},
                      band_case{"ZeroToleranceInside", {5, 5}, 0.0, 1},
                      band_case{"ZeroToleranceOutside", {11, 5}, 0.0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Geom2d, PointInContourEdgeCases) {
    const held_contour sq({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // On the box edge the point is not refused by the box: the crossing rule decides, and
    // with its "<=" vertical edges on either side count as inside.
    EXPECT_EQ(pt_in_kont2d(pt2{0, 5}, &sq.k), 1);
    EXPECT_EQ(pt_in_kont2d(pt2{10, 5}, &sq.k), 1);
    EXPECT_EQ(pt_in_kont2d(pt2{10.0001, 5}, &sq.k), 0);
    // (5, 5) lies right on this contour, but two segments enclose no area, so the answer is 0.
    const held_contour two({{0, 0}, {10, 10}});
    EXPECT_EQ(pt_in_kont2d(pt2{5, 5}, &two.k), 0);
    EXPECT_EQ(pt_in_kont2d(pt2{5, 5}, nullptr), 0);
    EXPECT_EQ(pt_in_kont2d_tol(pt2{5, 5}, nullptr, 1.0), 0);
}

// Winding number of the polygon about p: the reference for points off the boundary.
int winding(const std::vector<pt2>& poly, pt2 p) {
    int w = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const pt2 a = poly[i], b = poly[(i + 1) % poly.size()];
        // Positive when p lies to the left of the edge from a to b.
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        // Each edge includes its lower end and leaves out its upper one, so a vertex level with p
        // is not counted twice. In a counter-clockwise square the rising right edge has p on its
        // left and adds 1, while the falling left edge adds nothing: the total is 1.
        if (a.y <= p.y && b.y > p.y && side > 0) ++w;
        if (a.y > p.y && b.y <= p.y && side < 0) --w;
    }
    return w;
}

TEST(Geom2d, CrossingRuleAgreesWithWindingAndIgnoresOrientation) {
    // The fixed seed makes the shapes and points the same on each run with a given standard
    // library, so a failure can be repeated.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int shape = 0; shape < 20; ++shape) {
        // A star-shaped polygon about the origin.
        std::vector<pt2> poly;
        const int n = 5 + shape;
        for (int i = 0; i < n; ++i) {
            // The angles rise evenly and the radii stay between 2 and 10, so the outline never
            // crosses itself. The test points below reach out to 12 and so also fall outside the
            // contour's box.
            const double r = 2.0 + 8.0 * unit(rng), a = 2 * pi * i / n;
            poly.push_back(pt2{r * std::cos(a), r * std::sin(a)});
        }
        std::vector<pt2> reversed(poly.rbegin(), poly.rend());
        const held_contour k(poly), kr(reversed);
        for (int i = 0; i < 200; ++i) {
            const pt2 p{-12 + 24 * unit(rng), -12 + 24 * unit(rng)};
            // The reversed polygon would wind -1 times instead of 1, so only zero or non-zero
            // matters, and one expected value serves both orientations.
            const int expected = winding(poly, p) != 0 ? 1 : 0;
            ASSERT_EQ(pt_in_kont2d(p, &k.k), expected);
            ASSERT_EQ(pt_in_kont2d(p, &kr.k), expected);
            ASSERT_EQ(pt_in_kont2d_tol(p, &k.k, 0.0), expected);
        }
    }
}

TEST(Geom2d, ContourWithIslandsOnAndCrossing) {
    held_contour outer({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    held_contour island({{4, 4}, {4, 6}, {6, 6}, {6, 4}});
    held_contour sibling({{20, 20}, {30, 20}, {30, 30}});
    // The links are plain pointers to locals of this test, which must stay alive and in place
    // while outer is used.
    outer.k.first_island = &island.k;
    outer.k.next = &sibling.k;  // siblings of the contour itself are not visited
    EXPECT_EQ(pt_on_kont2d(pt2{5, 0.0005}, &outer.k), 1);
    EXPECT_EQ(pt_on_kont2d(pt2{5, 6.0005}, &outer.k), 1);  // on the island
    // This point lies on an edge of the sibling, so a walk that followed next from the outer
    // contour would wrongly report 1.
    EXPECT_EQ(pt_on_kont2d(pt2{25, 20}, &outer.k), 0);
    EXPECT_EQ(pt_on_kont2d(pt2{5, 5}, &outer.k), 0);
    // 0.005 from the island's top edge falls between the two tolerances: the coarse test accepts
    // it, the fine one below does not.
    EXPECT_EQ(pt_on_kont2d_coarse(pt2{5, 6.005}, &outer.k), 1);
    EXPECT_EQ(pt_on_kont2d(pt2{5, 6.005}, &outer.k), 0);
    EXPECT_EQ(pt_on_kont2d(pt2{5, 5}, nullptr), 0);

    pt2 hit{};
    // Going up from (5, 5) the segment meets the island at y = 6 before the outer edge at y = 10,
    // yet 10 is returned: "first" means first in the order of search, not nearest to the segment's
    // start.
    ASSERT_EQ(seg_contour_first_intersection(seg2{5, 5, 5, 20}, &outer.k, &hit), 1);
    EXPECT_DOUBLE_EQ(hit.y, 10.0);  // the contour's own segments come first
    ASSERT_EQ(seg_contour_first_intersection(seg2{5, 5, 5, 5.5}, &outer.k, &hit), 0);
    // Ending at y = 7, the segment does not reach the outer contour, so the search goes on to the
    // island and finds its top edge.
    ASSERT_EQ(seg_contour_first_intersection(seg2{5, 5, 5, 7}, &outer.k, &hit), 1);
    EXPECT_DOUBLE_EQ(hit.y, 6.0);
}

}  // namespace
}  // namespace tarnwick
