// Cubic spline by chord length: interpolation, natural ends and C2 joints, the 1e-4 point
// dedup, evaluation at and beyond the ends, the module's single current spline, and the
// normal line of an 'n' profile curve that follows whatever spline was built last.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "curves/pcurve.h"
#include "curves/spline2d.h"
#include "cycle/base/mem.h"
#include "cycle/base/alloc_fault.h"

namespace tarnwick {
namespace {

// Point and first/second derivative by chord length at t (inside segment i).
struct sample {
    pt2 p, d1, d2;
};
sample at(const spline2d* s, int i, double u) {
    const double h = s->knots[i + 1] - s->knots[i];
    const spline_segment& g = s->segments[i];
    sample r{};
    spline_segment_point(&g, u, &r.p);
    spline_segment_tangent(&g, u, &r.d1);
    r.d1 = pt2{r.d1.x / h, r.d1.y / h};
    r.d2 = pt2{(2 * g.x[2] + 6 * g.x[3] * u) / (h * h), (2 * g.y[2] + 6 * g.y[3] * u) / (h * h)};
    return r;
}

TEST(Spline, TwoPointsGiveTheStraightLineLinearInS) {
    const pt2 pts[2] = {{1, 2}, {4, 6}};
    spline_owner s(spline_build(pts, 2));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count, 1);
    EXPECT_EQ(s->knots[0], 0.0);
    EXPECT_DOUBLE_EQ(s->knots[1], 5.0);
    EXPECT_EQ(s->segments[0].order, 4);
    EXPECT_NEAR(s->segments[0].x[2], 0, 1e-12);
    EXPECT_NEAR(s->segments[0].x[3], 0, 1e-12);
    for (const double t : {0.0, 1.25, 2.5, 5.0}) {
        pt2 p{}, d{};
        ASSERT_EQ(spline_eval(s.get(), t, &p, &d), 1);
        EXPECT_NEAR(p.x, 1 + 3 * t / 5, 1e-12);
        EXPECT_NEAR(p.y, 2 + 4 * t / 5, 1e-12);
        EXPECT_NEAR(d.x, 3, 1e-12);
        EXPECT_NEAR(d.y, 4, 1e-12);
    }
    pt2 p{}, d{};
    EXPECT_EQ(spline_eval(s.get(), -1e-9, &p, &d), -1);
    // Beyond the last knot the last segment goes on (here: the line).
    ASSERT_EQ(spline_eval(s.get(), 10, &p, &d), 1);
    EXPECT_NEAR(p.x, 7, 1e-12);
    EXPECT_NEAR(p.y, 10, 1e-12);
}

TEST(Spline, InterpolatesWithNaturalEndsAndSmoothJoints) {
    const std::vector<pt2> pts{{0, 0}, {1, 2}, {3, 3}, {4, 1}, {7, 0}, {8, 4}};
    spline_owner s(spline_build(pts.data(), static_cast<int>(pts.size())));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count, 5);
    for (int i = 0; i < s->count; ++i) {
        const sample a = at(s.get(), i, 0.0);
        EXPECT_NEAR(a.p.x, pts[i].x, 1e-12);
        EXPECT_NEAR(a.p.y, pts[i].y, 1e-12);
        if (i > 0) {
            const sample b = at(s.get(), i - 1, 1.0);
            EXPECT_NEAR(b.p.x, a.p.x, 1e-12);
            EXPECT_NEAR(b.d1.x, a.d1.x, 1e-9) << "slope at knot " << i;
            EXPECT_NEAR(b.d1.y, a.d1.y, 1e-9);
            EXPECT_NEAR(b.d2.x, a.d2.x, 1e-9) << "curvature at knot " << i;
            EXPECT_NEAR(b.d2.y, a.d2.y, 1e-9);
        }
    }
    const sample first = at(s.get(), 0, 0.0);
    const sample last = at(s.get(), s->count - 1, 1.0);
    EXPECT_NEAR(first.d2.x, 0, 1e-9);
    EXPECT_NEAR(first.d2.y, 0, 1e-9);
    EXPECT_NEAR(last.d2.x, 0, 1e-9);
    EXPECT_NEAR(last.d2.y, 0, 1e-9);
    EXPECT_NEAR(last.p.x, 8, 1e-12);
    EXPECT_NEAR(last.p.y, 4, 1e-12);
    // Evaluation at the last knot gives the last point.
    pt2 p{}, d{};
    ASSERT_EQ(spline_eval(s.get(), s->knots[s->count], &p, &d), 1);
    EXPECT_NEAR(p.x, 8, 1e-12);
    EXPECT_NEAR(p.y, 4, 1e-12);
}

