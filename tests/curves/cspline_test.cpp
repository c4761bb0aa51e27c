// Chain splines, the value stack, the point collector and the two NC text writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "curves/cspline.h"
#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/output/kvx_writer.h"
#include "testkit/curves_kit.h"

namespace {

using namespace tarnwick;


// Checks the fitted splines, the value stack, the point collector and the NC text by comparing
// coefficients, return codes and output lines with values worked out by hand. The polynomial
// helpers take four coefficients in ascending powers of a local parameter s, which runs from 0 to
// 1 within a segment whatever its knot span. axis and coord map the same index to the same
// coordinate of a segment and of a point, which lets expect_interpolating_c2 test x, y and z in
// one loop. The value stack and the message level are reached without a handle, so the tests using
// them set them first.
double eval(const double* c, double s) { return c[0] + c[1] * s + c[2] * s * s + c[3] * s * s * s; }
double cubic_slope(const double* c, double s) { return c[1] + 2 * c[2] * s + 3 * c[3] * s * s; }
double curvature(const double* c, double s) { return 2 * c[2] + 6 * c[3] * s; }

// An index other than 0 and 1 yields z, here and in coord, so callers have to keep it within 0 to
// 2.
const double* axis(const cubic_segment& s, int a) { return a == 0 ? s.x : (a == 1 ? s.y : s.z); }
double coord(const vec3& p, int a) { return a == 0 ? p.x : (a == 1 ? p.y : p.z); }

TEST(ValueStack, HundredEntriesThenFull) {
    // Entries pushed by earlier code in the same process would use up room and make one of the
    // hundred pushes fail.
    value_stack_reset(0, 0);
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(value_stack_push(i * 1.5, i), 1) << i;
    // The refused push must leave the stack unchanged: the next pop returns 100 * 1.5 = 150 with
    // code 100, not 999.
    EXPECT_EQ(value_stack_push(999, 999), -1);
    double v = 0;
    int code = 0;
    EXPECT_EQ(value_stack_pop(&v, &code), 1);
    EXPECT_EQ(v, 150.0);
    EXPECT_EQ(code, 100);
    value_stack_default_set(7, 7);
    // There are still 99 entries at this point, so the failing pop below shows that the reset
    // discards them.
    value_stack_reset(1, 1);
    EXPECT_EQ(value_stack_pop(&v, &code), -1);
    EXPECT_EQ(v, 150.0);  // untouched
}

TEST(ChainSpline, TwoPointsOpen) {
    const vec3 p[2] = {{1, 2, 3}, {4, 6, 3}};
    for (int mode : {0, 1, 2}) {
        cubic_segments_owner s(spline_fit_chain(p, 2, mode));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->count, 1);
        // The chord (3, 4, 0) is 5 long. Mode 0 makes the knot span 1, mode 1 takes the chord
        // length and mode 2 its square root.
        const double h = mode == 0 ? 1.0 : (mode == 2 ? std::sqrt(5.0) : 5.0);
        EXPECT_EQ(s->knots[0], 0.0);
        EXPECT_DOUBLE_EQ(s->knots[1], h);
        const cubic_segment& seg = s->segments[0];
        EXPECT_EQ(seg.order, 4);
        for (int a = 0; a < 3; ++a) {
            const double d = coord(p[1], a) - coord(p[0], a);
            EXPECT_DOUBLE_EQ(axis(seg, a)[0], coord(p[0], a));
            EXPECT_NEAR(axis(seg, a)[1], 0.0, 1e-12);
            // With d the step from start to end, zero slope at s = 0 and zero second derivative at
            // s = 1 (3d - 3d) give p0 + 1.5 d s^2 - 0.5 d s^3. For x, d = 3 and 1 + 4.5 - 1.5 = 4.
            // The span h does not enter, since the coefficients refer to s.
            EXPECT_NEAR(axis(seg, a)[2], 1.5 * d, 1e-12);
            EXPECT_NEAR(axis(seg, a)[3], -0.5 * d, 1e-12);
        }
    }
}

