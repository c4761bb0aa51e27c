// Holder and head collision data: step counts and meshes of revolution, the set-up from the
// holder_geom sections with and without a part, the vertical and tilted position tests with
// their collision kinds, the lift search, the tilt search without tilting, the model meshes
// and the nearest-point lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "contact/wcoll.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model_sort.h"
#include "models/tool_profile.h"
#include "testkit/kvx_kit.h"
#include "testkit/holder_geoms.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using ftrilist_owner = owner<ftrilist, ftrilist_free>;

// The sample cutter with a shaft of diameter 6 and no chamfer.
holder_geom sample_geom() {
    holder_geom g = ::testkit::sample_holder_geom();
    g.shaft_diameter = 6;
    g.chamfer_length = 0;
    return g;
}

struct steps_case {
    const char* name;
    double radius, tolerance;
    std::int32_t steps;
};

TEST(RevolveMesh, StepCounts) {
    // 1 + floor(pi / acos((g - t) / g)), with t kept between 1e-4 g and 0.005 g.
    const steps_case cases[] = {
        {"radius_2_tol_0_01", 2, 0.01, 32},
        {"a_fine_tolerance_is_kept", 15, 0.05, 39},
        {"a_coarse_tolerance_follows_the_radius", 15, 1.0, 32},
        {"tolerance_at_least_the_radius", 2, 2, 32},
        {"the_same_in_metres", 0.002, 1.0, 32},
        {"the_same_a_thousand_times_larger", 2000, 1.0e3, 32},
        {"on_the_axis", 0, 0.01, 0},
        {"tolerance_0_takes_the_finest", 2, 0, 223},
        {"negative_tolerance_takes_the_finest", 2, -1, 223},
        {"nan_tolerance_takes_the_finest", 2, std::nan(""), 223},
    };
    for (const steps_case& c : cases) EXPECT_EQ(revolve_steps(c.radius, c.tolerance), c.steps) << c.name;
}

struct mesh_case {
    const char* name;
    std::vector<seg2> segments;
    std::int16_t type;
    double tolerance;
    std::int32_t triangles;
};

// Distance of a mesh point from the z axis.
double axis_distance(double x, double y) { return std::hypot(x, y); }

TEST(RevolveMesh, TrianglesPerSegment) {
    const mesh_case cases[] = {
        {"wall_radius_20", {{20, 0, 20, 10}}, 1, 0.05, 90},
        {"tool_part_uses_0_01", {{20, 0, 20, 10}}, 3, 0.05, 200},
        {"coarse_tolerance", {{20, 0, 20, 10}}, 1, 1.0, 64},
        {"flat_profile_is_empty", {{0, 5, 20, 5}}, 1, 0.05, 0},
        {"axis_segment_adds_nothing", {{0, 0, 20, 0}, {20, 0, 20, 10}, {0, 10, 0, 20}}, 1, 0.05, 180},
    };
    for (const mesh_case& c : cases) {
        tool_profile_owner p(tool_profile_new(3));
        for (const seg2& s : c.segments) ASSERT_EQ(tool_profile_add(p.get(), s, c.type), 1);
        ftrilist_owner mesh(profile_revolve_mesh(p.get(), c.tolerance));
        ASSERT_TRUE(mesh) << c.name;
        EXPECT_EQ(mesh->count, c.triangles) << c.name;
        // The wall of radius 20 is enclosed: no corner, no middle of an edge (the nearest point
        // of a side or of the diagonal to the axis) lies inside the circle; the corners stand
        // out by no more than the largest relative tolerance.
        for (int i = 0; i < mesh->count; ++i) {
            const float* f = mesh->items[i].c;
            const double x[3] = {f[0], f[3], f[6]}, y[3] = {f[1], f[4], f[7]};
            for (int k = 0; k < 3; ++k) {
                const int n = (k + 1) % 3;
                const double r = axis_distance(x[k], y[k]);
                // Edges from the centre of the disc of the axis segment cross the circle.
                if (r < 1.0 || axis_distance(x[n], y[n]) < 1.0) continue;
                EXPECT_LE(r, 20.0 * (1.0 + holder_mesh_max_rel_tol) + 1e-4) << c.name;
                EXPECT_GE(axis_distance((x[k] + x[n]) / 2, (y[k] + y[n]) / 2), 20.0) << c.name;
            }
        }
    }
    EXPECT_EQ(profile_revolve_mesh(nullptr, 0.01), nullptr);
}

// The widest corner of a mesh that encloses a ring of radius r.
void expect_encloses(double max_x, double r) {
    EXPECT_GE(max_x, r);
    EXPECT_LE(max_x, r * (1.0 + holder_mesh_max_rel_tol) + 1e-4);
}

