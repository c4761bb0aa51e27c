// Holder tests of points and the point-type work of the path checks: the drop test at its
// margin of a thousandth of the tool radius, the same answers at every unit scale, the widening of marked zones with its walks and passes, the filling of short
// runs, the body test of a path on the height grid by check mode, and the link point checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact/holder_body.h"
#include "contact/holder_check.h"
#include "contact/holder_state.h"
#include "geom/grid.h"
#include "geom/holder_geom.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model_grid.h"
#include "testkit/holder_jobs.h"
#include "testkit/tri_meshes.h"
#include "testkit/typed_paths.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

using hgrid_owner = owner<height_grid, hgrid_free>;
using testkit::make_tool;
using testkit::mesh_model;
using testkit::plate;
using testkit::typed_path;
using testkit::types_of;

class HolderCheck : public ::testing::Test {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override { holder_state_reset(); }
};

struct zone_case {
    const char* name;
    const char* before;
    double distance;
    const char* after;
};

TEST_F(HolderCheck, ZoneWiden) {
    const zone_case cases[] = {
        {"walks_back_three_and_forward_three", ".....MM.............", 2.5, "..MMMMMMMM.........."},
        {"unmarked_path_is_cut_back_from_its_end", "....................", 2.5, "................MMMM"},
        {"nothing_marked_distance_zero", "....................", 0.0, "...................."},
        {"single_gap_between_marks", "...M.M..............", 0.0, "...MMM.............."},
        {"single_gap_between_break_and_mark", "...B.M..............", 0.0, "...BMM.............."},
        {"break_stops_the_backward_walk", "...B.M..............", 5.0, "...BMMMMMMMM........"},
        {"short_gap_between_zones_joins", "...M......M.........", 1.5, ".MMMMMMMMMMMM......."},
        {"widening_stops_at_the_path_ends", ".M................M.", 2.5, "MMMMM..........MMMMM"},
    };
    for (const zone_case& c : cases) {
        plist_owner p = typed_path(c.before);
        holder_zone_widen(p.get(), c.distance, 1.0);
        EXPECT_EQ(types_of(p.get()), c.after) << c.name;
    }
}

TEST_F(HolderCheck, ZoneFillOnlyFromTheFirstRunBesideAMark) {
    const zone_case cases[] = {
        {"short_run_between_marks", ".....MM...M.........", 2.5, ".....MMMMMM........."},
        {"later_short_run_after_a_break", ".....MM...M.....B...", 2.5, ".....MMMMMM.....BMMM"},
        {"short_runs_without_marks_stay", "..B..B..............", 2.5, "..B..B.............."},
        {"first_run_not_beside_a_mark_stays", "..B..M..............", 2.5, "..BMMM.............."},
        {"long_runs_stay", "M.........M.........", 2.5, "M.........M........."},
    };
    for (const zone_case& c : cases) {
        plist_owner p = typed_path(c.before);
        holder_zone_fill(p.get(), c.distance);
        EXPECT_EQ(types_of(p.get()), c.after) << c.name;
    }
}

TEST_F(HolderCheck, DropCheckAtTheMarginCollides) {
    // A flat cutter rests on the plate's height exactly.
    const vec3 point{0, 0, 2.0};
    const double at_margin = point.z + holder_drop_margin_factor * 1.0;
    struct row {
        const char* name;
        double plate_z;
        int result;
    };
    for (const row& r : {row{"exactly_at_the_margin", at_margin, -1}, row{"just_below_the_margin", at_margin - 1e-9, 1},
                         row{"far_below", 1.0, 1}}) {
        mesh_model mm(plate(-5, 5, -5, 5, r.plate_z), make_tool(tool_type_flat, 1.0, 0));
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        vec3 out{99, 99, 99};
        EXPECT_EQ(tool_drop_check(&mm.m, point, &out), r.result) << r.name;
        EXPECT_EQ(out.z, r.result < 0 ? r.plate_z : 99.0) << r.name;
    }
    // Outside the model's grid nothing is dropped on.
    mesh_model mm(plate(-5, 5, -5, 5, 50), make_tool(tool_type_flat, 1.0, 0));
    ASSERT_EQ(model_build_grid(&mm.m), 1);
    EXPECT_EQ(tool_drop_check(&mm.m, {40, 40, 0}, nullptr), 1);
}

holder_geom check_body_geom() {
    holder_geom g{};
    g.z1 = 30;
    g.z2 = 40;
    g.z3 = 40;
    g.z4 = 50;
    g.z5 = 60;
    g.d1 = g.d2 = g.d3 = 20;
    g.dmax = 40;
    return g;
}

// A grid over [-30, 30]^2 of cell 1 at -100 with a column of material at (x, 0) up to z.
hgrid_owner grid_with_node(double x, double z) {
    hgrid_owner g{hgrid_new(1.0, {-30, -30, 0}, {30, 30, 0})};
    for (int r = 0; r < g->rows; ++r)
        for (int c = 0; c < g->columns; ++c) g->heights[r][c] = -100;
    g->heights[30][static_cast<int>(x) + 30] = z;
    return g;
}

