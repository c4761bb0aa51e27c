// The drop primitives on shapes with closed-form answers (planes, a vertex, a horizontal edge,
// vertical triangles), their tie and raise rules, the cone's refusals and the taper record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>

#include "contact/drop_query.h"
#include "geom/contact_globals.h"
#include "geom/model.h"
#include "testkit/torus_oracle.h"

namespace tarnwick {
namespace {

using std::numbers::pi;
constexpr double query_tol = 1e-9;

enum class part { ball, flat, torus };

// A cutter of radius 2; the torus has corner radius 0.5 (ring radius 1.5).
constexpr double cutter_r = 2.0;
constexpr double corner_r = 0.5;

drop_query query(const tri3& t, double x, double y, double start = -1e9) {
    drop_query q{};
    q.tri = t;
    q.pos = {x, y, 100.0};
    q.height = start;
    q.radius = cutter_r;
    q.ring_radius = cutter_r - corner_r;
    q.tube_radius = corner_r;
    q.kind = 0;
    q.dir = {0.0, 0.0, -1.0};
    return q;
}

int drop(part p, drop_query* q) {
    switch (p) {
        case part::ball: return sphere_drop_triangle(q);
        case part::flat: return cyl_drop_triangle(q);
        case part::torus: return torus_drop_triangle(q);
    }
    return -1;
}

struct analytic_case {
    const char* name;
    part cutter;
    tri3 tri;
    double x, y;
    int result;     // the primitive's return
    double height;  // reference height
    vec3 contact;
    int kind;  // -1: not checked
};

std::string name_of(const testing::TestParamInfo<analytic_case>& info) { return info.param.name; }

class DropAnalytic : public testing::TestWithParam<analytic_case> {};

TEST_P(DropAnalytic, HeightContactAndKind) {
    const analytic_case& c = GetParam();
    drop_query q = query(c.tri, c.x, c.y);
    EXPECT_EQ(drop(c.cutter, &q), c.result);
    EXPECT_NEAR(q.height, c.height, query_tol);
    EXPECT_NEAR(q.contact.x, c.contact.x, query_tol);
    EXPECT_NEAR(q.contact.y, c.contact.y, query_tol);
    EXPECT_NEAR(q.contact.z, c.contact.z, query_tol);
    if (c.kind >= 0) {
        EXPECT_EQ(q.kind, c.kind);
    }
}

// Large triangles holding the axis point (0.3, -0.2).
const tri3 plane_z1{{{-50, -50, 1}, {50, -50, 1}, {0, 60, 1}}};
const double query_tan30 = std::tan(30.0 * pi / 180.0), query_cos30 = std::cos(30.0 * pi / 180.0);
// z = tan(30 deg) x
const tri3 slope30{{{-50, -50, -50 * query_tan30}, {50, -50, 50 * query_tan30}, {0, 60, 0}}};
// Vertical triangles in the plane y = d with a horizontal top edge at z = 0.
tri3 wall(double d) { return tri3{{{-10, d, 0}, {10, d, 0}, {0, d, -30}}}; }
// A vertical triangle whose top vertex (0.5, 0, 0) lies under every cutter.
const tri3 spike{{{0.5, 0, 0}, {20, 0, -40}, {-19, 0, -40}}};

const double px = 0.3, py = -0.2;
const double plane_at = query_tan30 * px;
const double s30 = std::sin(30.0 * pi / 180.0);

INSTANTIATE_TEST_SUITE_P(
    Shapes, DropAnalytic,
    testing::Values(
        analytic_case{"BallOnPlane", part::ball, plane_z1, px, py, 2, 1 + cutter_r, {px, py, 1}, 0},
        analytic_case{"FlatOnPlane", part::flat, plane_z1, px, py, 2, 1, {px, py, 1}, 1},
        analytic_case{"TorusOnPlane", part::torus, plane_z1, px, py, 2, 1 + corner_r, {px, py, 1}, 1},
        // centre = plane + R / cos a; contact along the downward normal
        analytic_case{"BallOnSlope", part::ball, slope30, px, py, 2, plane_at + cutter_r / query_cos30,
                      {px + cutter_r * s30, py, plane_at + cutter_r / query_cos30 - cutter_r * query_cos30}, -1},
        // bottom = plane + R tan a, at the rim's downhill-facing point
        analytic_case{"FlatOnSlope", part::flat, slope30, px, py, 2, plane_at + cutter_r * query_tan30,
                      {px + cutter_r, py, plane_at + cutter_r * query_tan30}, 1},
        // ring plane = plane + (R - r) tan a + r / cos a
        analytic_case{"TorusOnSlope", part::torus, slope30, px, py, 2,
                      plane_at + (cutter_r - corner_r) * query_tan30 + corner_r / query_cos30,
                      {px + (cutter_r - corner_r) + corner_r * s30, py,
                       plane_at + (cutter_r - corner_r) * query_tan30 + corner_r / query_cos30 - corner_r * query_cos30},
                      1},
        analytic_case{"BallOnVertex", part::ball, spike, 0, 0, 1, std::sqrt(4.0 - 0.25), {0.5, 0, 0}, -1},
        analytic_case{"FlatOnVertex", part::flat, spike, 0, 0, 1, 0, {0.5, 0, 0}, 1},
        analytic_case{"TorusOnVertexUnderBottom", part::torus, spike, 0, 0, 1, corner_r, {0.5, 0, 0}, 2},
        // m = 1.9 from the axis, 0.4 past the ring radius: r^2 - 0.4^2 = 0.09
        analytic_case{"TorusOnVertexUnderTube", part::torus, spike, -1.4, 0, 1, 0.3, {0.5, 0, 0}, 1},
        analytic_case{"BallOnFlatEdge", part::ball, wall(1.2), 0, 0, 1, std::sqrt(4.0 - 1.44), {0, 1.2, 0}, -1},
        // The kind is the one the last element test set: the sloping edge (V1, V2), reached
        // lower down, follows the horizontal edge (V0, V1).
        analytic_case{"FlatOnFlatEdge", part::flat, wall(1.2), 0, 0, 1, 0, {0, 1.2, 0}, 1},
        analytic_case{"TorusBottomOnFlatEdge", part::torus, wall(1.2), 0, 0, 1, corner_r, {0, 0, 0}, 2},
        analytic_case{"TorusTubeOnFlatEdge", part::torus, wall(1.8), 0, 0, 1,
                      std::sqrt(0.25 - 0.09), {0, 1.8, 0}, -1},
        analytic_case{"BallMissesFarEdge", part::ball, wall(2.5), 0, 0, 0, -1e9, {0, 0, 0}, 0}),
    name_of);

TEST(DropPrimitives, VerticalTriangleFaceIsNeverUsed) {
    // The axis passes through the wall's plane: a face formula would divide by gamma = 0.
    for (part p : {part::ball, part::flat, part::torus}) {
        drop_query q = query(wall(0.0), 0.0, 0.0);
        EXPECT_EQ(drop(p, &q), 1);
        EXPECT_TRUE(std::isfinite(q.height));
        EXPECT_NEAR(q.contact.z, 0.0, query_tol);
    }
}

TEST(DropPrimitives, DegenerateTrianglesBehaveAsVertical) {
    // Collinear corners: no normal; the edges still carry the contact.
    const tri3 line{{{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}};
    drop_query q = query(line, 0.0, 0.5);
    EXPECT_EQ(sphere_drop_triangle(&q), 1);
    EXPECT_NEAR(q.height, std::sqrt(4.0 - 0.25), query_tol);
    // A point triangle: only its vertex.
    const tri3 point{{{0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 3}}};
    q = query(point, 0.0, 0.0);
    EXPECT_EQ(sphere_drop_triangle(&q), 1);
    EXPECT_NEAR(q.height, 3.0 + std::sqrt(4.0 - 0.25), query_tol);
    q = query(point, 0.0, 0.0);
    EXPECT_EQ(cyl_drop_triangle(&q), 0);  // the cylinder has no vertex tests
}

TEST(DropPrimitives, KeptFrameGivesTheSameDropsBitForBit) {
    // One slot serves every triangle in turn (its corners change at every call, as when a table
    // is shared between lists), and one slot per triangle serves the ball, the flat and the
    // torus in turn, each family in its turn the first to reach the edges (a slot's edge values
    // are made in parts, by the family that first needs them). Every drop must equal the drop
    // that makes its frame afresh, to the last bit, at every scale, from below every contact and
    // from a height that some of a triangle's elements pass and others do not (the ball leaves
    // those early, before reading all of an edge's values).
    const tri3 shapes[] = {
        {{{-1, -1, 0}, {1.5, -0.5, 1}, {0, 1.2, 0.3}}},  // sloping: the cutters reach its edges
        {{{0.4, 0.1, -1}, {0.4, 0.1, 2}, {1.1, 0.9, 0.5}}},  // an edge along the axis
        {{{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}},  // collinear: edges and vertices only
        {{{0.3, -0.8, 0}, {0.9, 0.7, 3}, {-0.6, 0.2, 5}}},  // steep
        {{{0, 0, 0.5}, {1.5, 0, 0.2}, {0, 1.5, 1}}},  // edges along X and Y, taken both ways
        {{{-1.2, -0.4, 0.3}, {1.3, -0.4, 0.3}, {0.2, 1.1, 0.8}}},  // a level edge
        {{{-1, -1, 0.7}, {1.4, -0.2, 0.7}, {0.1, 1.3, 0.7}}},  // horizontal
    };
    constexpr part parts[] = {part::ball, part::flat, part::torus};
    for (double scale : {1e-3, 1.0, 1e3, 25.4}) {
        drop_frame_slot shared{};
        drop_frame_slot kept[std::size(shapes)]{};
        for (int i = 0; i < 9; ++i) {
            for (int j = 0; j < 9; ++j) {
                for (std::size_t k = 0; k < std::size(shapes); ++k) {
                    tri3 t = shapes[k];
                    for (vec3& v : t.v) v = {v.x * scale, v.y * scale, v.z * scale};
                    const double x = (-2.0 + 0.5 * i) * scale, y = (-2.0 + 0.5 * j) * scale;
                    for (int n = 0; n < 6; ++n) {
                        const part p = parts[(i + j + n) % 3];
                        drop_query fresh = query(t, x, y, n < 3 ? -1e9 : 1.5 * scale);
                        fresh.radius = cutter_r * scale;
                        fresh.ring_radius = (cutter_r - corner_r) * scale;
                        fresh.tube_radius = corner_r * scale;
                        drop_query slot = fresh, again = fresh;
                        slot.frame = &shared;
                        again.frame = &kept[k];
                        const int r = drop(p, &fresh);
                        SCOPED_TRACE("part " + std::to_string(static_cast<int>(p)) + " shape " +
                                     std::to_string(k) + " scale " + std::to_string(scale) +
                                     " at " + std::to_string(x) + ", " + std::to_string(y) +
                                     " from " + std::to_string(fresh.height));
                        for (drop_query* q : {&slot, &again}) {
                            EXPECT_EQ(drop(p, q), r);
                            EXPECT_EQ(std::memcmp(&q->height, &fresh.height, sizeof(double)), 0);
                            EXPECT_EQ(std::memcmp(&q->contact, &fresh.contact, sizeof(vec3)), 0);
                            EXPECT_EQ(q->kind, fresh.kind);
                        }
                    }
                }
            }
        }
    }
}

TEST(DropPrimitives, EqualElementsKeepTheFirstContact) {
    // Three horizontal edges at z = 0 under a flat bottom that misses the face: the first
    // edge (V0, V1) gives the contact; the later ones are only as high.
    const tri3 t{{{1, -1, 0}, {1, 1, 0}, {2, 0, 0}}};
    drop_query q = query(t, 0.0, 0.0);
    EXPECT_EQ(cyl_drop_triangle(&q), 1);
    EXPECT_EQ(q.kind, 2);
    EXPECT_NEAR(q.contact.x, 1.0, query_tol);
    EXPECT_NEAR(q.contact.y, 0.0, query_tol);
}

TEST(DropPrimitives, EqualHeightReplacesForTorusAndCylinderOnly) {
    struct row {
        part p;
        double height;
        int result;
    };
    for (const row& r : {row{part::ball, 1 + cutter_r, 0}, row{part::flat, 1.0, 2},
                         row{part::torus, 1 + corner_r, 2}}) {
        drop_query q = query(plane_z1, px, py, r.height);
        q.contact = {9, 9, 9};
        EXPECT_EQ(drop(r.p, &q), r.result);
        EXPECT_EQ(q.height, r.height);
        if (r.result != 0) {
            EXPECT_NEAR(q.contact.x, px, query_tol);
        } else {
            EXPECT_EQ(q.contact.x, 9.0);
        }
    }
    // A higher start is never lowered.
    drop_query q = query(plane_z1, px, py, 50.0);
    EXPECT_EQ(torus_drop_triangle(&q), 0);
    EXPECT_EQ(q.height, 50.0);
}

// Two triangles mirrored about the plane y = 0 hold a cutter on that plane at the same height up
// to rounding, each by its own edge (at y = +e and y = -e): the ball and the flat by edges under
// them, the torus by edges under its tube. Which contact the drop gives must not follow the last
// bits of the two heights or the order of the triangles: the one at lower y, at every scale.
TEST(ToolDropTriangle, MirrorTiesGiveTheSameContactWhateverTheOrderAndRounding) {
    for (const double scale : {1e-3, 1.0, 1e3}) {
        for (const std::int16_t type : {tool_type_ball, tool_type_flat, tool_type_torus}) {
            tool_shape tool{};
            tool.type = type;
            tool.radius = scale;
            tool.corner = type == tool_type_ball ? scale : type == tool_type_torus ? 0.25 * scale : 0.0;
            const double e = (type == tool_type_torus ? 0.875 : 0.5) * scale;
            // dz lifts the +y triangle by about a rounding of the heights, either way.
            for (const double dz : {-1e-14 * scale, 0.0, 1e-14 * scale}) {
                const tri3 up{{{-2 * scale, e, dz}, {2 * scale, e, dz}, {0, 3 * scale, dz - scale}}};
                const tri3 down{{{-2 * scale, -e, 0}, {0, -3 * scale, -scale}, {2 * scale, -e, 0}}};
                for (const bool up_first : {true, false}) {
                    tool_drop_state s{&tool, 0.0, 0.0, 10 * scale, -10 * scale, false, false, {0, 0, 0}, 0};
                    (void)tool_drop_triangle(&s, up_first ? up : down, nullptr, false);
                    (void)tool_drop_triangle(&s, up_first ? down : up, nullptr, false);
                    EXPECT_TRUE(s.touched);
                    EXPECT_NEAR(s.contact.y, -e, 1e-9 * scale)
                        << "scale " << scale << ", type " << type << ", dz " << dz << ", up first " << up_first;
                }
            }
        }
    }
}

TEST(DropPrimitives, FlatReportsTheHigherEndOfASlopingEdgeUnderTheDisc) {
    // The edge rises towards V0 = (0.5, 0, 1); the disc's chord runs past it.
    const tri3 t{{{0.5, 0, 1}, {5, 0, -1}, {5, 0, -5}}};
    drop_query q = query(t, 0.0, 0.0);
    EXPECT_EQ(cyl_drop_triangle(&q), 1);
    EXPECT_NEAR(q.height, 1.0, query_tol);
    EXPECT_NEAR(q.contact.x, 0.5, query_tol);
    EXPECT_EQ(q.kind, 1);
}

TEST(DropPrimitives, TorusOnSlopingEdgeThroughTheAxis) {
    // A sloping edge in the plane y = 0 (through the axis): the tube circle touches the line.
    const double k = 0.5;  // slope
    const tri3 t{{{-10, 0, -10 * k}, {10, 0, 10 * k}, {10, 0, -40}}};
    drop_query q = query(t, 0.0, 0.0);
    ASSERT_EQ(torus_drop_triangle(&q), 1);
    const double phi = std::atan(k);
    // Tube centre at horizontal offset R; the line lies r below it along its normal.
    const double expect = (cutter_r - corner_r) * k + corner_r / std::cos(phi);
    EXPECT_NEAR(q.height, expect, 1e-9);
    // Beside the axis, inside the ring and under the tube, the slope search finds the exact
    // rest: a sweep of the ring circle agrees.
    for (const double off : {0.7, 1.7}) {
        drop_query q2 = query(t, 0.0, off);
        ASSERT_EQ(torus_drop_triangle(&q2), 1) << off;
        EXPECT_NEAR(q2.height,
                    testkit::torus_ring_height_over_line(k, 0.0, off, cutter_r - corner_r, corner_r),
                    1e-9)
            << off;
    }
}

// Faces count however small the model's units: a triangle is skipped as degenerate only
// relative to its own edges. Each row is one shape at three scales, with the cutter and the
// axis point scaled alike.
TEST(DropPrimitives, FacesCountAtEveryScaleUnlessDegenerateToTheirOwnEdges) {
    struct row {
        const char* name;
        tri3 tri;  // in radii of the cutter
        int result;
    };
    const row rows[] = {
        // Level, holding the axis point: the face carries the contact.
        {"small", tri3{{{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.2, 0.6, 0}}}, 2},
        // A sliver a millionth as wide as long: thin, but its normal is well defined.
        {"sliver", tri3{{{-0.5, 0, 0}, {0.5, 0, 0}, {0.5, 1e-6, 0}}}, 2},
        // Nearly collinear corners (the largest angle's sine near 2e-9): edges only.
        {"collinear", tri3{{{-0.5, 0, 0}, {0.5, 0, 0}, {0.0, 1e-9, 0}}}, 1},
    };
    for (const row& w : rows) {
        for (const double s : {1e-4, 1.0, 1e4}) {
            for (part p : {part::ball, part::flat, part::torus}) {
                tri3 t = w.tri;
                for (vec3& v : t.v) v = {v.x * s, v.y * s, v.z * s};
                drop_query q = query(t, 0.1 * s, 0.5e-6 * s);
                q.radius = s;
                q.ring_radius = 0.75 * s;
                q.tube_radius = 0.25 * s;
                EXPECT_EQ(drop(p, &q), w.result) << w.name << " at scale " << s;
            }
        }
    }
}

// An edge that rises by less than its length's level fraction gives the flat kind, and its
// height is that of its highest point under the cutter, not of its first end (which a long
// edge may hold far off).
TEST(DropPrimitives, LevelEdgesRestOnTheirHighestPointUnderTheCutter) {
    const double rise = 9e-7, half = 100.0;  // 200 long: a slope of 4.5e-9
    const double k = rise / (2 * half);
    // The third corner lies far from the axis, so that only the level edge is in reach.
    const tri3 wall{{{-half, 0.5, 0}, {half, 0.5, rise}, {0, 50, -30}}};
    const double x0 = 50.0;
    drop_query q = query(wall, x0, 0.0);
    ASSERT_EQ(cyl_drop_triangle(&q), 1);
    EXPECT_EQ(q.kind, drop_kind_flat);
    EXPECT_NEAR(q.height, k * (x0 + std::sqrt(cutter_r * cutter_r - 0.25) + half), 1e-13);
    q = query(wall, x0, 0.0);
    ASSERT_EQ(torus_drop_triangle(&q), 1);
    EXPECT_EQ(q.kind, drop_kind_flat);
    EXPECT_NEAR(q.height,
                k * half + testkit::torus_ring_height_over_line(k, x0, 0.5, cutter_r - corner_r,
                                                                corner_r),
                1e-13);
}

TEST(DropPrimitives, ConeRefusesDegenerateCones) {
    // Radii a millionth of the outer radius apart, or an upper height that far below the
    // lower one, at every scale.
    for (const double s : {1e-3, 1.0, 1e3}) {
        drop_query q = query(plane_z1, px, py, -1e9);
        EXPECT_EQ(cone_drop_triangle(&q, 2.0 * s, 2.0 * s * (1 + 0.5e-6), 0.0, 5.0 * s), 0) << s;
        EXPECT_EQ(cone_drop_triangle(&q, 2.0 * s, 4.0 * s, 5.0 * s, 5.0 * s - 8e-6 * s), 0) << s;
        EXPECT_EQ(q.height, -1e9);
        EXPECT_EQ(q.kind, 0);
    }
}

TEST(DropPrimitives, ConeRestsOnAVertexBetweenItsRadii) {
    // A 45-degree cone from radius 1 at h1 = 0 to radius 3 at h2 = 2, over a vertex 2 away.
    const tri3 t{{{2, 0, 5}, {2, 0.001, -50}, {2.001, 0, -50}}};
    drop_query q = query(t, 0.0, 0.0, -1e9);
    EXPECT_EQ(cone_drop_triangle(&q, 1.0, 3.0, 0.0, 2.0), 1);
    EXPECT_NEAR(q.height, 5.0 - 1.0, 1e-6);
    EXPECT_EQ(q.kind, 1);
    // A triangle inside r1 is not under the cone; the cylinder of radius r2 above the cone
    // rests on it, h2 higher, and leaves the contact alone.
    const tri3 inner{{{0.5, 0, 5}, {0.5, 0.001, 4.999}, {0.501, 0, 4.999}}};
    q = query(inner, 0.0, 0.0, -1e9);
    q.contact = {7, 7, 7};
    EXPECT_EQ(cone_drop_triangle(&q, 1.0, 3.0, 0.0, 2.0), 1);
    EXPECT_NEAR(q.height, 5.0 - 2.0, 1e-9);
    EXPECT_EQ(q.contact.x, 7.0);
}

TEST(DropPrimitives, ConeEdgeContactMatchesThePointHeights) {
    // The edge's highest cone height equals the best of dense samples along it.
    const vec3 e0{-3, 2.0, 1.0}, e1{3, 2.2, 2.5};
    const vec3 axis{0, 0, 0}, up{0, 0, 1};
    double h = 0.0;
    vec3 c{};
    ASSERT_EQ(cone_edge_contact(&axis, &up, 1.0, 0.0, 4.0, 3.0, &e0, &e1, &h, &c), 1);
    const cone_values cv{0, 0, 1.0, 4.0, 0.0, 3.0};
    double best = -1e9;
    for (int i = 0; i <= 20000; ++i) {
        const double t = i / 20000.0;
        const vec3 p{e0.x + t * (e1.x - e0.x), e0.y + t * (e1.y - e0.y), e0.z + t * (e1.z - e0.z)};
        double ph = 0.0;
        if (cone_point_height(cv, &p, &ph) == 1) best = std::fmax(best, ph);
    }
    EXPECT_NEAR(h, best, 1e-6);
}

TEST(ContactGlobals, TaperedTorusValues) {
    tool_shape s{};
    s.type = tool_type_torus;
    s.radius = 4.0;
    s.corner = 1.0;
    s.taper_angle = 10.0;
    s.tip_length = 20.0;
    s.tapered = 1;
    contact_globals_set(&s);
    const contact_globals_rec* g = contact_globals();
    EXPECT_NEAR(g->taper_r1, 3.984808, 5e-7);
    EXPECT_NEAR(g->taper_h1, -0.173648, 5e-7);
    EXPECT_NEAR(g->taper_r2, 7.541966, 5e-7);
    EXPECT_NEAR(g->taper_widening, 3.541966, 5e-7);
}

}  // namespace
}  // namespace tarnwick
