// Triangle contact families: every position a section returns lies on the step circle at the
// level and touches the element (checked against the distance it must keep), the touching
// and inside edge cases, and the callback tables of the two cutter types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "curves/tricont.h"
#include "cycle/base/error.h"
#include "geom/geocalc.h"
#include "geom/geocalc_contact.h"

namespace tarnwick {
namespace {

arc2 tricont_circle(double x, double y, double r) {
    arc2 c{};
    c.centre = pt2{x, y};
    c.radius = r;
    c.direction = 1;
    return c;
}

void expect_on_circle(const vec3& p, const arc2& c, double z) {
    EXPECT_NEAR(std::hypot(p.x - c.centre.x, p.y - c.centre.y), c.radius, 1e-9);
    EXPECT_DOUBLE_EQ(p.z, z);
}

// Distance of p from the infinite line through the segment.
double line_dist(const vec3& p, const seg3& s) { return geocalc_pt3_line_dist(p, s); }

// The torus function (zero on the surface) at q for a torus at x.
double torus_q(const vec3& x, double a, double b, const vec3& q) {
    const vec3 w{q.x - x.x, q.y - x.y, q.z - x.z};
    const double s = w.x * w.x + w.y * w.y + w.z * w.z + a * a - b * b;
    return s * s - 4 * a * a * (w.x * w.x + w.y * w.y);
}

// Least distance from the torus's tube circle (ring radius a about x, level x.z) to the line.
double ring_line_dist(const vec3& x, double a, const seg3& s) {
    double best = 1e300;
    for (int k = 0; k < 20000; ++k) {
        const double t = 2 * 3.141592653589793 * k / 20000;
        best = std::fmin(best, line_dist(vec3{x.x + a * std::cos(t), x.y + a * std::sin(t), x.z}, s));
    }
    return best;
}

TEST(TricontVertex, BallAndTorusTouchAtTheirRadius) {
    const vec3 v{0, 0, 0};
    const arc2 c = tricont_circle(1.0, 0.2, 0.5);
    vec3 p{}, q{};
    ASSERT_EQ(tricont_ball_vertex_section(v, 1.0, c, 0.6, &p, &q), 2);
    for (const vec3& x : {p, q}) {
        expect_on_circle(x, c, 0.6);
        EXPECT_NEAR(geocalc_pt3_dist(x, v), 1.0, 1e-12);
    }
    // At exactly the radius above or below the level: touching without points.
    EXPECT_EQ(tricont_ball_vertex_section(v, 1.0, c, 1.0, &p, &q), 1);
    EXPECT_EQ(tricont_ball_vertex_section(v, 1.0, c, -1.0, &p, &q), 1);
    EXPECT_EQ(tricont_ball_vertex_section(v, 1.0, c, 1.2, &p, &q), 0);
    EXPECT_EQ(tricont_torus_vertex_section(v, 1.0, 0.5, c, 0.5, &p, &q), 1);
    EXPECT_EQ(tricont_torus_vertex_section(v, 1.0, 0.5, c, -0.6, &p, &q), 0);
    ASSERT_EQ(tricont_torus_vertex_section(v, 1.0, 0.5, c, 0.3, &p, &q), 2);
    for (const vec3& x : {p, q}) {
        expect_on_circle(x, c, 0.3);
        EXPECT_NEAR(torus_q(x, 1.0, 0.5, v), 0, 1e-9);
    }
}

TEST(TricontVertex, InsideTheBallIsReported) {
    (void)error_reset();
    vec3 p{}, q{};
    EXPECT_EQ(tricont_ball_vertex_section(vec3{0, 0, 0}, 2.0, tricont_circle(0.2, 0, 0.5), 0.1, &p, &q), tricont_inside);
    EXPECT_EQ(error_last_code(), tricont_inside);
    EXPECT_STREQ(error_last_source(), tricont_source);
}

// The facet of the plane y = z, free side toward -y.
const tri3 slope_tri{{{0, 0, 0}, {10, 0, 0}, {5, 5, 5}}};
const double inv_sqrt2 = 1 / std::sqrt(2.0);

TEST(TricontFacet, BallPositionsKeepTheRadiusFromThePlane) {
    const arc2 c = tricont_circle(5, 0.5, 0.3);
    vec3 p{}, q{};
    ASSERT_EQ(tricont_ball_facet_section(slope_tri, 1.0, c, 2.0, &p, &q), 2);
    for (const vec3& x : {p, q}) {
        expect_on_circle(x, c, 2.0);
        EXPECT_NEAR((x.z - x.y) * inv_sqrt2, 1.0, 1e-12);
        vec3 f{};
        EXPECT_EQ(geocalc_tri_project(x, slope_tri, &f), 1);
    }
    EXPECT_EQ(tricont_ball_facet_section(slope_tri, 1.0, tricont_circle(5, -3, 0.3), 2.0, &p, &q), 0);  // too far
    EXPECT_EQ(tricont_ball_facet_section(slope_tri, 1.0, tricont_circle(5, 1.9, 0.3), 2.0, &p, &q), tricont_inside);
    EXPECT_EQ(tricont_ball_facet_section(slope_tri, 1.0, tricont_circle(5, 2, 0.3), 2.0, &p, &q), 0);  // on the plane
    const tri3 line{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
    EXPECT_EQ(tricont_ball_facet_section(line, 1.0, c, 2.0, &p, &q), 0);
}

TEST(TricontFacet, TorusRingTouchesTheMovedPlane) {
    const double a = 0.5, r = 0.5;
    const arc2 c = tricont_circle(5, 0.8, 0.3);
    vec3 p{}, q{};
    ASSERT_EQ(tricont_torus_facet_section(slope_tri, a, r, c, 2.0, &p, &q), 2);
    for (const vec3& x : {p, q}) {
        expect_on_circle(x, c, 2.0);
        // The ring point nearest to the plane lies a toward +y and r from the plane.
        EXPECT_NEAR((x.z - (x.y + a)) * inv_sqrt2, r, 1e-12);
    }
    const tri3 line{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
    EXPECT_EQ(tricont_torus_facet_section(line, a, r, c, 2.0, &p, &q), tricont_degenerate);
}

TEST(TricontFacet, HorizontalFacetTouchesWithoutPoints) {
    const tri3 level{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};
    vec3 p{}, q{};
    EXPECT_EQ(tricont_ball_facet_section(level, 1.0, tricont_circle(2, 2, 0.3), 1.0, &p, &q), 1);
    EXPECT_EQ(tricont_ball_facet_section(level, 1.0, tricont_circle(2, 2, 0.3), 1.1, &p, &q), 0);
    EXPECT_EQ(tricont_torus_facet_section(level, 1.0, 0.5, tricont_circle(2, 2, 0.3), 0.5, &p, &q), 1);
    EXPECT_EQ(tricont_torus_facet_section(level, 1.0, 0.5, tricont_circle(2, 2, 0.3), 0.6, &p, &q), 0);
}

TEST(TricontEdge, BallAgainstAnUprightEdge) {
    const seg3 upright{0, 0, -5, 0, 0, 5};
    const arc2 c = tricont_circle(1.2, 0, 0.5);
    vec3 out[tricont_max_points]{};
    ASSERT_EQ(tricont_ball_edge_section(upright, 1.0, c, 0.0, out), 2);
    for (int i = 0; i < 2; ++i) {
        expect_on_circle(out[i], c, 0.0);
        // The root search expands cos and sin to second order over a 1/32 turn.
        EXPECT_NEAR(line_dist(out[i], upright), 1.0, 1e-4);
    }
    // Samples that come close to zero without changing sign give nothing.
    EXPECT_EQ(tricont_ball_edge_section(upright, 1.0, tricont_circle(1.5 + 1e-6, 0, 0.5), 0.0, out), 0);
    // The circle inside the cylinder: -60 where the edge passes, nothing beside its end.
    EXPECT_EQ(tricont_ball_edge_section(upright, 1.0, tricont_circle(0.1, 0, 0.3), 0.0, out), tricont_inside);
    EXPECT_EQ(tricont_ball_edge_section(seg3{0, 0, 0.5, 0, 0, 5}, 1.0, tricont_circle(0.1, 0, 0.3), 0.0, out), 0);
    EXPECT_EQ(tricont_ball_edge_section(seg3{0, 0, -5, 0, 0, -1.5}, 1.0, c, 0.0, out), 0);  // below z - R
}

TEST(TricontEdge, BallAgainstALevelEdge) {
    const seg3 level{-5, 0, 0, 5, 0, 0};
    vec3 out[tricont_max_points]{};
    // Both parallel lines at sqrt(1 - 0.36) = 0.8 cut the circle: four points.
    ASSERT_EQ(tricont_ball_edge_section(level, 1.0, tricont_circle(0, 0, 0.9), 0.6, out), 4);
    for (const vec3& x : out) EXPECT_NEAR(line_dist(x, level), 1.0, 1e-12);
    ASSERT_EQ(tricont_ball_edge_section(level, 1.0, tricont_circle(0, 0.8, 0.3), 0.6, out), 2);
    // At exactly R below the level: nothing; a level out of reach: nothing.
    EXPECT_EQ(tricont_ball_edge_section(level, 1.0, tricont_circle(0, 0, 0.9), 1.0, out), 0);
    EXPECT_EQ(tricont_ball_edge_section(level, 1.0, tricont_circle(0, 0, 0.9), -1.5, out), 0);
}

TEST(TricontEdge, TorusSections) {
    const double a = 1.0, r = 0.5;
    vec3 p{}, q{};
    // A level edge: two lines 0.4 from the axis, the nearer moved by a toward the centre.
    const seg3 level{-5, 0, 0, 5, 0, 0};
    const arc2 c = tricont_circle(0, 1.3, 0.2);
    ASSERT_EQ(tricont_torus_edge_section(level, a, r, c, 0.3, &p, &q), 2);
    for (const vec3& x : {p, q}) {
        expect_on_circle(x, c, 0.3);
        EXPECT_NEAR(x.y, 1.4, 1e-12);
        EXPECT_NEAR(ring_line_dist(x, a, level), r, 1e-6);
    }
    // A rising edge: the ellipse's osculating circle grown by a, near the minor axis.
    const seg3 rising{0, 0, -5, 0, 10, 5};
    const arc2 near = tricont_circle(1.5, 5, 0.05);
    ASSERT_EQ(tricont_torus_edge_section(rising, a, r, near, 0.0, &p, &q), 2);
    for (const vec3& x : {p, q}) {
        expect_on_circle(x, near, 0.0);
        EXPECT_NEAR(ring_line_dist(x, a, rising), r, 1e-4);
    }
    // The level just touches the tube: the axis line in plan, not moved.
    ASSERT_EQ(tricont_torus_edge_section(level, a, r, tricont_circle(0, 0.1, 0.3), 0.4995, &p, &q), 2);
    EXPECT_NEAR(std::fabs(p.y), 0.0, 1e-12);
    EXPECT_EQ(tricont_torus_edge_section(level, a, r, c, 0.6, &p, &q), 0);
    EXPECT_EQ(tricont_torus_edge_section(seg3{1, 1, 1, 1, 1, 1 + 1e-6}, a, r, c, 1, &p, &q), 0);
    // A flat cutter's edge: the edge point at the level carries a circle of radius a.
    ASSERT_EQ(tricont_torus_edge_section(seg3{0, 0, -1, 0, 0, 1}, a, 0.0, tricont_circle(1.2, 0, 0.5), 0, &p, &q), 2);
    EXPECT_NEAR(std::hypot(p.x, p.y), a, 1e-12);
    EXPECT_EQ(tricont_flat_edge_section(a, tricont_circle(1.2, 0, 0.5), 2, seg3{0, 0, -1, 0, 0, 1}, &p, &q), 0);
    EXPECT_EQ(tricont_flat_edge_section(a, tricont_circle(1.2, 0, 0.5), 0, level, &p, &q), 0);
}

TEST(TricontCallbacks, EntriesByCutterType) {
    EXPECT_EQ(tricont_callbacks_for(tool_type_flat), nullptr);
    const tricont_callbacks* ball = tricont_callbacks_for(tool_type_ball);
    const tricont_callbacks* torus = tricont_callbacks_for(tool_type_torus);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(torus, nullptr);
    tool_shape tool{};
    tool.type = tool_type_torus;
    tool.radius = 1.0;
    tool.corner = 0.5;
    const arc2 c = tricont_circle(5, 0.8, 0.3);
    vec3 p{}, q{}, pd{}, qd{};
    ASSERT_EQ(torus->facet_section(slope_tri, tool, c, 2.0, &p, &q), 2);
    ASSERT_EQ(tricont_torus_facet_section(slope_tri, 0.5, 0.5, c, 2.0, &pd, &qd), 2);
    EXPECT_DOUBLE_EQ(p.x, pd.x);
    vec3 f{};
    EXPECT_EQ(torus->facet_foot(p, tool, slope_tri, &f), 1);
    EXPECT_NEAR(f.y, f.z, 1e-12);  // on the plane
    tool.type = tool_type_ball;
    tool.corner = 1.0;
    vec3 out[tricont_max_points]{};
    EXPECT_EQ(ball->edge_section(seg3{0, 0, -5, 0, 0, 5}, tool, tricont_circle(1.2, 0, 0.5), 0.0, out), 2);
    EXPECT_EQ(ball->edge_foot(out[0], tool, seg3{0, 0, -5, 0, 0, 5}, &f), 1);
    EXPECT_NEAR(f.x, 0, 1e-12);
}

}  // namespace
}  // namespace tarnwick