TEST(RevolveMesh, HolderAndHeadFromTheSections) {
    const holder_geom g = sample_geom();
    ftrilist_owner holder(holder_mesh_from_geom(g, 0.05));
    ftrilist_owner head(head_mesh_from_geom(g, 0.05));
    ASSERT_TRUE(holder && head);
    EXPECT_NEAR(holder->min_z, 40, 1e-5);
    EXPECT_NEAR(holder->max_z, 60, 1e-5);
    expect_encloses(holder->max_x, 15);
    EXPECT_NEAR(head->min_z, 60, 1e-5);
    EXPECT_NEAR(head->max_z, 90, 1e-5);
    expect_encloses(head->max_x, 40);
}

// A model of the given triangles; by default a square plate of two triangles at height z,
// half-width w.
struct holder_plate_model {
    trilist* tris = nullptr;
    std::vector<vec3> item_max, item_min;
    tool_shape tool{};
    model m{};

    holder_plate_model(double w, double z)
        : holder_plate_model({{{{-w, -w, z}, {w, -w, z}, {w, w, z}}}, {{{-w, -w, z}, {w, w, z}, {-w, w, z}}}}) {}

    explicit holder_plate_model(const std::vector<tri3>& triangles) {
        (void)model_init(&m, model_kind_triangles);
        const auto n = static_cast<std::int32_t>(triangles.size());
        tris = trilist_new(n);
        for (const tri3& x : triangles) (void)trilist_append(tris, x);
        item_min.resize(triangles.size());
        item_max.resize(triangles.size());
        tri_item_boxes(triangles.data(), n, item_min.data(), item_max.data());
        m.box_min = item_min.front();
        m.box_max = item_max.front();
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            const vec3 &lo = item_min[i], &hi = item_max[i];
            m.box_min = vec3{std::min(m.box_min.x, lo.x), std::min(m.box_min.y, lo.y), std::min(m.box_min.z, lo.z)};
            m.box_max = vec3{std::max(m.box_max.x, hi.x), std::max(m.box_max.y, hi.y), std::max(m.box_max.z, hi.z)};
        }
        m.tris = tris;
        m.item_max = item_max.data();
        m.item_min = item_min.data();
        tool.type = tool_type_ball;
        tool.radius = 3;
        tool.corner = 3;
        m.tool = &tool;
    }
    ~holder_plate_model() { (void)trilist_free(tris); }
    holder_plate_model(const holder_plate_model&) = delete;
    holder_plate_model& operator=(const holder_plate_model&) = delete;
};

class HolderData : public ::testing::Test {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override { holder_check_free(); }
};

TEST_F(HolderData, SectionsOnlyGiveNoPartTreeAndEveryPositionIsFree) {
    holder_plate_model plate(100, 0);
    const holder_geom g = sample_geom();
    EXPECT_EQ(holder_check_setup_files(&plate.m, g, 0.0, nullptr, "", nullptr, "", 0.5, 0.5), 1);
    EXPECT_EQ(holder_part_tree(), nullptr);
    ASSERT_NE(holder_mesh(), nullptr);
    ASSERT_NE(head_mesh(), nullptr);
    EXPECT_EQ(holder_trees_ready(), 1);
    // The holder is widened by the clearance plus 1.2 tolerances (0.25 each).
    expect_encloses(holder_mesh()->max_x, 15 + 0.5 + 0.3);
    for (const vec3& p : {vec3{0, 0, 0}, vec3{0, 0, -45}, vec3{0, 0, -80}, vec3{50, 50, -200}}) {
        EXPECT_EQ(holder_collides(p), 1);
        EXPECT_EQ(holder_collision_kind(), holder_kind_none);
    }
}

const char* holder_plate_stl =
    "solid plate\n"
    "facet normal 0 0 1\nouter loop\nvertex -100 -100 0\nvertex 100 -100 0\nvertex 100 100 0\n"
    "endloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex -100 -100 0\nvertex 100 100 0\nvertex -100 100 0\n"
    "endloop\nendfacet\n"
    "endsolid plate\n";

