// Directional contact of ball, flat and torus cutters with triangle lists, checked against
// the drop of engine b: straight down the lift must be the drop height minus P.z, and for an
// oblique direction the same holds after turning the whole scene so that the direction
// points down. Then the degenerate attitudes, the reach limit, the stop rule, the far-limit
// switch and the cone primitive.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "contact/dir_contact.h"
#include "contact/tool_contact.h"
#include "geom/model.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

using testkit::make_tool;
using testkit::mesh_model;

// An orthonormal frame whose third axis is -d: coordinates in it turn d into (0, 0, -1).
struct down_frame {
    vec3 e1, e2, e3;
    explicit down_frame(const vec3& d) {
        e3 = {-d.x, -d.y, -d.z};
        const vec3 h = std::fabs(e3.x) < 0.9 ? vec3{1, 0, 0} : vec3{0, 1, 0};
        // e1 = unit(h - (h.e3) e3), e2 = e3 x e1.
        const double k = h.x * e3.x + h.y * e3.y + h.z * e3.z;
        vec3 a{h.x - k * e3.x, h.y - k * e3.y, h.z - k * e3.z};
        const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        e1 = {a.x / l, a.y / l, a.z / l};
        e2 = {e3.y * e1.z - e3.z * e1.y, e3.z * e1.x - e3.x * e1.z, e3.x * e1.y - e3.y * e1.x};
    }
    vec3 to(const vec3& v) const {
        return {v.x * e1.x + v.y * e1.y + v.z * e1.z, v.x * e2.x + v.y * e2.y + v.z * e2.z,
                v.x * e3.x + v.y * e3.y + v.z * e3.z};
    }
};

// Engine b's drop height (the reference point) at (x, y) over every triangle; false on a miss.
bool dir_drop_height(mesh_model& mm, double x, double y, double* h) {
    contact_set_model_b(mm.m.tris, mm.m.item_min, mm.m.item_max, nullptr, -1e30, 1e30, 0);
    contact_b_taper_set(0);
    vec3 pos{x, y, mm.m.box_min.z - 1.0 - mm.tool.radius};
    vec3 contact{};
    std::int32_t flag = 0;
    const int r = contact_point_b(&pos, mm.tool.radius + mm.m.box_max.z, &mm.tool, nullptr, 0,
                                  &contact, &flag);
    if (r <= 0) return false;
    *h = pos.z;
    return true;
}

struct consistency_case {
    const char* name;
    std::vector<tri3> (*mesh)();
    std::int16_t type;
    double radius, corner;
};

std::vector<tri3> dir_plane_mesh() { return testkit::inclined_plane(0.5); }
std::vector<tri3> dir_groove_mesh() { return testkit::v_groove(0.8); }
std::vector<tri3> dir_pyramid_mesh() { return testkit::pyramid(6.0); }
std::vector<tri3> dir_terrain_mesh() { return testkit::terrain(7); }

class DropConsistency : public testing::TestWithParam<consistency_case> {};

// Straight down, the lift over P equals the drop height minus P.z (s = height - S.z).
TEST_P(DropConsistency, StraightDownLiftIsDropHeightMinusPz) {
    const consistency_case& c = GetParam();
    mesh_model mm(c.mesh(), make_tool(c.type, c.radius, c.corner));
    ASSERT_TRUE(mm.ok);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-9.0, 9.0);
    const vec3 down{0, 0, -1};
    int hits = 0;
    for (int k = 0; k < 200; ++k) {
        const double x = u(rng), y = u(rng);
        const vec3 p{x, y, -20.0};
        double lift = -1.0;
        vec3 contact{};
        const int r = tool_contact_max(&mm.m, nullptr, 0, &p, &down, 100.0, &lift, &contact);
        double h = 0.0;
        const bool hit = dir_drop_height(mm, x, y, &h);
        ASSERT_EQ(r == 1, hit) << c.name << " at " << x << " " << y;
        if (!hit) continue;
        ++hits;
        EXPECT_NEAR(lift, h - p.z, 1e-9) << c.name << " at " << x << " " << y;
    }
    EXPECT_GT(hits, 150);
}

