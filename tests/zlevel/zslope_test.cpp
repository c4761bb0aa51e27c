// Slope mode: the angle under the tool for each tool type against angles worked out by hand,
// the classification of level paths (crossings, closed contours, short flat runs, the
// near-limit retest), the trimming of runs and the ramps along the level above.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cycle/base/zfin_settings.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "models/boundary.h"
#include "models/model_grid.h"
#include "zlevel/rough/zslope.h"

namespace tarnwick {
namespace {

constexpr double one_degree = 0.017453292519943295;

// A path through the points with length parameters, the given point types and angles (degrees)
// in the z of the second vectors.
plist_owner slope_path(const std::vector<vec3>& pts, const std::vector<int>& types,
                      const std::vector<double>& angles = {}) {
    plist_owner l{plist_new(static_cast<std::int32_t>(pts.size()) + 4, 1)};
    double t = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) t += vec3_dist(&pts[i - 1], &pts[i]);
        const vec3 v{0, 0, i < angles.size() ? angles[i] * one_degree : 0.0};
        (void)plist_append(l.get(), t, &pts[i], 0, &v, 1);
        l->kinds[i] = static_cast<std::uint16_t>(types.at(i) << 8);
    }
    return l;
}

std::vector<int> types_of(const point_list* l) {
    std::vector<int> out;
    for (int i = 0; i < l->count; ++i) out.push_back(static_cast<int>(plist_type(l, i)));
    return out;
}

std::vector<vec3> line_x(double x0, double x1, double step, double y, double z) {
    std::vector<vec3> out;
    for (double x = x0; x <= x1 + 1e-9; x += step) out.push_back(vec3{x, y, z});
    return out;
}

// The Z-level settings restored after each test.
class SlopeSettings : public testing::Test {
protected:
    void SetUp() override { saved_ = *zfin_settings_get(); }
    void TearDown() override { *zfin_settings_get() = saved_; }
    zfin_settings saved_{};
};

TEST(ZSlope, ContactAngleByToolType) {
    const double s = std::sqrt(0.5);
    struct c {
        const char* name;
        std::int16_t type;
        double radius, corner;
        vec3 contact;
        double degrees;
    } cases[] = {
        // ball radius 2, tool point at its centre height for simplicity: contact on the sphere
        {"ball under the centre is flat", 1, 2.0, 2.0, {0, 0, -2}, 0.0},
        {"ball at 45 degrees", 1, 2.0, 2.0, {2 * s, 0, -2 * s}, 45.0},
        {"ball on the side is vertical", 1, 2.0, 2.0, {0, 2, 0}, 90.0},
        {"flat: b is the radius", 2, 2.0, 0.0, {2, 0, -1}, 60.0},
        {"torus without corner counts as flat", 3, 2.0, 0.0, {2, 0, -1}, 60.0},
        // torus r 3, corner 1: arc centre at x 2 (point height), contact at 45 degrees on the arc
        {"torus contact on the corner arc", 3, 3.0, 1.0, {2 + s, 0, -s}, 45.0},
        {"torus contact under the axis", 3, 3.0, 1.0, {0, 0, -1}, 0.0},
    };
    for (const auto& t : cases) {
        tool_shape tool{};
        tool.type = t.type;
        tool.radius = t.radius;
        tool.corner = t.corner;
        const double a = slope_contact_angle(t.contact, vec3{0, 0, 0}, tool);
        EXPECT_NEAR(a * 180.0 / std::numbers::pi, t.degrees, 1e-9) << t.name;
    }
}