TEST_F(HolderData, FacetFilesStandInForThePart) {
    testkit::scratch_dir dir;
    testkit::write_file("holder_side.stl", holder_plate_stl);
    holder_plate_model plate(1, -500);
    const holder_geom g = sample_geom();
    ASSERT_EQ(holder_check_setup_files(&plate.m, g, 0.0, "holder_side.stl", "missing_head.stl", nullptr, nullptr,
                                       0.5, 0.5),
              1);
    EXPECT_EQ(holder_part_tree(), nullptr);
    // The holder meets the holder file; nothing is tested against the missing head file.
    EXPECT_EQ(holder_collides(vec3{0, 0, -45}), holder_hit_part);
    EXPECT_EQ(holder_collision_kind(), holder_kind_holder);
    EXPECT_EQ(holder_collides(vec3{0, 0, -75}), 1) << "the head has no file to meet";
    EXPECT_EQ(holder_test_axis(vec3{0, 0, -45}, vec3{0, 0, 1}, nullptr), holder_hit_holder_file);
    double lift = 0;
    ASSERT_EQ(holder_lift_trees(vec3{0, 0, -45}, &lift), 1);
    EXPECT_NEAR(lift, 45 - 40 + 0.8, 0.02) << "the holder bottom widened by clearance and tolerance";
}

TEST_F(HolderData, AHeadFileThatCannotBeReadFreesEverything) {
    testkit::scratch_dir dir;
    testkit::write_file("holder_side.stl", holder_plate_stl);
    testkit::write_file("head_side.stl", "solid broken\nfacet normal 0 0 1\nouter loop\nvertex 1 2\n");
    holder_plate_model plate(1, -500);
    EXPECT_EQ(holder_check_setup_files(&plate.m, sample_geom(), 0.0, "holder_side.stl", "head_side.stl", nullptr,
                                       nullptr, 0.5, 0.5),
              -1);
    EXPECT_EQ(holder_mesh(), nullptr);
    EXPECT_EQ(holder_collides(vec3{0, 0, -45}), 1);
}

TEST_F(HolderData, ProfileFilesShankAndRecordedAngle) {
    testkit::scratch_dir dir;
    testkit::write_file("tool.kvx", testkit::kvx_file("vCs_o(0,0,0)\n"
                                                      "oContour[Holder]( ) {\n"
                                                      " oL( x[0/10] y[0/0] z[0/0] )\n"
                                                      " oL( x[10/10] y[0/30] z[0/0] )\n"
                                                      "}\n"
                                                      "oContour[Head]( ) {\n"
                                                      " oL( x[0/50] y[0/0] z[0/0] )\n"
                                                      " oL( x[50/50] y[0/10] z[0/0] )\n"
                                                      "}\n"));
    holder_plate_model plate(100, 0);
    holder_geom g = sample_geom();
    g.shaft_diameter = 8;  // wider than the cutter: the shank goes in front of the holder
    ASSERT_EQ(holder_check_setup_files(&plate.m, g, 0.0, nullptr, nullptr, "tool.kvx", "tool.kvx", 0.5, 0.5), 1);
    ASSERT_NE(holder_mesh(), nullptr);
    ASSERT_NE(head_mesh(), nullptr);
    // Holder from z1 = 40 up to 70, with the shank from the reach length 20 below it.
    EXPECT_NEAR(holder_mesh()->min_z, 20 - 0.8, 0.05);
    EXPECT_NEAR(holder_mesh()->max_z, 70 + 0.8, 0.05);
    // The head starts at the holder's top before its offset.
    EXPECT_NEAR(head_mesh()->min_z, 70 - 0.8, 0.05);
    expect_encloses(head_mesh()->max_x, 50.8);
    EXPECT_GT(holder_recorded_angle(), 0.2);
}

struct holder_position_case {
    const char* name;
    vec3 position;
    int result;
    int kind;
};

TEST_F(HolderData, VerticalTestsAgainstThePart) {
    holder_plate_model plate(100, 0);
    ASSERT_EQ(holder_check_setup(&plate.m, sample_geom(), 0.05, 0.0), 1);
    ASSERT_NE(holder_part_tree(), nullptr);
    const holder_position_case cases[] = {
        {"tool_on_the_plate", {0, 0, 0}, 1, holder_kind_none},
        {"holder_into_the_plate", {0, 0, -45}, holder_hit_part, holder_kind_holder},
        {"holder_bottom_touches", {0, 0, -40}, holder_hit_part, holder_kind_holder},
        {"head_into_the_plate", {0, 0, -75}, holder_hit_part, holder_kind_head},
        {"beside_the_plate", {200, 0, -45}, 1, holder_kind_none},
    };
    for (const holder_position_case& c : cases) {
        EXPECT_EQ(holder_collides(c.position), c.result) << c.name;
        EXPECT_EQ(holder_collision_kind(), c.kind) << c.name;
    }
}

