// Link cubics and link curves: the bulge of the cubic, the adaptive approximation with its
// fixed-depth stack and trace messages, the length checks, the lowering of the middle and the
// module-wide length limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "curves/cspline.h"
#include "curves/link_curve.h"
#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "testkit/curves_kit.h"
#include "testkit/geom_kit.h"
#include "testkit/unit_scales.h"

namespace {

using namespace tarnwick;
using testkit::expect_vec;

struct points_owner {
    vec3* p = nullptr;
    std::int32_t n = 0;
    points_owner() = default;
    points_owner(const points_owner&) = delete;
    points_owner& operator=(const points_owner&) = delete;
    ~points_owner() { sys_free(p); }
};

struct limit_guard {
    explicit limit_guard(double v) { link_curve_set_limit(v); }
    ~limit_guard() { link_curve_set_limit(0.0); }
    limit_guard(const limit_guard&) = delete;
    limit_guard& operator=(const limit_guard&) = delete;
};

vec3 unit(vec3 v) {
    const double l = vec3_len(&v);
    return {v.x / l, v.y / l, v.z / l};
}

TEST(LinkCubic, PowerBasisOfBezierValues) {
    double* c = cubic_coeffs_new(1, 2, 4, 8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{1, 3, 3, 1}));
    sys_free(c);
    const vec3 p0{0, 0, 0}, p1{1, 2, 3}, p2{4, 5, 6}, p3{7, 8, 9};
    cubic_segments_owner s(cubic_segments_new(&p0, &p1, &p2, &p3, 2.5));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->knots[1], 2.5);
    vec3 end{};
    cubic3d_point(1.0, &end, &s->segments[0]);
    expect_vec(end, p3);
    cubic3d_point(0.0, &end, &s->segments[0]);
    expect_vec(end, p0);
}

struct bulge_case {
    const char* name;
    vec3 p0, a, p1, b;
    vec3 direction;  // where the midpoint lies from the chord's midpoint
};
void PrintTo(const bulge_case& c, std::ostream* os) { *os << c.name; }

class LinkCubicBulge : public ::testing::TestWithParam<bulge_case> {};