// An oblique direction gives the lift of the drop in the frame where it points down.
TEST_P(DropConsistency, ObliqueDirectionMatchesTurnedDrop) {
    const consistency_case& c = GetParam();
    const std::vector<tri3> tris = c.mesh();
    mesh_model mm(tris, make_tool(c.type, c.radius, c.corner));
    ASSERT_TRUE(mm.ok);
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(-6.0, 6.0), tilt(-0.6, 0.6);
    int hits = 0;
    for (int k = 0; k < 60; ++k) {
        vec3 d{tilt(rng), tilt(rng), -1.0};
        const double l = std::sqrt(d.x * d.x + d.y * d.y + 1.0);
        d = {d.x / l, d.y / l, d.z / l};
        const vec3 centre{u(rng), u(rng), 0.0};
        const vec3 p{centre.x + 40 * d.x, centre.y + 40 * d.y, centre.z + 40 * d.z};
        double lift = -1.0;
        vec3 contact{};
        const int r = tool_contact_max(&mm.m, nullptr, 0, &p, &d, 80.0, &lift, &contact);
        const down_frame f(d);
        std::vector<tri3> turned;
        for (const tri3& t : tris) turned.push_back(tri3{{f.to(t.v[0]), f.to(t.v[1]), f.to(t.v[2])}});
        mesh_model tm(turned, mm.tool);
        ASSERT_TRUE(tm.ok);
        const vec3 pt = f.to(p);
        double h = 0.0;
        const bool hit = dir_drop_height(tm, pt.x, pt.y, &h);
        ASSERT_EQ(r == 1, hit) << c.name << " case " << k;
        if (!hit) continue;
        ++hits;
        // The torus edge search stops at a slope interval of 0.001 in either frame.
        const double tol = c.type == tool_type_torus ? 1e-6 : 1e-9;
        EXPECT_NEAR(lift, h - pt.z, tol) << c.name << " case " << k;
    }
    EXPECT_GT(hits, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, DropConsistency,
    testing::Values(consistency_case{"PlaneBall", dir_plane_mesh, tool_type_ball, 1.5, 0},
                    consistency_case{"PlaneFlat", dir_plane_mesh, tool_type_flat, 1.5, 0},
                    consistency_case{"PlaneTorus", dir_plane_mesh, tool_type_torus, 2.0, 0.5},
                    consistency_case{"GrooveBall", dir_groove_mesh, tool_type_ball, 2.0, 0},
                    consistency_case{"GrooveFlat", dir_groove_mesh, tool_type_flat, 2.0, 0},
                    consistency_case{"GrooveTorus", dir_groove_mesh, tool_type_torus, 2.5, 1.0},
                    consistency_case{"PyramidBall", dir_pyramid_mesh, tool_type_ball, 1.0, 0},
                    consistency_case{"PyramidFlat", dir_pyramid_mesh, tool_type_flat, 1.0, 0},
                    consistency_case{"PyramidTorus", dir_pyramid_mesh, tool_type_torus, 1.5, 0.4},
                    consistency_case{"TerrainBall", dir_terrain_mesh, tool_type_ball, 1.2, 0},
                    consistency_case{"TerrainFlat", dir_terrain_mesh, tool_type_flat, 1.2, 0},
                    consistency_case{"TerrainTorus", dir_terrain_mesh, tool_type_torus, 2.0, 0.5}),
    [](const testing::TestParamInfo<consistency_case>& i) { return std::string(i.param.name); });

// One triangle as a model; the scan straight down from P with reach 50.
struct one_triangle {
    mesh_model mm;
    one_triangle(const tri3& t, const tool_shape& tool) : mm({t}, tool) {}
    int lift_at(const vec3& p, double* lift, vec3* contact, double reach = 50.0) {
        const vec3 down{0, 0, -1};
        return tool_contact_max(&mm.m, nullptr, 0, &p, &down, reach, lift, contact);
    }
};

TEST(DirContact, VerticalTriangleIsTouchedByItsEdgesOnly) {
    // The plane x = 0 contains the direction: no face contact, the ball lands on the top edge.
    const tri3 wall{{{0, -5, 0}, {0, 5, 0}, {0, 0, 4}}};
    for (const std::int16_t type : {tool_type_ball, tool_type_flat, tool_type_torus}) {
        one_triangle t(wall, make_tool(type, 1.0, 0.25));
        double lift = 0;
        vec3 c{};
        ASSERT_EQ(t.lift_at({0.5, 0, -10}, &lift, &c), 1) << type;
        EXPECT_NEAR(c.x, 0.0, 1e-12) << type;  // on the triangle's plane, an edge or vertex
        double h = 0;
        ASSERT_TRUE(dir_drop_height(t.mm, 0.5, 0, &h));
        EXPECT_NEAR(lift, h + 10.0, 1e-9) << type;
    }
}

TEST(DirContact, EdgeParallelToTheDirectionGivesNoEdgeContactButItsVerticesDo) {
    // A vertical edge from (0,0,0) to (0,0,3) beside the ball: the top vertex carries it.
    const tri3 t{{{0, 0, 0}, {0, 0, 3}, {-4, 0, 0}}};
    one_triangle o(t, make_tool(tool_type_ball, 1.0, 0));
    double lift = 0;
    vec3 c{};
    ASSERT_EQ(o.lift_at({0.6, 0, -10}, &lift, &c), 1);
    EXPECT_NEAR(c.z, 3.0, 1e-12);
    EXPECT_NEAR(lift, 3.0 + std::sqrt(1.0 - 0.36) + 10.0, 1e-9);
}

TEST(DirContact, ReachLimitRejectsContactsWithinToleranceOfTheRadius) {
    // A single raised vertex at horizontal distance dist from the ball's axis; the band in
    // which a vertex only grazes is the same fraction of the radius at every scale.
    struct row {
        double dist;  // in radii
        bool touches;
    };
    for (const double r : {1.0, 1e-3, 1e3}) {
        for (const row& w : {row{1.0, false}, row{1.0 - 0.5e-9, false}, row{1.0 - 2e-9, true}}) {
            const double d = w.dist * r;
            const tri3 t{{{d, 0, 5 * r}, {d + 3 * r, -r, 0}, {d + 3 * r, r, 0}}};
            one_triangle o(t, make_tool(tool_type_ball, r, 0));
            double lift = 0;
            vec3 c{};
            const int res = o.lift_at({0, 0, -10 * r}, &lift, &c, 50.0 * r);
            EXPECT_EQ(res == 1 && std::fabs(c.z - 5.0 * r) < 1e-9 * r, w.touches)
                << "radius " << r << " at " << w.dist;
        }
    }
}

TEST(DirContact, LiftBelowToleranceDoesNotCountAndReportsZero) {
    // The flat cutter standing on the plane z = 0, 1e-6 and 2e-5 of its radius below it: a
    // lift counts from 1e-5 of the radius, in a model and cutter of any unit.
    for (const double s : {1e-3, 1.0, 1e3}) {
        std::vector<tri3> plane = testkit::inclined_plane(0.0);
        for (tri3& t : plane)
            for (vec3& v : t.v) v = {v.x * s, v.y * s, v.z * s};
        mesh_model mm(plane, make_tool(tool_type_flat, s, 0));
        const vec3 down{0, 0, -1};
        for (const double z : {0.0, -1e-6, -2e-5}) {
            double lift = 7;
            vec3 c{};
            const vec3 p{s, s, z * s};
            const int r = tool_contact_max(&mm.m, nullptr, 0, &p, &down, 10.0 * s, &lift, &c);
            EXPECT_EQ(r, z < -1e-5 ? 1 : 0) << s << " " << z;
            EXPECT_NEAR(lift, z < -1e-5 ? -z * s : 0.0, 1e-12 * s) << s << " " << z;
        }
    }
}

TEST(DirContact, FlatFaceSquareToTheDirectionSitsAtTheFirstCorner) {
    // Tilted by 1e-6 rad: square to the axis within the attitude limit, corners not level.
    const tri3 t{{{0, 0, 0}, {10, 0, 1e-5}, {0, 10, 0}}};
    one_triangle o(t, make_tool(tool_type_flat, 0.5, 0));
    double lift = 0;
    vec3 c{};
    ASSERT_EQ(o.lift_at({2, 2, -10}, &lift, &c), 1);
    EXPECT_EQ(lift, 10.0);
    EXPECT_EQ(c.z, 0.0);
}

TEST(DirContact, OtherToolTypesAndModelsWithoutTrianglesGiveNothing) {
    const tri3 t{{{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}}};
    one_triangle o(t, make_tool(tool_type_shaft, 1.0, 0));
    double lift = 3;
    vec3 c{};
    EXPECT_EQ(o.lift_at({0, 0, -10}, &lift, &c), 0);
    EXPECT_EQ(lift, 0.0);
    model empty{};
    (void)model_init(&empty, model_kind_triangles);
    tool_shape ball = make_tool(tool_type_ball, 1, 0);
    empty.tool = &ball;
    const vec3 p{0, 0, 0}, down{0, 0, -1};
    EXPECT_EQ(tool_contact_max(&empty, nullptr, 0, &p, &down, 5.0, &lift, &c), 0);
    EXPECT_EQ(tool_contact_first(&empty, nullptr, 0, &p, &down, 5.0, &c), 0);
}

TEST(DirContact, StopRuleEndsDownwardScansAtTheFirstTriangleBelowTheTool) {
    // Candidates in the wrong order: a low triangle first, then one under the tool.
    const tri3 high{{{-5, -5, 2}, {5, -5, 2}, {0, 5, 2}}};
    const tri3 low{{{-5, -5, -0.5}, {5, -5, -0.5}, {0, 5, -0.5}}};
    struct row {
        std::int16_t type;
        int expected;  // ball: limit P.z - r; flat straight down: P.z
    };
    for (const row& w : {row{tool_type_ball, 1}, row{tool_type_flat, 0}}) {
        mesh_model mm({high, low}, make_tool(w.type, 1.0, 0));
        // After sorting: index 0 high, index 1 low.
        const std::int32_t order[2] = {1, 0};
        const vec3 p{0, 0, 0}, down{0, 0, -1};
        double lift = 0;
        vec3 c{};
        EXPECT_EQ(tool_contact_max(&mm.m, order, 2, &p, &down, 10.0, &lift, &c), w.expected) << w.type;
        EXPECT_EQ(tool_contact_first(&mm.m, order, 2, &p, &down, 10.0, &c), 1) << w.type;
    }
}

TEST(DirContact, FarLimitUsesThePreviousDistanceButStillCounts) {
    const tri3 near_t{{{-5, -5, 0.5}, {5, -5, 0.5}, {0, 5, 0.5}}};
    const tri3 far_t{{{-5, -5, 3}, {5, -5, 3}, {0, 5, 3}}};
    mesh_model mm({near_t, far_t}, make_tool(tool_type_flat, 1.0, 0));
    const vec3 p{0, 0, 0}, down{0, 0, -1};
    const std::int32_t near_then_far[2] = {1, 0};
    const std::int32_t far_only[1] = {0};
    double lift = 0;
    vec3 c{};
    ASSERT_EQ(tool_contact_max(&mm.m, near_then_far, 2, &p, &down, 1.0, &lift, &c), 1);
    EXPECT_NEAR(lift, 3.0, 1e-12);
    contact_dir_far_limit_set(1);
    EXPECT_EQ(tool_contact_max(&mm.m, near_then_far, 2, &p, &down, 1.0, &lift, &c), 1);
    EXPECT_NEAR(lift, 0.5, 1e-12);
    EXPECT_EQ(tool_contact_max(&mm.m, far_only, 1, &p, &down, 1.0, &lift, &c), 1);
    EXPECT_EQ(lift, 0.0);
    contact_dir_far_limit_set(0);
}

TEST(DirContact, PartsAreScannedWithTheirOwnTool) {
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    mesh_model part_src({tri3{{{-5, -5, 2}, {5, -5, 2}, {0, 5, 2}}}}, make_tool(tool_type_flat, 2.0, 0));
    model_part part{};
    part.kind = model_kind_triangles;
    part.tris = part_src.m.tris;
    part.item_min = part_src.m.item_min;
    part.item_max = part_src.m.item_max;
    part.tool = part_src.tool;
    mm.m.parts = &part;
    const vec3 p{0, 0, -3}, down{0, 0, -1};
    double lift = 0;
    vec3 c{};
    ASSERT_EQ(tool_contact_max_parts(&mm.m, nullptr, 0, &p, &down, 20.0, &lift, &c), 1);
    EXPECT_NEAR(lift, 5.0, 1e-12);  // the flat part tool's bottom on z = 2
    mm.m.parts = nullptr;
}

TEST(ConeDir, PointOnTheAxisAndEqualRadii) {
    const vec3 s{0, 0, 10}, down{0, 0, -1};
    contact_dir_direction_set(&down);
    cone_dir_values_set(&s, 1.0, 3.0, 0.5, 2.5);
    double out = 0;
    const vec3 on_axis{0, 0, 4};
    ASSERT_EQ(cone_dir_point(&on_axis, &out), 1);
    EXPECT_DOUBLE_EQ(out, -6.0 - 0.5);
    const vec3 mid{2, 0, 4};  // halfway up the cone
    ASSERT_EQ(cone_dir_point(&mid, &out), 1);
    EXPECT_DOUBLE_EQ(out, -6.0 - 1.5);
    const vec3 beyond{3.5, 0, 4};
    EXPECT_EQ(cone_dir_point(&beyond, &out), 0);
    // Equal radii: only the cylinders; with both switched off nothing.
    drop_query q{};
    q.tri = tri3{{{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}}};
    q.pos = s;
    q.height = -100.0;
    cone_dir_cylinders_set(0, 0);
    EXPECT_EQ(cone_dir_triangle(&q, 2.0, 2.0, 0.0, 1.0), 0);
    cone_dir_cylinders_set(1, 1);
    EXPECT_EQ(cone_dir_triangle(&q, 2.0, 2.0, 0.0, 1.0), 1);
    EXPECT_DOUBLE_EQ(q.height, -10.0);  // the lower cylinder's bottom on z = 0
    EXPECT_EQ(q.kind, 0);
}

}  // namespace
}  // namespace tarnwick