// A fin standing out from the tool's axis: its inner edge at distance d in the direction of the
// angle, 3 wide, over the heights z0 to z1.
std::vector<tri3> radial_fin(double angle, double d, double z0, double z1) {
    const double c = std::cos(angle), s = std::sin(angle), e = d + 3;
    const vec3 a{d * c, d * s, z0}, b{e * c, e * s, z0}, t{e * c, e * s, z1}, u{d * c, d * s, z1};
    return {{{a, b, t}}, {{a, t, u}}};
}

struct ring_case {
    const char* name;
    double radius, z0, z1;
    int kind;
};

// The sample holder is a ring of radius 15 from z 50 to 60, its head one of radius 40 from 70 to
// 90. A fin reaching 0.2 % of the radius into a ring meets it in every direction, also where it
// faces the middle of a side of the ring's polygon, and with the coarse tolerance of 1 that the
// Z-level set-up passes; a fin 1 % outside the ring is free in every direction.
TEST_F(HolderData, AFinJustInsideTheHolderOrHeadMeetsItInEveryDirection) {
    const ring_case rings[] = {{"holder", 15, 52, 58, holder_kind_holder}, {"head", 40, 75, 85, holder_kind_head}};
    constexpr int directions = 64;
    for (const double tolerance : {1.0, 0.05}) {
        for (const ring_case& r : rings) {
            for (const double reach : {0.998, 1.01}) {
                const bool inside = reach < 1.0;
                int wrong = 0;
                std::string first;
                for (int i = 0; i < directions; ++i) {
                    const double angle = 2 * std::numbers::pi * (i + 0.5) / directions;
                    holder_plate_model fin(radial_fin(angle, reach * r.radius, r.z0, r.z1));
                    ASSERT_EQ(holder_check_setup(&fin.m, sample_geom(), tolerance, 0.0), 1);
                    const int got = holder_collides(vec3{0, 0, 0});
                    const bool right = inside ? got == holder_hit_part && holder_collision_kind() == r.kind : got == 1;
                    if (!right && wrong++ == 0) first = std::to_string(angle);
                }
                EXPECT_EQ(wrong, 0) << r.name << " tolerance " << tolerance << " fin at " << reach
                                    << " radii: wrong in " << wrong << " of " << directions
                                    << " directions, first at angle " << first;
            }
        }
    }
}

TEST_F(HolderData, LiftFindsTheFreeHeight) {
    holder_plate_model plate(100, 0);
    ASSERT_EQ(holder_check_setup(&plate.m, sample_geom(), 0.05, 0.0), 1);
    double lift = 0;
    ASSERT_EQ(holder_lift_trees(vec3{0, 0, -45}, &lift), 1);
    EXPECT_GT(lift, 5.0);
    EXPECT_LE(lift, 5.0 + holder_lift_tol + 1e-9);
    EXPECT_EQ(holder_collides(vec3{0, 0, -45 + lift}), 1);
    double unchanged = 2.5;
    EXPECT_EQ(holder_lift_trees(vec3{0, 0, 0}, &unchanged), 1);
    EXPECT_EQ(unchanged, 2.5);
}

TEST_F(HolderData, TiltedTestsAndTheReturnToVertical) {
    holder_plate_model plate(100, 0);
    ASSERT_EQ(holder_check_setup(&plate.m, sample_geom(), 0.05, 0.0), 1);
    std::int32_t index = -1;
    EXPECT_EQ(holder_test_tilted(vec3{0, 0, 5}, vec3{0, 0, 1}, &index), 1);
    // Lying on its side the head reaches 40 below the axis; it is tested first.
    EXPECT_EQ(holder_test_tilted(vec3{0, 0, 5}, vec3{1, 0, 0}, &index), holder_hit_part);
    EXPECT_EQ(holder_collision_kind(), holder_kind_head);
    EXPECT_TRUE(index == 0 || index == 1);
    EXPECT_EQ(holder_test_axis(vec3{0, 0, 45}, vec3{0, 1, 0}, nullptr), 1);
    // The next vertical test puts the trees back upright.
    EXPECT_EQ(holder_collides(vec3{0, 0, 5}), 1);
    EXPECT_EQ(holder_collides(vec3{0, 0, -45}), holder_hit_part);
}

TEST_F(HolderData, AvoidWithoutTiltStoresTheCollisionPoint) {
    holder_plate_model plate(100, 0);
    ASSERT_EQ(holder_check_setup(&plate.m, sample_geom(), 0.05, 0.0), 1);
    vec3 axis{0, 0, 1};
    EXPECT_EQ(holder_avoid(vec3{0, 0, 10}, &axis, 0, 0), 0);
    vec3 stored{};
    EXPECT_EQ(holder_ref_get(&stored), 0);
    EXPECT_EQ(holder_avoid(vec3{0, 0, -45}, &axis, 0, 0), -2);
    EXPECT_EQ(holder_ref_get(&stored), 1);
    EXPECT_EQ(std::fabs(stored.x), 100);
    // A vertical axis has no lean to tilt along.
    EXPECT_EQ(holder_avoid(vec3{0, 0, -45}, &axis, 1, 0), -2);
}