// A spline through the points: each segment runs from its kept point to the next, and the
// first and second derivatives with respect to the knot parameter agree at inner points.
// The closing joint of a closed chain is tested with wrap_tol, since the given end may lie up
// to 1e-6 from the start.
void expect_interpolating_c2(const cubic3d& s, const std::vector<vec3>& kept, bool closed,
                             double wrap_tol = 1e-9) {
    // A closed chain is passed with its start repeated at the end, so n segments still pair with n
    // + 1 points. This also guards kept[k + 1] below. A failure leaves only this helper, not the
    // calling test.
    ASSERT_EQ(s.count + 1, static_cast<int>(kept.size()));
    for (int k = 0; k < s.count; ++k) {
        const cubic_segment& seg = s.segments[k];
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(eval(axis(seg, a), 0), coord(kept[k], a), 1e-9);
            EXPECT_NEAR(eval(axis(seg, a), 1), coord(kept[k + 1], a), 1e-9);
        }
    }
    // Derivatives in s are not comparable between segments of different knot span. The chain rule
    // divides the first by the span and the second by its square: a slope of 4 over a span of 2 is
    // 2 per knot unit.
    auto joint = [&](int left, int right, double tol) {
        const double hl = s.knots[left + 1] - s.knots[left];
        const double hr = s.knots[right + 1] - s.knots[right];
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(cubic_slope(axis(s.segments[left], a), 1) / hl, cubic_slope(axis(s.segments[right], a), 0) / hr, tol);
            EXPECT_NEAR(curvature(axis(s.segments[left], a), 1) / (hl * hl),
                        curvature(axis(s.segments[right], a), 0) / (hr * hr), tol);
        }
    };
    for (int k = 0; k + 1 < s.count; ++k) joint(k, k + 1, 1e-9);
    if (closed) joint(s.count - 1, 0, wrap_tol);
}

TEST(ChainSpline, OpenChainInterpolates) {
    const std::vector<vec3> p{{0, 0, 0}, {2, 0.5, 0.2}, {3, 1.5, -0.3}, {3.5, 3, -1}, {2, 4, 0}};
    cubic_segments_owner s(spline_fit_chain(p.data(), 5, 1));
    ASSERT_NE(s, nullptr);
    expect_interpolating_c2(*s, p, false);
}

TEST(ChainSpline, ClosedWhenTheEndsMeet) {
    // n counts the distinct points, so the smallest case is a loop of two segments, out and back.
    for (int n : {2, 3, 4, 6, 9}) {
        std::vector<vec3> p;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * i / n;
            p.push_back({std::cos(t), std::sin(t) * 2, 0.1 * i});
        }
        p.push_back(p[0]);
        cubic_segments_owner s(spline_fit_chain(p.data(), static_cast<int>(p.size()), 1));
        ASSERT_NE(s, nullptr) << n;
        expect_interpolating_c2(*s, p, true);
        // An end within 1e-6 of the start still closes the chain.
        p.back().x += 5e-7;
        cubic_segments_owner near(spline_fit_chain(p.data(), static_cast<int>(p.size()), 1));
        ASSERT_NE(near, nullptr) << n;
        // The end now lies 5e-7 from the start, far beyond the 1e-9 allowed for interpolation, so
        // the last segment has to reach the shifted point instead of snapping to the start.
        expect_interpolating_c2(*near, p, true, 1e-5);
    }
    // Ends 2e-6 apart: an open chain, whose slopes at the ends differ.
    std::vector<vec3> open{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2e-6, 0, 0}};
    cubic_segments_owner s(spline_fit_chain(open.data(), 5, 1));
    ASSERT_NE(s, nullptr);
    // All four chords are about 1 long and mode 1 uses them as knot spans, so the slopes in s can
    // be compared without dividing.
    const double start = cubic_slope(s->segments[0].y, 0);
    const double end = cubic_slope(s->segments[3].y, 1);
    EXPECT_GT(std::fabs(start - end), 0.1);
}

TEST(ChainSpline, RepeatedPointsAreDropped) {
    const std::vector<vec3> plain{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 1}};
    const std::vector<vec3> repeated{{0, 0, 0}, {0, 0, 5e-6}, {1, 0, 0}, {1, 0.000009, 0},
                                     {2, 1, 0}, {2, 2, 1},    {2, 2, 1}};
    cubic_segments_owner a(spline_fit_chain(plain.data(), 4, 1));
    cubic_segments_owner b(spline_fit_chain(repeated.data(), 7, 1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Three of the seven points lie 5e-6, 9e-6 and 0 from a neighbour. Four remain, hence three
    // segments.
    ASSERT_EQ(b->count, 3);
    for (int k = 0; k < 3; ++k) {
        for (int a_ = 0; a_ < 3; ++a_) {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(axis(a->segments[k], a_)[i], axis(b->segments[k], a_)[i], 1e-4);
        }
    }
    // Fewer than two kept points: no spline.
    const vec3 same[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1.000001}};
    EXPECT_EQ(spline_fit_chain(same, 3, 1), nullptr);
    EXPECT_EQ(spline_fit_chain(same, 1, 1), nullptr);
    EXPECT_EQ(spline_fit_chain(nullptr, 3, 1), nullptr);
}