TEST(ZSlope, MarkByAngleLimitIsFlatAndHeldBackSpreads) {
    // angles in degrees; an angle equal to the limit is flat; a steep point beside a held-back
    // one (type 10) is held back too
    const double deg[] = {30.0, 45.0, 45.0 + 1e-9, 60.0, 80.0, 20.0, 70.0};
    const int before[] = {0, 0, 0, 0, 10, 0, 0};
    const int after[] = {2, 2, 0, 10, 10, 2, 0};
    plist_owner l{plist_new(8, 1)};
    ASSERT_TRUE(l && l->vectors && l->kinds);
    l->count = 7;
    for (int i = 0; i < 7; ++i) {
        l->vectors[i] = vec3{0, 0, deg[i] * 0.017453292519943295};
        l->kinds[i] = static_cast<std::uint16_t>(before[i] << 8 | 3);
    }
    slope_mark_by_angle(45.0, l.get());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(static_cast<int>(plist_type(l.get(), i)), after[i]) << i;
        EXPECT_EQ(plist_source(l.get(), i), 3) << i;
    }
}

TEST(ZSlope, AdjacentLevelRanges) {
    // levels by path: z 10, 10, 8, 8, 8, 5
    const double zs[] = {10, 10, 8, 8 + 1e-6, 8, 5};
    plist_set_owner set{plist_set_new(8)};
    ASSERT_TRUE(set);
    for (double z : zs) {
        plist_owner p{plist_new(2, 0)};
        ASSERT_TRUE(p);
        const vec3 a{0, 0, z};
        ASSERT_GE(plist_append(p.get(), 0.0, &a, 0, nullptr, 0), 0);
        ASSERT_GE(plist_set_add(set.get(), p.get()), 0);
    }
    ASSERT_EQ(set->count, 6);
    struct c {
        int i, direction, result, first, last;
    } cases[] = {
        {0, -1, -1, 0, 0}, {1, -1, -1, 0, 0}, {0, 1, 1, 2, 4}, {1, 1, 1, 2, 4},
        {3, -1, 1, 0, 1},  {3, 1, 1, 5, 5},   {5, -1, 1, 2, 4}, {5, 1, -1, 0, 0},
    };
    for (const auto& t : cases) {
        int f = 0, l = 0;
        EXPECT_EQ(slope_adjacent_level_range(set.get(), t.i, t.direction, &f, &l), t.result)
            << t.i << " " << t.direction;
        if (t.result == 1) {
            EXPECT_EQ(f, t.first) << t.i << " " << t.direction;
            EXPECT_EQ(l, t.last) << t.i << " " << t.direction;
        }
    }
}

TEST(ZSlope, CrossingIsInsertedAtTheLimitButNotAtACorner) {
    // angles 20, 20, 60, 60 along x: the limit 40 lies half way between points 1 and 2
    auto straight = slope_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {2, 2, 0, 0},
                              {20, 20, 60, 60});
    ASSERT_EQ(slope_insert_crossing(40 * one_degree, -1, straight.get(), 2), 1);
    ASSERT_EQ(straight->count, 5);
    EXPECT_NEAR(straight->points[2].x, 1.5, 1e-9);
    EXPECT_NEAR(straight->vectors[2].z, 40 * one_degree, 1e-12);
    EXPECT_EQ(static_cast<int>(plist_type(straight.get(), 2)), 0);
    // beside a held-back point the crossing is held back too
    auto held = slope_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 0, 10, 2},
                          {60, 60, 60, 20});
    ASSERT_EQ(slope_insert_crossing(40 * one_degree, +1, held.get(), 2), 1);
    EXPECT_NEAR(held->points[3].x, 2.5, 1e-9);
    EXPECT_EQ(static_cast<int>(plist_type(held.get(), 3)), 10);
    // a turn of 45 degrees at the run's end point is a corner: nothing is inserted
    auto corner = slope_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}}, {0, 0, 0, 2},
                            {60, 60, 60, 20});
    EXPECT_EQ(slope_is_corner(2, corner.get()), 1);
    EXPECT_EQ(slope_insert_crossing(40 * one_degree, +1, corner.get(), 2), 0);
    EXPECT_EQ(corner->count, 4);
    // a turn of 25 degrees is no corner
    auto gentle = slope_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2 + std::cos(25 * one_degree), std::sin(25 * one_degree), 0}},
                            {0, 0, 0, 2});
    EXPECT_EQ(slope_is_corner(2, gentle.get()), 0);
    // an angle within 1e-5 of the limit gives no crossing
    auto near_limit = slope_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {2, 0, 0}, {40, 60, 60});
    near_limit->vectors[0].z = 40 * one_degree - 1e-6;
    EXPECT_EQ(slope_insert_crossing(40 * one_degree, -1, near_limit.get(), 1), 0);
}