TEST(Spline, PointsWithinTheKeepDistanceAreDropped) {
    const pt2 near[4] = {{0, 0}, {0.0001, 0}, {0.00005, 0.00005}, {2, 0}};
    spline_owner s(spline_build(near, 4));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 1);
    EXPECT_DOUBLE_EQ(s->knots[1], 2.0);
    const pt2 same[3] = {{5, 5}, {5, 5}, {5, 5}};
    const spline2d* before = spline_current();
    EXPECT_EQ(spline_build(same, 3), nullptr);
    EXPECT_EQ(spline_current(), before);
    EXPECT_EQ(spline_build(same, 1), nullptr);
    EXPECT_EQ(spline_build(nullptr, 4), nullptr);
}

TEST(Spline, RefusesMorePointsThanTheSegmentCountHolds) {
    std::vector<pt2> pts;
    for (int i = 0; i < spline_max_points + 1; ++i) pts.push_back({static_cast<double>(i), 0});
    EXPECT_EQ(spline_build(pts.data(), static_cast<int>(pts.size())), nullptr);
    pts.pop_back();
    spline_owner s(spline_build(pts.data(), static_cast<int>(pts.size())));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, spline_max_points - 1);
}

TEST(Spline, NoMemoryForWorkArraysGivesNullAndKeepsCurrent) {
    const pt2 pts[2] = {{0, 0}, {1, 0}};
    spline_owner kept(spline_build(pts, 2));
    alloc_fault_arm(1);
    EXPECT_EQ(spline_build(pts, 2), nullptr);
    alloc_fault_arm(0);
    EXPECT_EQ(spline_current(), kept.get());
}

TEST(Spline, CurrentSplineIsTheLastBuiltAndForgottenWhenFreed) {
    pt2 p{9, 9}, t{9, 9};
    const pt2 a[2] = {{0, 0}, {10, 0}};
    const pt2 b[2] = {{0, 0}, {0, 10}};
    spline_owner first(spline_build(a, 2));
    spline_owner second(spline_build(b, 2));
    ASSERT_EQ(spline_current_eval(5, &p, &t), 1);
    EXPECT_NEAR(p.y, 5, 1e-12);
    EXPECT_NEAR(t.y, 1, 1e-12);
    second.reset();
    EXPECT_EQ(spline_current(), nullptr);
    EXPECT_EQ(spline_current_eval(5, &p, &t), -1);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(t.y, 0.0);
}

// A guide curve along y = 0 with the band [-2, 3], its spline as kind data, and an 'n' curve.
struct normal_fixture {
    pcurve_owner normal;
    profile_curve* base = nullptr;
};

normal_fixture make_normal_curve(const std::vector<pt2>& guide, double band_from, double band_to) {
    normal_fixture f;
    auto* owned = static_cast<pt2*>(mem_alloc_zero(guide.size() * sizeof(pt2)));
    std::copy(guide.begin(), guide.end(), owned);
    f.base = pcurve_new(owned, static_cast<int>(guide.size()), 'p');
    f.base->owns_points = 1;
    f.base->offset_start = band_from;
    f.base->offset_end = band_to;
    f.base->kind_data = spline_build(guide.data(), static_cast<int>(guide.size()));
    const vec3 a{0, 0, 0}, b{0, 1, 0};
    f.normal.reset(pcurve_from_points(&a, &b));
    f.normal->kind = 'n';
    auto* data = static_cast<normal_line_data*>(mem_alloc_zero(sizeof(normal_line_data)));
    data->base = f.base;
    f.normal->kind_data = data;
    return f;
}

TEST(SplineNormalLine, SpansTheBandAcrossTheSpline) {
    normal_fixture f = make_normal_curve({{0, 0}, {10, 0}}, -2, 3);
    ASSERT_EQ(pcurve_load(f.normal.get()), 0);
    EXPECT_NEAR(f.normal->points[0].x, 0, 1e-12);
    EXPECT_NEAR(f.normal->points[0].y, -2, 1e-12);
    EXPECT_NEAR(f.normal->points[1].y, 3, 1e-12);
    EXPECT_NEAR(f.normal->end, 5, 1e-12);
    ASSERT_EQ(pcurve_offset(f.normal.get(), 4), 0);
    EXPECT_NEAR(f.normal->points[0].x, 4, 1e-12);
    EXPECT_NEAR(static_cast<normal_line_data*>(f.normal->kind_data)->param, 4, 1e-12);
    // Steps below 1e-5 and positions before the spline fail and change nothing.
    EXPECT_EQ(curve_spline_advance(f.normal.get(), 5e-6), -1);
    EXPECT_EQ(curve_spline_advance(f.normal.get(), -10), -1);
    EXPECT_NEAR(f.normal->points[0].x, 4, 1e-12);
}