TEST(ChainSpline, ReparametrisationOfAStraightSegment) {
    // x = 2 + 3 s: length 3 and t(s) = s / 3.
    double x[4] = {2, 3, 0, 0}, y[4] = {1, 0, 0, 0}, z[4] = {0, 0, 0, 0};
    const cubic_segment seg{4, x, y, z};
    // The nines make sure that the zeros expected below were written by the call.
    double sl = 0, r[4] = {9, 9, 9, 9};
    cspline_reparametrise(seg, &sl, r);
    EXPECT_DOUBLE_EQ(sl, 3.0);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_NEAR(r[1], 1.0 / 3, 1e-12);
    EXPECT_NEAR(r[2], 0.0, 1e-12);
    EXPECT_NEAR(r[3], 0.0, 1e-12);
    // A segment of no length has no system: t stays 0.
    double p[4] = {1, 0, 0, 0};
    const cubic_segment point{4, p, p, p};
    // sl and r[1] still hold 3 and 1/3 from the first call, so the zeros show that both are
    // overwritten.
    cspline_reparametrise(point, &sl, r);
    EXPECT_EQ(sl, 0.0);
    EXPECT_EQ(r[1], 0.0);
}

TEST(PointCollector, GrowsByThousand) {
    point_collector_owner c(point_collector_new(2));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->capacity, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(point_collector_add(c.get(), {1.0 * i, 0, 0}), 1);
    // The third point exceeds the room for two, which raises the capacity to 2 + 1000.
    EXPECT_EQ(c->capacity, 1002);
    EXPECT_EQ(c->count, 3);
    EXPECT_EQ(c->points[2].x, 2.0);
    EXPECT_EQ(point_collector_add(nullptr, {0, 0, 0}), -1);
    EXPECT_EQ(point_collector_spline(nullptr, 1), -1);
    EXPECT_EQ(point_collector_poly(nullptr, 1), -1);
    point_collector_free(nullptr);
}


TEST(SplineWriters, NonCubicSegmentEndsTheOutput) {
    testkit::text_sink sink;
    msg_level_set(0, 9);  // class 9 passes, in trace mode
    // Each axis has only three coefficients, so a writer has to check the order before it reads a
    // fourth.
    double c3[3] = {0, 1, 0};
    cubic_segment seg{3, c3, c3, c3};
    double knots[2] = {0, 1};
    const cubic3d s{1, knots, &seg};
    EXPECT_EQ(cspline_write_dspline(&s, 100), 1);
    // The header lines come out before the refusal and the return value is still 1, so the message
    // line is the only sign that the spline was not written.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"#D_SPLINE[0,1]", "(------ DATA -----)",
                                                     "9999,Spline ist nicht kubisch : 3"}));
    sink.lines.clear();
    EXPECT_EQ(cspline_write_poly(&s), 1);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"G1 X0.000 Y0.000 Z0.000", "9999,Spline ist nicht kubisch : 3"}));
    // The level outlives the test and would otherwise change which messages later tests capture.
    msg_level_set(0, msg_level_default);
}

TEST(SplineWriters, TwoPointPolylineNegativeNumbersKeepTheirWidth) {
    testkit::text_sink sink;
    point_collector_owner c(point_collector_new(4));
    (void)point_collector_add(c.get(), {1, -2, 30});
    (void)point_collector_add(c.get(), {11, -2.5, 28});
    EXPECT_EQ(point_collector_poly(c.get(), 500), 1);
    // Each PO group holds the end value, then the quadratic and cubic coefficients; the linear
    // one, zero here, is not written. X runs from 1 to 11, so d = 10 gives 15 and -5. A positive
    // 0.2500 gets a leading blank to be as wide as -0.7500.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{
                              "G1 X1.000 Y-2.000 Z30.000",
                              "POLY PO[X]=(11.0000,15.0000,-5.0000)PO[Y]=(-2.5000,-0.7500, 0.2500)"
                              "PO[Z]=(28.0000,-3.0000, 1.0000)"}));
}

}  // namespace