TEST(ZSlope, ClosedContourStartsBehindItsLastFlatPoint) {
    // a closed square, 4 points a side; the start lies in a steep stretch, points 5..7 are flat
    std::vector<vec3> pts;
    for (int i = 0; i < 4; ++i) pts.push_back({static_cast<double>(i), 0, 0});
    for (int i = 0; i < 4; ++i) pts.push_back({4, static_cast<double>(i), 0});
    for (int i = 0; i < 4; ++i) pts.push_back({4.0 - i, 4, 0});
    for (int i = 0; i < 4; ++i) pts.push_back({0, 4.0 - i, 0});
    pts.push_back({0, 0, 0});
    std::vector<int> types(pts.size(), 0);
    types[5] = types[6] = types[7] = 2;
    plist_set_owner set{plist_set_new(2)};
    auto path = slope_path(pts, types);
    ASSERT_GE(plist_set_add(set.get(), path.get()), 0);
    slope_rotate_closed_to_flat(set.get());
    const point_list* r = set->items[0];
    // 17 points less the repeated start, plus the start S again at the end
    ASSERT_EQ(r->count, 17);
    // S is (4, 4), just behind the last flat point (4, 3)
    EXPECT_DOUBLE_EQ(r->points[0].x, 4);
    EXPECT_DOUBLE_EQ(r->points[0].y, 4);
    EXPECT_DOUBLE_EQ(r->points[16].x, 4);
    EXPECT_DOUBLE_EQ(r->points[16].y, 4);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(static_cast<int>(plist_type(r, i)), i >= 13 ? 2 : 0) << i;
    EXPECT_DOUBLE_EQ(r->params[16], 16.0);

    // an open path, or a closed one without a flat point, stays as it is
    plist_set_owner other{plist_set_new(2)};
    auto open = slope_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 2, 0});
    auto steep = slope_path({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {0, 0, 0, 0});
    ASSERT_GE(plist_set_add(other.get(), open.get()), 0);
    ASSERT_GE(plist_set_add(other.get(), steep.get()), 0);
    slope_rotate_closed_to_flat(other.get());
    EXPECT_EQ(types_of(other->items[0]), (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(other->items[1]->count, 4);
}

TEST(ZSlope, RunNearTheLimit) {
    tool_shape tool{};
    tool.radius = 0.1;
    struct c {
        const char* name;
        std::vector<double> angles;
        double spacing;
        int expected;
    } cases[] = {
        {"all between 42 and 48", {44, 42.01, 45, 47.99}, 1.0, 1},
        {"one at 41 keeps it flat", {44, 41, 45, 44}, 1.0, 0},
        {"one at 49 keeps it flat", {44, 49, 45, 44}, 1.0, 0},
        {"just under 100 radii long", {44, 44, 44, 44}, 3.3, 1},
        {"longer than 100 radii", {44, 44, 44, 44}, 3.4, 0},
    };
    for (const auto& t : cases) {
        std::vector<vec3> pts;
        for (std::size_t i = 0; i < t.angles.size(); ++i) pts.push_back({static_cast<double>(i) * t.spacing, 0, 0});
        auto l = slope_path(pts, std::vector<int>(pts.size(), 2), t.angles);
        EXPECT_EQ(slope_run_near_limit(tool, 0, l.get(), l->count - 1, 45.0, 3.0), t.expected) << t.name;
    }
}

// Contacts of a flat cutter of radius 1 that give the angles (degrees) at points along x.
void set_contacts(point_list* l, const std::vector<double>& angles) {
    for (int i = 0; i < l->count; ++i)
        l->vectors[i] = vec3{l->points[i].x + 1.0, l->points[i].y, l->points[i].z - std::cos(angles[i] * one_degree)};
}

TEST_F(SlopeSettings, ShortFlatStretchGoesBackToTheSteepPath) {
    zfin_settings* s = zfin_settings_get();
    s->slope_angle = 45;
    s->slope_range = 0;
    testkit::mesh_model mm(testkit::inclined_plane(0.0), testkit::make_tool(tool_type_flat, 1, 0));
    link_params lp{};  // no holder check: every point is free
    // one path, steep but for a flat stretch of 1.0 (below 2 x step with step 1) and one of
    // 4.0 that no level above or below explains
    const auto pts = line_x(0, 20, 0.5, 0, 5);
    std::vector<double> angles(pts.size(), 80.0);
    for (int i = 10; i <= 12; ++i) angles[i] = 10.0;  // x 5 .. 6
    for (int i = 24; i <= 32; ++i) angles[i] = 10.0;  // x 12 .. 16
    auto path = slope_path(pts, std::vector<int>(pts.size(), 0));
    set_contacts(path.get(), angles);
    plist_set_owner set{plist_set_new(2)};
    ASSERT_GE(plist_set_add(set.get(), path.get()), 0);
    ASSERT_EQ(slope_classify_paths(set.get(), 1.0, &mm.m, &lp), 1);
    const point_list* r = set->items[0];
    int flat_short = 0, flat_long = 0;
    for (int i = 0; i < r->count; ++i) {
        const double x = r->points[i].x;
        const bool flat = plist_type(r, i) == pt_type::break_point;
        EXPECT_NEAR(r->vectors[i].x, 0.0, 0.0);
        if (x > 4.8 && x < 6.2 && flat) ++flat_short;
        if (x > 12.2 && x < 15.8 && flat) ++flat_long;
    }
    EXPECT_EQ(flat_short, 0);
    EXPECT_GE(flat_long, 6);
    // crossings were inserted on both sides of both stretches
    EXPECT_EQ(r->count, static_cast<int>(pts.size()) + 4);
    EXPECT_EQ(slope_classify_paths(nullptr, 1.0, &mm.m, &lp), 0);
}

TEST_F(SlopeSettings, MissingContactsTakeTheAnglesOfTheirNeighbours) {
    zfin_settings* s = zfin_settings_get();
    s->slope_angle = 30;
    s->slope_range = 0;
    testkit::mesh_model mm(testkit::inclined_plane(0.0), testkit::make_tool(tool_type_flat, 1, 0));
    link_params lp{};
    // every point at 20 degrees, but for missing contacts at both ends and inside
    const auto pts = line_x(0, 40, 1, 0, 5);
    auto path = slope_path(pts, std::vector<int>(pts.size(), 0));
    set_contacts(path.get(), std::vector<double>(pts.size(), 20.0));
    path->vectors[0] = path->vectors[20] = path->vectors[40] = vec3{0, 0, 0};
    plist_set_owner set{plist_set_new(2)};
    ASSERT_GE(plist_set_add(set.get(), path.get()), 0);
    ASSERT_EQ(slope_classify_paths(set.get(), 1.0, &mm.m, &lp), 1);
    const point_list* r = set->items[0];
    ASSERT_EQ(r->count, 41);
    for (int i = 0; i < r->count; ++i) {
        EXPECT_EQ(r->marks[i], 1) << i;
        EXPECT_NEAR(r->vectors[i].z, 20 * one_degree, 1e-6) << i;
        EXPECT_EQ(static_cast<int>(plist_type(r, i)), 2) << i;
    }
}

TEST(ZSlope, HolderRetestStopsAtTheFirstCollision) {
    // a floor at z 0 and, from x 5 on, a block whose top at z 4 lies where the shank of
    // diameter 4 (from 2 above the tip) passes beside it; the ball of radius 1 stays clear
    auto tris = testkit::height_mesh(-10, -10, 5, 10, 2, [](double, double) { return 0.0; });
    const auto block = testkit::height_mesh(5, -10, 20, 10, 2, [](double, double) { return 4.0; });
    tris.insert(tris.end(), block.begin(), block.end());
    tool_shape tool = testkit::make_tool(tool_type_ball, 1, 1);
    tool.tip_length = 2.0;
    tool.shaft_diameter = 4.0;
    testkit::mesh_model mm(tris, tool);
    ASSERT_TRUE(mm.ok);
    ASSERT_GE(model_build_grid(&mm.m), 0);
    // flat points at x 0, 1, 2, 3.5: the shank meets the block at 3.5 only
    const std::vector<vec3> pts{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3.5, 0, 1}, {3.6, 0, 1}};
    link_params lp{};
    lp.holder_check = 2;
    struct c {
        const char* name;
        std::int16_t option;
        std::vector<int> types;
    } cases[] = {
        {"a collision ends the retest with flat points", 0, {0, 0, 0, 2, 2}},
        {"option 3 holds colliding points back", 3, {0, 0, 0, 10, 10}},
    };
    for (const auto& t : cases) {
        auto path = slope_path(pts, {2, 2, 2, 2, 2});
        lp.holder_check_mode = t.option;
        slope_run_holder_retest(0, 4, path.get(), &mm.m, &lp);
        EXPECT_EQ(types_of(path.get()), t.types) << t.name;
    }
    // no holder check: every point is free
    auto path = slope_path(pts, {2, 2, 2, 2, 2});
    lp.holder_check = 0;
    slope_run_holder_retest(1, 3, path.get(), &mm.m, &lp);
    EXPECT_EQ(types_of(path.get()), (std::vector<int>{2, 0, 0, 0, 2}));
}

TEST(ZSlope, DroppedPathEndsBeforeItRisesAboveTheHeight) {
    // a floor at z 0 and a block of height 5 from x 5 on, a ball of radius 1
    auto tris = testkit::height_mesh(-10, -10, 5, 10, 2, [](double, double) { return 0.0; });
    const auto block = testkit::height_mesh(5, -10, 20, 10, 2, [](double, double) { return 5.0; });
    tris.insert(tris.end(), block.begin(), block.end());
    testkit::mesh_model mm(tris, testkit::make_tool(tool_type_ball, 1, 1));
    ASSERT_TRUE(mm.ok);
    struct c {
        const char* name;
        double z;
        int result;
        double highest;  // of the dropped points, at most
    } cases[] = {
        {"the block stops it", 2.0, 0, 2.0 + mm.m.step_min},
        {"high enough to pass", 10.0, 1, 10.0},
    };
    for (const auto& t : cases) {
        auto l = slope_path(line_x(0, 10, 1, 0, 1), std::vector<int>(11, 2));
        EXPECT_EQ(slope_drop_path(t.z, l.get(), &mm.m), t.result) << t.name;
        ASSERT_GT(l->count, 0) << t.name;
        double top = -1e9;
        for (int i = 0; i < l->count; ++i) {
            top = std::fmax(top, l->points[i].z);
            EXPECT_EQ(static_cast<int>(plist_type(l.get(), i)), 0) << t.name;
        }
        EXPECT_LE(top, t.highest) << t.name;
        if (t.result == 0) {
            EXPECT_LT(l->points[l->count - 1].x, 5.0) << t.name;
        } else {
            EXPECT_GT(top, 5.0) << t.name;  // the tool went over the block
        }
    }
}

TEST(ZSlope, GapsTakeTheNeighbouringAngles) {
    auto l = slope_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                       {0, 0, 0, 0, 0, 0}, {0, 10, 0, 0, 40, 0});
    const std::uint8_t marks[] = {0, 1, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) l->marks[i] = marks[i];
    slope_angles_fill_gaps(l.get());
    const double expected[] = {10, 10, 10, 10, 40, 40};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(l->vectors[i].z, expected[i] * one_degree, 1e-12) << i;
        EXPECT_EQ(l->marks[i], 1) << i;
    }
    // nothing known: the vectors stay
    auto none = slope_path({{0, 0, 0}, {1, 0, 0}}, {0, 0}, {5, 7});
    none->marks[0] = none->marks[1] = 0;
    slope_angles_fill_gaps(none.get());
    EXPECT_NEAR(none->vectors[1].z, 7 * one_degree, 1e-12);
    EXPECT_EQ(none->marks[1], 0);
}