struct body_case {
    const char* name;
    int mode;
    double x0;
    const char* path;
    int result;
    const char* after;
};

TEST_F(HolderCheck, PathBodyCheckByMode) {
    // Material at x = 12 up to 35: the holder (radius 10 from 30 above the tip) of a point at
    // height 0 meets it from x = 3 on.
    hgrid_owner grid = grid_with_node(12, 35);
    const body_case cases[] = {
        {"free_before_the_material", 0, 0, "...", 1, "..."},
        {"mode_0_cuts_before_the_hit", 0, 0, ".....", -2, "..."},
        {"mode_2_marks_the_rest", 2, 0, "....B.", -2, "...MBM"},
        {"mode_3_marks_every_hit", 3, 0, ".....", -2, "...MM"},
        {"mode_1_marks_and_goes_on", 1, 0, ".....", 1, "...MM"},
        {"mode_4_lifts", 4, 0, ".....", 1, "....."},
        {"marked_and_breaks_are_skipped", 0, 0, "...MB.", -2, "...MB"},
        {"two_points_cut_to_one_leave_none", 0, 2, "..", -2, ""},
    };
    for (const body_case& c : cases) {
        holder_state_reset();
        holder_check_mode_set(c.mode);
        holder_infinite_top_set(1);
        plist_owner p = typed_path(c.path);
        for (int i = 0; i < p->count; ++i) p->points[i].x = c.x0 + i;
        EXPECT_EQ(holder_path_body_check(p.get(), grid.get(), check_body_geom(), 0), c.result) << c.name;
        EXPECT_EQ(types_of(p.get()), c.after) << c.name;
        EXPECT_NEAR(holder_lift_get(), c.mode == 4 ? 5.0 : 0.0, 1e-12) << c.name;
        // Every colliding node is stored, also where the mode only marks.
        const bool hit = c.result < 0 || std::string(c.after).find('M') != std::string::npos;
        EXPECT_EQ(holder_ref_get(nullptr), hit ? 1 : 0) << c.name;
    }
    // Without a grid the path is free and untouched.
    plist_owner p = typed_path(".....");
    EXPECT_EQ(holder_path_body_check(p.get(), nullptr, check_body_geom(), 0), 1);
    EXPECT_EQ(types_of(p.get()), ".....");
}

TEST_F(HolderCheck, LinkPointChecks) {
    // The plate lies 12 above the tip: the shaft (from 10 above the tip, radius 3) reaches it.
    mesh_model mm(plate(-5, 5, -5, 5, 12), make_tool(tool_type_ball, 1.0, 0));
    ASSERT_EQ(model_build_grid(&mm.m), 1);
    mm.tool.tip_length = 10;
    mm.tool.shaft_diameter = 6;
    link_params lp{};
    hgrid_owner grid = grid_with_node(12, 35);
    lp.holder_grid = grid.get();
    lp.geom = check_body_geom();
    EXPECT_EQ(link_point_holder_check(&mm.m, &lp, {0, 0, 0}), -2);
    EXPECT_EQ(link_point_collision_check(&mm.m, &lp, {0, 0, 0}), -2);
    EXPECT_EQ(holder_check_mode(), 0);
    EXPECT_EQ(holder_infinite_top(), 1);
    // Far from the plate and from the grid node: free.
    EXPECT_EQ(link_point_holder_check(&mm.m, &lp, {-20, 0, 0}), 1);
    EXPECT_EQ(link_point_collision_check(&mm.m, &lp, {-20, 0, 0}), 1);
    // Beside the node only the body test collides.
    EXPECT_EQ(link_point_collision_check(&mm.m, &lp, {8, -20, 0}), 1);
    EXPECT_EQ(link_point_collision_check(&mm.m, &lp, {8, 0, 0}), -2);
    // A tool no narrower at the cutter than the shaft skips the shank test of link points.
    mm.tool.shaft_diameter = 2.0 + holder_zero_length(1.0);
    EXPECT_EQ(link_point_holder_check(&mm.m, &lp, {0, 0, 0}), 1);
    // A tapered tool skips it in the collision check.
    mm.tool.shaft_diameter = 6;
    mm.tool.tapered = 1;
    mm.tool.taper_angle = 5;
    EXPECT_EQ(link_point_collision_check(&mm.m, &lp, {0, 0, 0}), 1);
}

// The millimetre fixtures below drawn at a unit scale (model units per millimetre): the
// answers of the holder tests must not depend on it.
class HolderCheckAtScale : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override { holder_state_reset(); }
    // A model over the triangles with the ball or flat cutter of radius 1 mm; the heights it
    // drops between reach well past the fixture at every scale.
    static void place(mesh_model* mm, double s) {
        mm->m.z_bottom = -1000.0 * s;
        mm->m.z_top = 1000.0 * s;
    }
};

std::vector<tri3> scaled(std::vector<tri3> tris, double s) {
    for (tri3& t : tris)
        for (vec3& v : t.v) v = {v.x * s, v.y * s, v.z * s};
    return tris;
}

