// Triangle contact families: every position a section returns lies on the step circle at the
// level and touches the element (checked against the distance it must keep), the touching
// and inside edge cases, and the callback tables of the two cutter types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// The inside answer of the ball facet section is the library's projection test: centres above
// and below facets (slivers and needles among them, far from the origin, standing in each
// plane that the test projects to) right at the edges and vertices, nudged off them by less and
// more than any rounding, and on a grid over and around the facet.
TEST(TricontFacet, InsideAnswerFollowsTheProjectionTest) {
    struct facet_case {
        const char* name;
        tri3 facet;
    };
    const facet_case cases[] = {
        {"level-ish", tri3{{{0, 0, 0}, {4, 0.5, 0.2}, {1, 3, 0.4}}}},
        {"standing in x", tri3{{{2, 0, 0}, {2.1, 4, 0}, {2.05, 1, 3}}}},
        {"standing in y", tri3{{{0, 2, 0}, {4, 2.2, 0}, {1, 2.1, 3}}}},
        {"needle", tri3{{{0, 0, 0}, {5, 1e-7, 0.3}, {5, 2e-7, 0.31}}}},
        {"sliver", tri3{{{0, 0, 0}, {3, 3, 1}, {1.5, 1.5 + 1e-9, 0.5}}}},
        {"far from the origin", tri3{{{812.5, -377.25, 91}, {815.75, -376, 93}, {813, -373.5, 92.5}}}},
    };
    const double nudges[] = {0, 1e-15, -1e-15, 1e-13, -1e-13, 1e-11, -1e-11, 1e-7, -1e-7, 0.3, -0.3};
    for (const facet_case& fc : cases) {
        SCOPED_TRACE(fc.name);
        double a = 0, b = 0, c = 0, d = 0;
        ASSERT_EQ(geocalc_tri_plane(fc.facet, &a, &b, &c, &d), 1);
        std::vector<vec3> points;
        for (int i = 0; i < 3; ++i) {
            const vec3& p = fc.facet.v[i];
            const vec3& q = fc.facet.v[(i + 1) % 3];
            for (const double t : {0.0, 0.5, 1.0})
                for (const double nudge : nudges)
                    for (const double h : {0.05, -0.05}) {
                        const double tt = t + nudge;
                        points.push_back(vec3{p.x + tt * (q.x - p.x) + h * a, p.y + tt * (q.y - p.y) + h * b,
                                              p.z + tt * (q.z - p.z) + h * c});
                    }
        }
        vec3 lo = fc.facet.v[0], hi = fc.facet.v[0];
        for (const vec3& v : fc.facet.v) {
            lo = vec3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = vec3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        for (int i = -5; i <= 25; ++i)
            for (int j = -5; j <= 25; ++j) {
                const double x = lo.x + (hi.x - lo.x) * i / 20.0, y = lo.y + (hi.y - lo.y) * j / 20.0;
                // At the plane's height there, and a little above it.
                const double z = std::fabs(c) > 1e-3 ? -(a * x + b * y + d) / c : (lo.z + hi.z) / 2;
                points.push_back(vec3{x, y, z + 0.05});
            }
        int inside_seen = 0, outside_seen = 0;
        for (const vec3& p : points) {
            const arc2 circle = tricont_circle(p.x, p.y, 0.01);
            vec3 x1{}, x2{};
            const int got = tricont_ball_facet_section(fc.facet, 1.0, circle, p.z, &x1, &x2);
            const double delta = a * p.x + b * p.y + c * p.z + d;
            vec3 foot{};
            const bool want = geocalc_plane_side(p, a, b, c, d) != 0 && std::fabs(delta) <= 1.01 &&
                              std::fabs(delta) < 0.99 && geocalc_tri_project(p, fc.facet, &foot) == 1;
            ASSERT_EQ(got == tricont_inside, want) << p.x << " " << p.y << " " << p.z;
            inside_seen += want;
            outside_seen += !want;
        }
        EXPECT_GT(inside_seen, 0);
        EXPECT_GT(outside_seen, 0);
    }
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

// The ball edge section of an inclined edge by sampling alone: 32 gaps around the circle, the
// foot of the smallest when all are negative, else a root in every bracket that changes sign.
int sampled_ball_edge_section(const seg3& e, double big_r, const arc2& circle, double z, vec3 out[tricont_max_points]) {
    const vec3 A{e.x1, e.y1, e.z1};
    const vec3 D{e.x2 - e.x1, e.y2 - e.y1, e.z2 - e.z1};
    const double len = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
    const tricont_edge_line line{A, vec3{D.x / len, D.y / len, D.z / len}};
    constexpr int count = 2 * tricont_ball_edge_samples;
    double f[count + 1];
    vec3 at[count];
    for (int k = 0; k < count; ++k) {
        volatile double theta = k * geom2d_pi / tricont_ball_edge_samples;
        const double t = theta;
        const double c = std::cos(t), s = std::sin(t);
        at[k] = vec3{circle.centre.x + circle.radius * c, circle.centre.y + circle.radius * s, z};
        const vec3 w{at[k].x - A.x, at[k].y - A.y, z - A.z};
        const vec3 x{w.y * line.u.z - w.z * line.u.y, w.z * line.u.x - w.x * line.u.z, w.x * line.u.y - w.y * line.u.x};
        f[k] = x.x * x.x + x.y * x.y + x.z * x.z - big_r * big_r;
    }
    f[count] = f[0];
    int smallest = 0;
    bool all_negative = true;
    for (int k = 0; k < count; ++k) {
        if (f[k] < f[smallest]) smallest = k;
        if (!(f[k] < 0)) all_negative = false;
    }
    if (all_negative) {
        vec3 foot{};
        return geocalc_seg3_foot(at[smallest], e, &foot) == 1 ? tricont_inside : 0;
    }
    if (f[smallest] > 0) return 0;
    int n = 0;
    for (int k = 0; k < count && n < tricont_max_points; ++k) {
        if (!((f[k] < 0 && f[k + 1] > 0) || (f[k] > 0 && f[k + 1] < 0))) continue;
        double theta = 0;
        (void)tricont_edge_root(line, circle, k * geom2d_pi / tricont_ball_edge_samples,
                                (k + 1) * geom2d_pi / tricont_ball_edge_samples, big_r, z, &theta);
        out[n++] = vec3{circle.centre.x + circle.radius * std::cos(theta),
                        circle.centre.y + circle.radius * std::sin(theta), z};
    }
    return n;
}

// Circles swept across the ends of inclined edges, from wholly within R of the line (on the edge,
// beyond either end, straddling an end) to cutting the cylinder and out of it: the section
// answers as the sampling does, to the bit.
TEST(TricontEdge, BallEdgeAgreesWithSamplingAlone) {
    struct edge_case {
        const char* name;
        seg3 edge;
        double big_r, rho, z;
    };
    const edge_case cases[] = {
        {"steep", seg3{0, 0, -3, 0.4, 0.2, 3}, 1.0, 0.3, 0.0},
        {"shallow", seg3{-4, -1, -0.5, 4, 1, 0.7}, 2.0, 0.5, 0.2},
        {"far from the origin", seg3{512.25, -311.5, 40, 515.75, -309, 46}, 3.0, 0.25, 43.0},
        {"short", seg3{0, 0, 0, 0.05, 0.01, 0.08}, 1.5, 0.1, 0.04},
        {"small circle", seg3{1, 1, -2, 1.5, 0.5, 2}, 0.5, 0.03, 0.3},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        const double span = std::fmax(std::fabs(c.edge.x2 - c.edge.x1), std::fabs(c.edge.y2 - c.edge.y1)) + c.big_r + c.rho;
        const double mx = (c.edge.x1 + c.edge.x2) / 2, my = (c.edge.y1 + c.edge.y2) / 2;
        int inside_seen = 0, none_seen = 0, points_seen = 0;
        for (int i = -40; i <= 40; ++i)
            for (int j = -40; j <= 40; ++j) {
                const arc2 circle = tricont_circle(mx + span * i / 40.0, my + span * j / 40.0, c.rho);
                vec3 got[tricont_max_points]{}, want[tricont_max_points]{};
                const int n = tricont_ball_edge_section(c.edge, c.big_r, circle, c.z, got);
                const int m = sampled_ball_edge_section(c.edge, c.big_r, circle, c.z, want);
                ASSERT_EQ(n, m) << "centre " << circle.centre.x << " " << circle.centre.y;
                for (int k = 0; k < n; ++k) ASSERT_EQ(std::memcmp(&got[k], &want[k], sizeof(vec3)), 0);
                inside_seen += n == tricont_inside;
                none_seen += n == 0;
                points_seen += n > 0;
            }
        // The sweep reaches all three answers.
        EXPECT_GT(inside_seen, 0);
        EXPECT_GT(none_seen, 0);
        EXPECT_GT(points_seen, 0);
    }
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
    tricont_plane plane{};
    ASSERT_EQ(geocalc_tri_plane(slope_tri, &plane.a, &plane.b, &plane.c, &plane.d), 1);
    ASSERT_EQ(torus->facet_section(slope_tri, plane, tool, c, 2.0, &p, &q), 2);
    ASSERT_EQ(tricont_torus_facet_section(slope_tri, 0.5, 0.5, c, 2.0, &pd, &qd), 2);
    EXPECT_DOUBLE_EQ(p.x, pd.x);
    vec3 f{};
    EXPECT_EQ(torus->facet_foot(p, tool, slope_tri, &f), 1);
    EXPECT_NEAR(f.y, f.z, 1e-12);  // on the plane
    tool.type = tool_type_ball;
    tool.corner = 1.0;
    // The ball entry with the facet's plane gives the section's results bit for bit: two
    // points, the circle inside the cutter, and too far.
    for (const arc2& circle :
         {tricont_circle(5, 0.5, 0.3), tricont_circle(5, 1.9, 0.3), tricont_circle(5, -3, 0.3)}) {
        vec3 b1{}, b2{}, s1{}, s2{};
        const int want = tricont_ball_facet_section(slope_tri, tool.radius, circle, 2.0, &s1, &s2);
        ASSERT_EQ(ball->facet_section(slope_tri, plane, tool, circle, 2.0, &b1, &b2), want);
        EXPECT_EQ(std::memcmp(&b1, &s1, sizeof b1), 0);
        EXPECT_EQ(std::memcmp(&b2, &s2, sizeof b2), 0);
    }
    vec3 out[tricont_max_points]{};
    EXPECT_EQ(ball->edge_section(seg3{0, 0, -5, 0, 0, 5}, tool, tricont_circle(1.2, 0, 0.5), 0.0, out), 2);
    EXPECT_EQ(ball->edge_foot(out[0], tool, seg3{0, 0, -5, 0, 0, 5}, &f), 1);
    EXPECT_NEAR(f.x, 0, 1e-12);
}

}  // namespace
}  // namespace tarnwick