TEST(ZSlope, TrimRunEnds) {
    // a run over x 0 .. 10 (points 1 apart) in a path that goes on beyond both ends
    struct c {
        const char* name;
        double x;
        bool boundary_at_start;
        int first, last;
        int inserted;
        std::vector<int> types;  // after trimming
    } cases[] = {
        {"both ends trimmed by 1.5", 1.5, false, 0, 10, 2, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}},
        {"shorter than 2.5 x is kept", 4.1, false, 0, 10, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"start on a boundary is kept", 1.5, true, 0, 10, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}},
        {"trim on a point inserts none", 2.0, false, 0, 10, 0, {2, 2, 0, 0, 0, 0, 0, 0, 0, 2, 2}},
    };
    for (const auto& t : cases) {
        auto l = slope_path(line_x(0, 10, 1, 0, 0), std::vector<int>(11, 0));
        boundary_owner b{t.boundary_at_start ? boundary_new_rect(-0.05, 20, -5, 5) : nullptr};
        EXPECT_EQ(slope_trim_run_ends(t.last, t.x, b.get(), t.first, l.get()), t.inserted) << t.name;
        EXPECT_EQ(types_of(l.get()), t.types) << t.name;
    }
}

TEST_F(SlopeSettings, MarkFlatRunsTrimsEveryRunOfEveryPath) {
    testkit::scratch_dir dir;
    zfin_settings* s = zfin_settings_get();
    s->boundary[0] = '\0';
    // two runs of 10 in one path, separated by a flat point; parameters are rebuilt
    auto path = slope_path(line_x(0, 21, 1, 0, 0), std::vector<int>(22, 0));
    plist_set_type(path.get(), 10, pt_type::break_point);
    for (int i = 0; i < path->count; ++i) path->params[i] = 100.0 + i;
    plist_set_owner set{plist_set_new(2)};
    ASSERT_GE(plist_set_add(set.get(), path.get()), 0);
    ASSERT_EQ(slope_mark_flat_runs(set.get(), 1.5), 1);
    const point_list* r = set->items[0];
    EXPECT_EQ(r->count, 26);
    EXPECT_DOUBLE_EQ(r->params[0], 0.0);
    // the runs x 0..9 and 11..21 become 1.5..7.5 and 12.5..19.5
    std::vector<double> ends;
    int first = 0, last = 0;
    for (int k = 0; path_next_run(k, 0, r, &first, &last) >= 0; k = last + 1) {
        ends.push_back(r->points[first].x);
        ends.push_back(r->points[last].x);
    }
    EXPECT_EQ(ends, (std::vector<double>{1.5, 7.5, 12.5, 19.5}));
}