TEST(SplineNormalLine, FollowsTheSplineBuiltLast) {
    normal_fixture f = make_normal_curve({{0, 0}, {10, 0}}, 0, 1);
    ASSERT_EQ(curve_spline_reset(f.normal.get()), 0);
    EXPECT_NEAR(f.normal->points[1].y, 1, 1e-12);
    // Another spline anywhere in the module: the 'n' curve now lies across that one.
    const pt2 other[2] = {{0, 5}, {10, 5}};
    spline_owner elsewhere(spline_build(other, 2));
    ASSERT_EQ(curve_spline_advance(f.normal.get(), 2), 0);
    // P = (2, 5) on the new spline, Q = (2, 0) on the base: the band widens by a = 5.
    EXPECT_NEAR(f.normal->points[0].x, 2, 1e-12);
    EXPECT_NEAR(f.normal->points[0].y, 5 - 5, 1e-12);
    EXPECT_NEAR(f.normal->points[1].y, 5 + 1 + 5, 1e-12);
    elsewhere.reset();
    EXPECT_EQ(curve_spline_advance(f.normal.get(), 1), -1);
    profile_curve bare{};
    EXPECT_EQ(curve_spline_reset(&bare), -1);
}

// pcurve_new of kind 'n': the line comes with empty kind data; once a midline hangs in it the
// line is placed across that midline, moves along it, and frees it (and its spline) with
// itself, which the sanitizer's leak check sees. No memory gives null.
TEST(SplineNormalLine, ConstructorGivesKindDataAndOwnsTheMidline) {
    auto* ends = static_cast<pt2*>(mem_alloc_zero(2 * sizeof(pt2)));
    pcurve_owner line{pcurve_new(ends, 2, 'n')};
    ASSERT_TRUE(line);
    line->owns_points = 1;
    ASSERT_NE(line->kind_data, nullptr);
    auto* data = static_cast<normal_line_data*>(line->kind_data);
    EXPECT_EQ(data->param, 0.0);
    EXPECT_EQ(data->base, nullptr);
    EXPECT_EQ(pcurve_offset(line.get(), 1.0), -1);  // nothing to move along yet

    const std::vector<pt2> guide{{0, 0}, {4, 3}, {8, 0}};
    auto* mid = static_cast<pt2*>(mem_alloc_zero(guide.size() * sizeof(pt2)));
    std::copy(guide.begin(), guide.end(), mid);
    profile_curve* base = pcurve_new(mid, 3, 'p');
    ASSERT_NE(base, nullptr);
    base->owns_points = 1;
    base->offset_start = -1.0;
    base->offset_end = 1.0;
    base->kind_data = spline_build(guide.data(), 3);
    ASSERT_NE(base->kind_data, nullptr);
    data->base = base;
    ASSERT_EQ(pcurve_load(line.get()), 0);
    // At the start the line crosses the first point at right angles to the spline's tangent.
    pt2 p{}, t{};
    ASSERT_EQ(spline_current_eval(0.0, &p, &t), 1);
    const pt2 a = line->points[0], b = line->points[1];
    EXPECT_NEAR(0.5 * (a.x + b.x), 0.0, 1e-9);
    EXPECT_NEAR(0.5 * (a.y + b.y), 0.0, 1e-9);
    EXPECT_NEAR((b.x - a.x) * t.x + (b.y - a.y) * t.y, 0.0, 1e-9);
    EXPECT_NEAR(line->end, 2.0, 1e-9);
    ASSERT_EQ(pcurve_offset(line.get(), 5.0), 0);
    EXPECT_NEAR(data->param, 5.0, 1e-12);
    line.reset();
    EXPECT_EQ(spline_current(), nullptr);

    // Whichever allocation fails, the result is null or a whole line with its kind data.
    pt2 two[2] = {{0, 0}, {1, 0}};
    int nulls = 0;
    for (int k = 1; k <= 4; ++k) {
        alloc_fault_arm(k);
        pcurve_owner c{pcurve_new(two, 2, 'n')};
        alloc_fault_arm(0);
        if (!c) {
            ++nulls;
            continue;
        }
        EXPECT_NE(c->kind_data, nullptr) << k;
    }
    EXPECT_GE(nulls, 2);
}

}  // namespace
}  // namespace tarnwick