TEST_P(LinkCubicBulge, MidpointLiesBulgeAwayAlongTheDirectionSum) {
    const bulge_case& c = GetParam();
    const double bulge = 3.5;
    cubic_segments_owner s(link_cubic(&c.p0, &c.a, &c.p1, &c.b, bulge));
    ASSERT_NE(s, nullptr);
    vec3 mid{};
    cubic3d_point(0.5, &mid, &s->segments[0]);
    const vec3 d = unit(c.direction);
    expect_vec(mid, {(c.p0.x + c.p1.x) / 2 + bulge * d.x, (c.p0.y + c.p1.y) / 2 + bulge * d.y,
                     (c.p0.z + c.p1.z) / 2 + bulge * d.z},
               1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkCubicBulge,
    ::testing::Values(
        // Both paths run along +x: u1 = -u0 is negated and the link bulges along u0.
        bulge_case{"SameDirection", {0, 0, 0}, {-1, 0, 0}, {0, 10, 0}, {1, 10, 0}, {1, 0, 0}},
        // Zigzag: in along +x, out along -x: the link bulges further along +x.
        bulge_case{"UTurn", {0, 0, 0}, {-1, 0, 0}, {0, 10, 0}, {-1, 10, 0}, {1, 0, 0}},
        bulge_case{"Skewed3D", {0, 0, 0}, {-1, -1, 0}, {10, 0, 5}, {10, 2, 5}, {1 / std::sqrt(2.0), 1 / std::sqrt(2.0) - 1, 0}}),
    [](const ::testing::TestParamInfo<bulge_case>& param_info) { return std::string(param_info.param.name); });

TEST(LinkCubic, DegenerateDirectionGivesNull) {
    const vec3 p0{0, 0, 0}, p1{5, 5, 0}, b{6, 5, 0};
    EXPECT_EQ(link_cubic(&p0, &p0, &p1, &b, 1.0), nullptr);
    EXPECT_EQ(link_cubic(&p0, &b, &p1, &p1, 1.0), nullptr);
    EXPECT_EQ(link_curve(&p0, &p0, &p1, &b, 0), nullptr);
}

TEST(CurveApprox, ControlPointsInLineGiveTheEndPoints) {
    const vec3 p0{0, 0, 0}, p1{1, 0, 0}, p2{2, 0, 0}, p3{3, 0, 0};
    cubic_segments_owner s(cubic_segments_new(&p0, &p1, &p2, &p3, 1.0));
    points_owner out;
    ASSERT_EQ(curve3DApprox(s.get(), 0.01, &out.p, &out.n), 0);
    ASSERT_EQ(out.n, 2);
    expect_vec(out.p[0], p0);
    expect_vec(out.p[1], p3);
}

TEST(CurveApprox, PointsWithinToleranceAndInOrder) {
    const vec3 p0{0, 0, 0}, a{-1, 0, 0}, p1{0, 20, 0}, b{-1, 20, 0};
    cubic_segments_owner s(link_cubic(&p0, &a, &p1, &b, 10.0));
    points_owner out;
    ASSERT_EQ(curve3DApprox(s.get(), 0.01, &out.p, &out.n), 0);
    ASSERT_GT(out.n, 10);
    // Dense samples of the cubic lie within the tolerance (plus the chord sag) of the polyline,
    // and the points follow the curve in order.
    for (int k = 0; k <= 400; ++k) {
        vec3 q{};
        cubic3d_point(k / 400.0, &q, &s->segments[0]);
        double best = 1e30;
        for (int i = 1; i < out.n; ++i) {
            vec3 foot{};
            const double ab = vec3_dist(&out.p[i - 1], &out.p[i]);
            const vec3 d{out.p[i].x - out.p[i - 1].x, out.p[i].y - out.p[i - 1].y, 0};
            const double t = std::clamp(((q.x - out.p[i - 1].x) * d.x + (q.y - out.p[i - 1].y) * d.y) / (ab * ab), 0.0, 1.0);
            foot = {out.p[i - 1].x + t * d.x, out.p[i - 1].y + t * d.y, 0};
            best = std::min(best, vec3_dist(&foot, &q));
        }
        EXPECT_LT(best, 0.02) << k;
    }
    for (int i = 1; i < out.n; ++i) EXPECT_GE(out.p[i].y, out.p[i - 1].y - 1e-12);
}

TEST(CurveApprox, DepthTenIsAcceptedWithTheStackWarning) {
    testkit::text_sink sink;
    msg_level_set(0, 11);  // class 3 and 9 free texts, in trace mode
    // A wide curve and a tolerance far below what ten halvings reach: intervals end on the
    // last stack entry, flat or not.
    const vec3 p0{0, 0, 0}, p1{0, 3e6, 0}, p2{3e6, 3e6, 0}, p3{3e6, 0, 0};
    cubic_segments_owner s(cubic_segments_new(&p0, &p1, &p2, &p3, 1.0));
    points_owner out;
    ASSERT_EQ(curve3DApprox(s.get(), 1e-9, &out.p, &out.n), 0);
    msg_level_set(0, msg_level_default);
    ASSERT_GT(out.n, 1024);
    expect_vec(out.p[0], p0);
    expect_vec(out.p[out.n - 1], p3);
    for (int i = 1; i < out.n; ++i) ASSERT_GT(out.p[i].x, out.p[i - 1].x);  // in curve order
    const auto warnings = std::count(sink.lines.begin(), sink.lines.end(),
                                     "9999,* Warning: converting spline to polyline: Stack Overflow");
    EXPECT_GT(warnings, 0);
    EXPECT_EQ(sink.lines.front(), "9999,* curve3DApprox: start");
    EXPECT_EQ(sink.lines[1], "9999,* curve3DApprox:         51");
    EXPECT_TRUE(sink.has("9999,*  curveApprox: realloc"));
    char last[64];
    std::snprintf(last, sizeof last, "9999,* curve3DApprox: %10d", out.n);
    EXPECT_EQ(sink.lines.back(), last);
}

TEST(CurveApprox, NoSegmentsGiveNoPoints) {
    points_owner out;
    out.n = 7;
    EXPECT_EQ(curve3DApprox(nullptr, 0.01, &out.p, &out.n), 0);
    EXPECT_EQ(out.p, nullptr);
    EXPECT_EQ(out.n, 0);
}

TEST(LinkCurvePoints, LoopLongerThanTheBoundIsRejected) {
    // Nearly opposite directions make a huge control distance and a long loop.
    const vec3 p0{0, 0, 0}, a{-1, 0, 0}, p1{3, 10, 0}, b{4, 9.95, 0};
    points_owner out;
    EXPECT_EQ(link_curve_points(&p0, &a, &p1, &b, 5.0, 0.01, &out.p, &out.n), -1);
    EXPECT_EQ(out.p, nullptr);
    EXPECT_EQ(link_curve(&p0, &a, &p1, &b, 0), nullptr);
    // The same ends with a regular turn pass.
    const vec3 b2{3, 11, 0};
    EXPECT_EQ(link_curve_points(&p0, &a, &p1, &b2, 5.0, 0.01, &out.p, &out.n), 0);
    EXPECT_GT(out.n, 2);
}

TEST(LinkCurve, HeightsFromZAndLoweredMiddle) {
    const vec3 p0{0, 0, 2}, a{-1, 0, 2}, p1{0, 10, 2}, b{1, 10, 2};
    pcurve_owner flat(link_curve(&p0, &a, &p1, &b, 0));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->kind, 'p');
    EXPECT_EQ(flat->owns_points, 1);
    ASSERT_NE(flat->heights, nullptr);
    for (int i = 0; i < flat->count; ++i) EXPECT_NEAR(flat->heights[i], 2.0, 1e-12);
    EXPECT_NEAR(flat->points[0].x, 0.0, 1e-12);
    EXPECT_NEAR(flat->points[flat->count - 1].y, 10.0, 1e-12);

    pcurve_owner low(link_curve(&p0, &a, &p1, &b, 1));
    ASSERT_NE(low, nullptr);
    const int n = low->count;
    const int m = (n - 1) / 2;
    ASSERT_GT(m, 0);
    EXPECT_NEAR(low->heights[0], 2.0, 1e-12);
    EXPECT_NEAR(low->heights[n - 1], 2.0, 1e-12);
    EXPECT_NEAR(low->heights[m], 2.0 - 5.0, 1e-12);  // the bulge is half the distance
    EXPECT_NEAR(*std::min_element(low->heights, low->heights + n), -3.0, 1e-12);
}