TEST(ZSlope, NearestOnRunFollowsTheSteepRun) {
    // types along x 0..10: flat at 0 and 8, else steep
    std::vector<int> types(11, 0);
    types[0] = types[8] = 2;
    auto l = slope_path(line_x(0, 10, 1, 0, 3), types);
    int s1 = 0, s2 = 0;
    double p = 0;
    ASSERT_EQ(slope_nearest_on_run(1.0, +1, vec3{4.25, 0.5, 0}, l.get(), &s1, &s2, &p), 1);
    EXPECT_EQ(s1, 4);
    EXPECT_EQ(s2, 7);
    EXPECT_NEAR(p, 4.25, 1e-12);
    ASSERT_EQ(slope_nearest_on_run(1.0, -1, vec3{4.25, 0.5, 0}, l.get(), &s1, &s2, &p), 1);
    EXPECT_EQ(s1, 1);
    EXPECT_EQ(s2, 5);
    // too far, or next to a flat point
    EXPECT_EQ(slope_nearest_on_run(1.0, +1, vec3{4.25, 1.5, 0}, l.get(), &s1, &s2, &p), 0);
    EXPECT_EQ(slope_nearest_on_run(1.0, +1, vec3{7.5, 0.2, 0}, l.get(), &s1, &s2, &p), 0);
}