TEST_F(HolderData, AvoidTiltsBackTowardsTheVertical) {
    // A wall at x = 45 beside a tool leaning towards it by 0.6 rad: the upright head (radius 40)
    // clears it, a lean of about 0.055 does not.
    holder_plate_model wall({{{{45, -100, -100}, {45, 100, -100}, {45, 100, 200}}},
                             {{{45, -100, -100}, {45, 100, 200}, {45, -100, 200}}}});
    ASSERT_EQ(holder_check_setup(&wall.m, sample_geom(), 0.05, 0.0), 1);
    const double a = 0.6;
    vec3 axis{std::sin(a), 0, std::cos(a)};
    ASSERT_EQ(holder_test_axis(vec3{0, 0, 0}, axis, nullptr), holder_hit_part);
    EXPECT_EQ(holder_avoid(vec3{0, 0, 0}, &axis, 1, 0), 1);
    const double b = std::acos(axis.z);
    EXPECT_NEAR(b, 0.055, 0.006);
    EXPECT_GT(axis.x, 0);
    EXPECT_EQ(holder_test_axis(vec3{0, 0, 0}, axis, nullptr), 1);
    // The bisection ends within 0.001 of the colliding lean.
    const vec3 beyond{std::sin(b + 2 * holder_tilt_tol), 0, std::cos(b + 2 * holder_tilt_tol)};
    EXPECT_EQ(holder_test_axis(vec3{0, 0, 0}, beyond, nullptr), holder_hit_part);
}

TEST(ModelMesh, FacetsGiveTwoTrianglesAndPartsFollow) {
    std::vector<facet_rec> facets(2);
    facets[0].corner[0] = vec3{0, 0, 0};
    facets[0].corner[1] = vec3{1, 0, 0};
    facets[0].corner[2] = vec3{1, 1, 0};
    facets[0].corner[3] = vec3{0, 1, 0};
    facets[1] = facets[0];
    for (auto& c : facets[1].corner) c.z = 5;
    model m{};
    (void)model_init(&m, model_kind_facets);
    m.facets = facets.data();
    m.facet_count = 2;
    ftrilist_owner list(ftrilist_from_model(&m));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count, 4);
    EXPECT_EQ(list->items[1].c[3], 1.0f);  // (c0, c2, c3): second corner is c2
    EXPECT_EQ(list->items[1].c[6], 0.0f);
    EXPECT_EQ(list->max_z, 5.0f);
    EXPECT_EQ(ftrilist_from_model_file("missing.tri", 3), nullptr);
}

TEST(NearestPoint, PointToTriangle) {
    const tri3 t{{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};
    vec3 q{};
    EXPECT_DOUBLE_EQ(tri3_nearest_point(t, vec3{1, 1, 3}, &q), 3);
    EXPECT_DOUBLE_EQ(q.x, 1);
    EXPECT_DOUBLE_EQ(tri3_nearest_point(t, vec3{-3, 0, 4}, &q), 5);
    EXPECT_DOUBLE_EQ(q.x, 0);
    const tri3 flat{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    EXPECT_DOUBLE_EQ(tri3_nearest_point(flat, vec3{1, 2, 0}, &q), 2);
}

TEST(NearestPoint, FirstCandidateWithinTheDistanceWins) {
    holder_plate_model plate(10, 0);
    // A second, nearer plate after the first in candidate order.
    const tri3 near_tri{{{-10, -10, 0.5}, {10, -10, 0.5}, {10, 10, 0.5}}};
    (void)trilist_append(plate.tris, near_tri);
    plate.item_min.push_back(vec3{-10, -10, 0.5});
    plate.item_max.push_back(vec3{10, 10, 0.5});
    plate.m.tris = plate.tris;
    plate.m.item_max = plate.item_max.data();
    plate.m.item_min = plate.item_min.data();
    vec3 out{};
    EXPECT_EQ(model_nearest_point(&plate.m, vec3{2, 1, 1}, 2, &out), 0);
    EXPECT_DOUBLE_EQ(out.z, 0) << "the first triangle in candidate order, not the nearest";
    EXPECT_EQ(model_nearest_point(&plate.m, vec3{2, 1, 5}, 2, &out), 1);
    EXPECT_EQ(model_nearest_point(&plate.m, vec3{40, 1, 1}, 2, &out), 1);
}

}  // namespace
}  // namespace tarnwick
