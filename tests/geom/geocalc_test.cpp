// Geocalc in 3D: cylinder sections with a level, projections into triangles, feet on segments,
// the offset-plane foot, nearest points on ellipses (against a sampled search), osculating
// circles, arc lengths, and the cap of the regula falsi loop.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "geom/geocalc.h"
#include "testkit/geom_kit.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

using std::numbers::pi;

struct section_case {
    std::string name;
    seg3 axis;
    double r, h;
    int result;
    double offset;  // distance of the two lines from the axis in plan
};

void PrintTo(const section_case& c, std::ostream* os) { *os << c.name; }

class CylinderSection : public testing::TestWithParam<section_case> {};

TEST_P(CylinderSection, CountsAndLines) {
    const section_case& c = GetParam();
    seg2 l1{9, 9, 9, 9}, l2{9, 9, 9, 9};
    ellipse2 e{};
    ASSERT_EQ(geocalc_cylinder_level_section(c.axis, c.r, c.h, &l1, &l2, &e), c.result);
    if (c.result == 1) {
        EXPECT_DOUBLE_EQ(l1.x1, std::fmin(c.axis.x1, c.axis.x2));
        EXPECT_DOUBLE_EQ(l1.y1, c.axis.y1);
    }
    if (c.result == 2) {
        // Line 1 lies to the left of the axis's plan direction, line 2 to the right.
        EXPECT_NEAR(l1.y1 - c.axis.y1, c.offset, 1e-12);
        EXPECT_NEAR(l2.y1 - c.axis.y1, -c.offset, 1e-12);
        EXPECT_NEAR(l1.x2 - l1.x1, c.axis.x2 - c.axis.x1, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geocalc, CylinderSection,
    testing::Values(section_case{"LevelTwoLines", {0, 0, 0, 4, 0, 0}, 1, 0.5, 2, std::sqrt(0.75)},
                    section_case{"LevelBelowTwoLines", {0, 0, 0, 4, 0, 0}, 1, -0.5, 2, std::sqrt(0.75)},
                    section_case{"LevelTouchesOneLine", {0, 0, 0, 4, 0, 0}, 1, 0.9995, 1, 0},
                    section_case{"LevelMisses", {0, 0, 0, 4, 0, 0}, 1, 1.5, 0, 0},
                    section_case{"ShortAxis", {1, 1, 1, 1, 1, 1}, 1, 1, 0, 0}),
    [](const testing::TestParamInfo<section_case>& i) { return i.param.name; });

TEST(GeocalcSection, RisingAxesGiveEllipses) {
    seg2 l1{}, l2{};
    ellipse2 e{};
    // A vertical axis: a circle, angle pi/2 because dx is 0; the ends may come in either order.
    ASSERT_EQ(geocalc_cylinder_level_section(seg3{2, 3, 5, 2, 3, -5}, 1.5, 1, &l1, &l2, &e), 3);
    EXPECT_DOUBLE_EQ(e.a, 1.5);
    EXPECT_DOUBLE_EQ(e.b, 1.5);
    EXPECT_DOUBLE_EQ(e.angle, pi / 2);
    EXPECT_DOUBLE_EQ(e.cx, 2);
    EXPECT_DOUBLE_EQ(e.cy, 3);
    // Rising at 45 degrees along -y: semi-axis r / sin(45) along the axis's plan direction.
    ASSERT_EQ(geocalc_cylinder_level_section(seg3{0, 0, 0, 0, -1, 1}, 1, 0.5, &l1, &l2, &e), 3);
    EXPECT_NEAR(e.a, std::sqrt(2.0), 1e-12);
    EXPECT_DOUBLE_EQ(e.b, 1);
    EXPECT_DOUBLE_EQ(e.angle, pi / 2);  // dx is exactly 0
    EXPECT_NEAR(e.cy, -0.5, 1e-12);
    ASSERT_EQ(geocalc_cylinder_level_section(seg3{0, 0, 0, -1, -1, 1}, 1, 0, &l1, &l2, &e), 3);
    EXPECT_NEAR(e.angle, -3 * pi / 4, 1e-12);
}

TEST(GeocalcProject, InsideOnEdgeOnVertexOutsideDegenerate) {
    const tri3 t{{{0, 0, 0}, {4, 0, 0}, {0, 4, 2}}};
    vec3 q{};
    EXPECT_EQ(geocalc_tri_project(vec3{1, 1, 5}, t, &q), 1);
    double a, b, c, d;
    ASSERT_EQ(geocalc_tri_plane(t, &a, &b, &c, &d), 1);
    EXPECT_NEAR(a * q.x + b * q.y + c * q.z + d, 0, 1e-12);
    // Above an edge and above a vertex of a level triangle: inside.
    const tri3 level{{{0, 0, 1}, {4, 0, 1}, {0, 4, 1}}};
    EXPECT_EQ(geocalc_tri_project(vec3{2, 0, 3}, level, &q), 1);
    expect_vec(q, {2, 0, 1});
    EXPECT_EQ(geocalc_tri_project(vec3{2, 2, -3}, level, &q), 1);
    EXPECT_EQ(geocalc_tri_project(vec3{4, 0, 3}, level, &q), 1);
    EXPECT_EQ(geocalc_tri_project(vec3{4.001, 0, 3}, level, &q), 0);
    EXPECT_EQ(geocalc_tri_project(vec3{3, 3, 0}, t, &q), 0);
    EXPECT_EQ(geocalc_tri_project(vec3{-1, 1, 0}, t, &q), 0);
    const tri3 flat{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
    EXPECT_EQ(geocalc_tri_project(vec3{1, 0, 0}, flat, &q), 0);
    EXPECT_EQ(geocalc_tri_plane(flat, &a, &b, &c, &d), 0);
}

TEST(GeocalcPlane, NormalSideAndLine) {
    // Counter-clockwise seen from above: the normal points up.
    const tri3 t{{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}};
    double a, b, c, d;
    ASSERT_EQ(geocalc_tri_plane(t, &a, &b, &c, &d), 1);
    EXPECT_DOUBLE_EQ(c, 1);
    EXPECT_DOUBLE_EQ(d, -1);
    EXPECT_EQ(geocalc_plane_side(vec3{5, 5, 2}, a, b, c, d), 1);
    EXPECT_EQ(geocalc_plane_side(vec3{5, 5, 1}, a, b, c, d), 0);
    EXPECT_EQ(geocalc_plane_side(vec3{5, 5, 0}, a, b, c, d), -1);
    vec3 p{};
    EXPECT_EQ(geocalc_line_plane(a, b, c, d, seg3{2, 3, 4, 2, 3, 5}, &p), 1);
    expect_vec(p, {2, 3, 1});
    EXPECT_EQ(geocalc_line_plane(a, b, c, d, seg3{0, 0, 4, 1, 0, 4}, &p), 0);
    tri3 s{};
    EXPECT_EQ(geocalc_tri_sort_z(tri3{{{0, 0, 1}, {1, 0, 3}, {2, 0, 1}}}, &s), 1);
    expect_vec(s.v[0], {1, 0, 3});
    expect_vec(s.v[1], {0, 0, 1});  // equal heights keep their order
    expect_vec(s.v[2], {2, 0, 1});
}

TEST(GeocalcFeet, SegmentFootAndLineDistance) {
    vec3 f{};
    EXPECT_EQ(geocalc_seg3_foot(vec3{1, 1, 0}, seg3{0, 0, 0, 2, 0, 0}, &f), 1);
    expect_vec(f, {1, 0, 0});
    EXPECT_EQ(geocalc_seg3_foot(vec3{3, 1, 0}, seg3{0, 0, 0, 2, 0, 0}, &f), 0);
    expect_vec(f, {3, 0, 0});
    // A point segment: the nearer end, the end point on a tie.
    EXPECT_EQ(geocalc_seg3_foot(vec3{1, 1, 1}, seg3{0, 0, 0, 0, 0, 1e-7}, &f), 1);
    expect_vec(f, {0, 0, 1e-7});
    EXPECT_DOUBLE_EQ(geocalc_pt3_line_dist(vec3{5, 2, 0}, seg3{0, 0, 0, 1, 0, 0}), 2);
    EXPECT_DOUBLE_EQ(geocalc_pt3_line_dist(vec3{0, 3, 4}, seg3{0, 0, 0, 0, 0, 1e-4}),
                     std::hypot(3.0, 4 - 1e-4));  // a point: the nearer end
    EXPECT_DOUBLE_EQ(geocalc_pt3_dist(vec3{1, 2, 2}, vec3{0, 0, 0}), 3);
}

TEST(GeocalcFeet, OffsetPlaneFoot) {
    // The plane y = z (normal (0, -1, 1) / sqrt 2); at the level z = 2 moved by 0.5 toward p.
    const tri3 t{{{0, 0, 0}, {10, 0, 0}, {5, 5, 5}}};
    vec3 f{};
    EXPECT_EQ(geocalc_tri_offset_plane_foot(vec3{5, 0.5, 2}, 1, 0.5, t, &f), 1);
    // The moved plane's level line lies at y = 2 - 0.5 sqrt 2; its foot projected back.
    const double y = 2 - 0.5 * std::sqrt(2.0);
    expect_vec(f, {5, (y + 2) / 2, (y + 2) / 2}, 1e-12);
    EXPECT_EQ(geocalc_tri_offset_plane_foot(vec3{5, 2, 2}, 1, 0.5, t, &f), 0);  // on the plane
    const tri3 flat{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
    EXPECT_EQ(geocalc_tri_offset_plane_foot(vec3{5, 0, 2}, 1, 0.5, flat, &f), geocalc_err_degenerate);
    // A horizontal triangle has no level line: the failure result, nothing divided by zero.
    const tri3 level{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    f = vec3{7, 7, 7};
    EXPECT_EQ(geocalc_tri_offset_plane_foot(vec3{0.2, 0.2, 1}, 1, 0.5, level, &f), 0);
    expect_vec(f, {7, 7, 7});
}

TEST(GeocalcEllipse, NearestOnCircle) {
    const ellipse2 unit{0, 0, 1, 1, 0};
    pt2 q{};
    ASSERT_EQ(geocalc_ellipse_nearest(pt2{2, 0}, unit, &q), 1);
    EXPECT_NEAR(q.x, 1, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    ASSERT_EQ(geocalc_ellipse_nearest(pt2{0, 3}, unit, &q), 1);
    EXPECT_NEAR(q.x, 0, 1e-9);
    EXPECT_NEAR(q.y, 1, 1e-12);
    ASSERT_EQ(geocalc_ellipse_nearest(pt2{2, 2}, unit, &q), 1);
    EXPECT_NEAR(q.x, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(q.y, std::sqrt(0.5), 1e-9);
    ASSERT_EQ(geocalc_ellipse_nearest(pt2{-2, -2}, unit, &q), 1);
    EXPECT_NEAR(q.x, -std::sqrt(0.5), 1e-9);
    q = pt2{9, 9};
    EXPECT_EQ(geocalc_ellipse_nearest(pt2{0.000001, -0.000001}, unit, &q), 0);
    EXPECT_DOUBLE_EQ(q.x, 9);
    const ellipse2 point_like{3, 4, 1e-11, 1e-11, 0};
    EXPECT_EQ(geocalc_ellipse_nearest(pt2{5, 5}, point_like, &q), 0);
    EXPECT_DOUBLE_EQ(q.x, 3);
    EXPECT_DOUBLE_EQ(q.y, 4);
}

// The nearest point of a turned, moved ellipse agrees with a dense sampled search.
TEST(GeocalcEllipse, NearestMatchesSampledSearch) {
    const ellipse2 e{1.5, -2, 3, 1.2, 0.7};
    const double c = std::cos(e.angle), s = std::sin(e.angle);
    for (const pt2 p : {pt2{6, 1}, pt2{-3, -4}, pt2{1.5, 2}, pt2{4, -5}, pt2{2, -1.8}}) {
        pt2 q{};
        ASSERT_EQ(geocalc_ellipse_nearest(p, e, &q), 1);
        double best = 1e300;
        for (int k = 0; k < 200000; ++k) {
            const double phi = 2 * pi * k / 200000;
            const double lx = e.a * std::cos(phi), ly = e.b * std::sin(phi);
            best = std::fmin(best, std::hypot(e.cx + c * lx - s * ly - p.x, e.cy + s * lx + c * ly - p.y));
        }
        EXPECT_NEAR(std::hypot(q.x - p.x, q.y - p.y), best, 1e-6);
    }
}

TEST(GeocalcEllipse, OsculatingArc) {
    arc2 arc{};
    ASSERT_EQ(geocalc_ellipse_osculating_arc(ellipse2{0, 0, 2, 1, 0}, 0.25, pt2{3, 0}, &arc), 1);
    // At the end of the major axis the curvature radius is b^2 / a.
    EXPECT_NEAR(arc.centre.x, 1.5, 1e-12);
    EXPECT_NEAR(arc.centre.y, 0, 1e-12);
    EXPECT_NEAR(arc.radius, 0.5 + 0.25, 1e-12);
    EXPECT_EQ(arc.direction, 1);
    ASSERT_EQ(geocalc_ellipse_osculating_arc(ellipse2{0, 0, 2, 1, 0}, 0, pt2{0, 3}, &arc), 1);
    EXPECT_NEAR(arc.centre.y, -3, 1e-9);  // a^2 / b below the top
    EXPECT_NEAR(arc.radius, 4, 1e-9);
    EXPECT_EQ(geocalc_ellipse_osculating_arc(ellipse2{0, 0, 2, 1, 0}, 0.5, pt2{0, 0}, &arc), geocalc_err_no_foot);
    EXPECT_DOUBLE_EQ(arc.centre.x, 0);
    EXPECT_DOUBLE_EQ(arc.radius, 0.5);
}

TEST(GeocalcArc, Lengths) {
    arc2 q{};
    q.start = pt2{2, 0};
    q.end = pt2{0, 2};
    q.centre = pt2{0, 0};
    q.radius = 2;
    q.direction = 1;
    EXPECT_NEAR(geocalc_arc_length(q), pi, 1e-12);
    q.direction = -1;
    EXPECT_NEAR(geocalc_arc_length(q), 3 * pi, 1e-12);
    q.end = q.start;
    EXPECT_DOUBLE_EQ(geocalc_arc_length(q), 4 * pi);
    q.direction = 1;
    EXPECT_DOUBLE_EQ(geocalc_arc_length(q), 0);
    // Negative angles are raised by the rounded constant: a quarter across the x axis.
    q.start = pt2{0, -2};
    q.end = pt2{2, 0};
    EXPECT_NEAR(geocalc_arc_length(q), pi, 1e-9);
    double angle = -1;
    EXPECT_EQ(geocalc_angle_3pts(pt2{1, 0}, pt2{0, 0}, pt2{0, 1}, -1, &angle), 0);
    EXPECT_NEAR(angle, 1.5 * pi, 1e-12);
}

TEST(GeocalcFalsi, ConvergesAndStopsAtTheCap) {
    const auto square = [](double t) { return t * t - 0.25; };
    EXPECT_NEAR(geocalc_illinois(square, 0.0, 1.0, -0.25, 0.75), 0.5, 1e-12);
    // A sign change without a root: the loop ends at the cap with an estimate in the bracket.
    int calls = 0;
    const auto step = [&](double t) {
        ++calls;
        return t < 0.3 ? -1.0 : 1.0;
    };
    const double t = geocalc_illinois(step, 0.0, 1.0, -1.0, 1.0);
    EXPECT_LE(calls, geocalc_falsi_max_steps);
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 1.0);
    EXPECT_NEAR(t, 0.3, 1e-6);
    // Bracket values that give no estimate at all: the lower end.
    EXPECT_DOUBLE_EQ(geocalc_illinois(square, 0.2, 0.4, 0.0, 0.0), 0.2);
}

}  // namespace
}  // namespace tarnwick