struct limit_case {
    const char* name;
    double limit;
    double distance;  // between the path ends, side by side
    bool made;
};
void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class LinkCurveLimit : public ::testing::TestWithParam<limit_case> {};

TEST_P(LinkCurveLimit, LengthLimit) {
    limit_guard guard(GetParam().limit);
    const double d = GetParam().distance;
    const vec3 p0{0, 0, 0}, a{-1, 0, 0}, p1{0, d, 0}, b{1, d, 0};
    pcurve_owner c(link_curve(&p0, &a, &p1, &b, 0));
    EXPECT_EQ(c != nullptr, GetParam().made);
    if (c != nullptr) {
        EXPECT_EQ(link_curve_length_ok(c.get()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkCurveLimit,
    ::testing::Values(limit_case{"NoLimitAcceptsLongLinks", 0.0, 1000.0, true},
                      limit_case{"NoLimitAcceptsShortLinks", 0.0, 0.001, true},
                      limit_case{"WithinSixTimesTheLimit", 10.0, 20.0, true},
                      limit_case{"LongerThanSixTimesTheLimit", 10.0, 50.0, false},
                      limit_case{"ShorterThanAHundredthOfTheLimit", 10.0, 0.09, false},
                      limit_case{"CoincidentEnds", 0.0, 0.0, false}),
    [](const ::testing::TestParamInfo<limit_case>& param_info) { return std::string(param_info.param.name); });

// The same link drawn in other units, with its tolerance and limit in those units, is the same
// link scaled: the flat tests of the subdivision, the zero of an end's direction, the zero of
// the distance of the ends and the unset limit are all measured against the link, not in fixed
// lengths. The fixture is in millimetres: a 10 mm link whose approach direction is 5 um long.
class LinkCurveScale : public ::testing::TestWithParam<double> {
protected:
    double s = GetParam();
    vec3 at(double x, double y, double z) const { return {s * x, s * y, s * z}; }
};

TEST_P(LinkCurveScale, PolylineIsTheMillimetreOneScaled) {
    const auto points_at = [](double k, points_owner& out) {
        const vec3 p0{0, 0, 0}, a{-0.005 * k, 0, 0}, p1{0, 10 * k, 1 * k}, b{1 * k, 10 * k, 1 * k};
        return link_curve_points(&p0, &a, &p1, &b, 5.0 * k, 0.01 * k, &out.p, &out.n);
    };
    points_owner mm, scaled;
    ASSERT_EQ(points_at(1.0, mm), 0);
    ASSERT_GT(mm.n, 10);
    ASSERT_EQ(points_at(s, scaled), 0);
    ASSERT_EQ(scaled.n, mm.n);
    for (int i = 0; i < mm.n; ++i)
        expect_vec(scaled.p[i], {s * mm.p[i].x, s * mm.p[i].y, s * mm.p[i].z}, 1e-9 * s);
}

TEST_P(LinkCurveScale, ShortLinksAndTheLimitAtAnyScale) {
    // A link of 5 um between ends 5 um apart in plan: made, with no limit.
    {
        const vec3 p0 = at(0, 0, 0), a = at(-1, 0, 0), p1 = at(0, 0.005, 0), b = at(1, 0.005, 0);
        pcurve_owner c(link_curve(&p0, &a, &p1, &b, 0));
        EXPECT_NE(c, nullptr);
        if (c) EXPECT_NEAR(c->points[c->count - 1].y, s * 0.005, 1e-12 * s);
    }
    // A limit of 5 um is a limit: a 50 um link is longer than six times it.
    {
        limit_guard guard(s * 0.005);
        const vec3 p0 = at(0, 0, 0), a = at(-1, 0, 0), p1 = at(0, 0.05, 0), b = at(1, 0.05, 0);
        EXPECT_EQ(link_curve(&p0, &a, &p1, &b, 0), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Units, LinkCurveScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
