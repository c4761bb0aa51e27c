// Holder tests of points and the point-type work of the path checks: the drop test at its
// 0.01 threshold, the widening of marked zones with its walks and passes, the filling of short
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
        holder_zone_widen(p.get(), c.distance);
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
    const double at_margin = point.z + holder_drop_margin;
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
    mm.tool.shaft_diameter = 2.0 + holder_check_tol;
    EXPECT_EQ(link_point_holder_check(&mm.m, &lp, {0, 0, 0}), 1);
    // A tapered tool skips it in the collision check.
    mm.tool.shaft_diameter = 6;
    mm.tool.tapered = 1;
    mm.tool.taper_angle = 5;
    EXPECT_EQ(link_point_collision_check(&mm.m, &lp, {0, 0, 0}), 1);
}

}  // namespace
}  // namespace tarnwick