// A floor at 0 and a wall 10 high whose face stands at x = 1.001: a ball of radius 1 on the
// floor at the origin (its centre 1 above) is beside the wall's foot, and a shaft of diameter 3
// from 2 above the tip stands 0.5 into the wall, 8 below its top.
std::vector<tri3> wall_beside_ball(double s) {
    std::vector<tri3> t = plate(-10, 10, -10, 10, 0);
    const std::vector<tri3> top = plate(1.001, 5, -5, 5, 10);
    t.insert(t.end(), top.begin(), top.end());
    const vec3 a{1.001, -5, 0}, b{1.001, 5, 0}, c{1.001, 5, 10}, d{1.001, -5, 10};
    t.push_back(tri3{{a, b, c}});
    t.push_back(tri3{{a, c, d}});
    return scaled(t, s);
}

TEST_P(HolderCheckAtScale, ShankInTheWallAboveABallAtItsFootIsAHit) {
    const double s = GetParam();
    mesh_model mm(wall_beside_ball(s), make_tool(tool_type_ball, s, 0));
    place(&mm, s);
    mm.tool.tip_length = 2 * s;
    mm.tool.shaft_diameter = 3 * s;
    ASSERT_EQ(model_build_grid(&mm.m), 1);
    const vec3 foot{0, 0, s};
    // The ball alone rests on the floor at the point.
    EXPECT_EQ(tool_drop_check(&mm.m, foot, nullptr), 1);
    // Its shaft rests on the wall's top, 8 above.
    tool_shape shaft = holder_shaft_form(mm.tool);
    model with_shaft = mm.m;
    with_shaft.tool = &shaft;
    EXPECT_EQ(tool_drop_check(&with_shaft, foot, nullptr), -1);
    EXPECT_EQ(holder_point_shank_check(&mm.m, foot), holder_hit);
    link_params lp{};
    EXPECT_EQ(link_point_holder_check(&mm.m, &lp, foot), holder_hit);
    EXPECT_EQ(link_point_collision_check(&mm.m, &lp, foot), holder_hit);
    // Away from the wall the shank is free.
    EXPECT_EQ(holder_point_shank_check(&mm.m, {-5 * s, 0, s}), holder_free);
}

TEST_P(HolderCheckAtScale, DropMarginIsAThousandthOfTheRadius) {
    const double s = GetParam();
    struct row {
        const char* name;
        double above;  // the plate's height above the point, in tool radii
        int result;
    };
    for (const row& r : {row{"resting_on_the_point", 0.0, 1}, row{"half_the_margin_above", 5e-4, 1},
                         row{"twice_the_margin_above", 2e-3, -1}, row{"a_radius_above", 1.0, -1}}) {
        const vec3 point{0, 0, 2 * s};
        mesh_model mm(scaled(plate(-5, 5, -5, 5, 2 + r.above), s), make_tool(tool_type_flat, s, 0));
        place(&mm, s);
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        EXPECT_EQ(tool_drop_check(&mm.m, point, nullptr), r.result) << r.name;
    }
}

TEST_P(HolderCheckAtScale, ShaftAsWideAsTheBallSkipsTheLinkPointShankTest) {
    const double s = GetParam();
    struct row {
        const char* name;
        double shaft;  // in cutter radii
        int result;
    };
    // A plate 12 above the tip over the whole area: any shank test of the point meets it.
    for (const row& r : {row{"shaft_exactly_2r", 2.0, holder_free}, row{"shaft_a_thousandth_wider", 2.001, holder_hit},
                         row{"shaft_3r", 3.0, holder_hit}}) {
        mesh_model mm(scaled(plate(-5, 5, -5, 5, 12), s), make_tool(tool_type_ball, s, 0));
        place(&mm, s);
        mm.tool.tip_length = 10 * s;
        mm.tool.shaft_diameter = r.shaft * s;
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        link_params lp{};
        EXPECT_EQ(link_point_holder_check(&mm.m, &lp, {0, 0, 0}), r.result) << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, HolderCheckAtScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

// The zero of the widening distance follows the cutter: at every unit scale (path, distance and
// radius drawn at the scale) a widening of a thousandth of the radius widens the zones by a point
// and cuts an unmarked path back from its end, and one of a ten-millionth leaves them.
class HolderZoneScales : public ::testing::TestWithParam<double> {};

TEST_P(HolderZoneScales, SmallWideningCountsByTheRadius) {
    const double s = GetParam();
    const zone_case cases[] = {
        {"thousandth_widens_by_a_point", ".....MM.............", 1e-3, "....MMMM............"},
        {"thousandth_cuts_an_unmarked_path_back", "....................", 1e-3, "..................MM"},
        {"ten_millionth_leaves_the_zones", ".....MM.............", 1e-7, ".....MM............."},
        {"ten_millionth_leaves_an_unmarked_path", "....................", 1e-7, "...................."},
    };
    for (const zone_case& c : cases) {
        plist_owner p = typed_path(c.before);
        for (int i = 0; i < p->count; ++i) p->points[i].x *= s;
        holder_zone_widen(p.get(), c.distance * s, s);
        EXPECT_EQ(types_of(p.get()), c.after) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, HolderZoneScales, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