TEST(ZSlope, RunIsExtendedByRampsAlongTheLevelAbove) {
    // a floor at z 0; a ball of radius 1 rests with its centre at z 1. The level above runs
    // along x from 0 to 30 at z 3, the run below from x 10 to 20 at y 0.5.
    testkit::mesh_model mm(testkit::height_mesh(-10, -10, 40, 10, 2, [](double, double) { return 0.0; }),
                           testkit::make_tool(tool_type_ball, 1, 1));
    ASSERT_TRUE(mm.ok);
    plist_set_owner set{plist_set_new(4)};
    auto above = slope_path(line_x(0, 30, 1, 0, 3), std::vector<int>(31, 0));
    auto run = slope_path(line_x(10, 20, 1, 0.5, 1), std::vector<int>(11, 0));
    ASSERT_GE(plist_set_add(set.get(), above.get()), 0);
    ASSERT_GE(plist_set_add(set.get(), run.get()), 0);
    auto target = slope_path(line_x(10, 20, 1, 0.5, 1), std::vector<int>(11, 0));
    ASSERT_EQ(slope_extend_run(target.get(), set.get(), 1, 0, 10, &mm.m, 1.0), 1);
    ASSERT_GT(target->count, 13);
    const vec3 a = target->points[0], b = target->points[target->count - 1];
    // the ramps run 10 steps along the level above and end on it; the floor lies below them,
    // so the dropped ramps keep their own heights
    EXPECT_NEAR(a.x, 0.0, 0.01);
    EXPECT_NEAR(a.y, 0.0, 0.001);
    EXPECT_NEAR(a.z, 3.0, 0.01);
    EXPECT_NEAR(b.x, 30.0, 0.01);
    EXPECT_NEAR(b.y, 0.0, 0.001);
    EXPECT_NEAR(b.z, 3.0, 0.01);
    for (int i = 0; i < target->count; ++i) {
        const vec3& q = target->points[i];
        if (i > 0) {
            EXPECT_GT(target->params[i], target->params[i - 1]) << i;
        }
        // the offset to the level above shrinks linearly along each ramp
        if (q.x > 20.0 + 1e-9) {
            EXPECT_NEAR(q.y, 0.05 * (30.0 - q.x), 1e-3) << i;
            EXPECT_NEAR(q.z, 1.0 + 0.2 * (q.x - 20.0), 0.01) << i;
        } else if (q.x < 10.0 - 1e-9) {
            EXPECT_NEAR(q.y, 0.05 * q.x, 1e-3) << i;
            EXPECT_NEAR(q.z, 3.0 - 0.2 * q.x, 0.01) << i;
        } else {
            EXPECT_NEAR(q.y, 0.5, 1e-9) << i;
            EXPECT_NEAR(q.z, 1.0, 1e-9) << i;
        }
    }

    // no level above, or a run shorter than 1.1 steps: nothing
    auto lone = slope_path(line_x(10, 20, 1, 0.5, 1), std::vector<int>(11, 0));
    EXPECT_EQ(slope_extend_run(lone.get(), set.get(), 0, 0, 30, &mm.m, 1.0), 0);
    EXPECT_EQ(slope_extend_run(lone.get(), set.get(), 1, 3, 4, &mm.m, 1.0), 0);
    EXPECT_EQ(lone->count, 11);
}

}  // namespace
}  // namespace tarnwick
