// Level groups: consecutive level contours of one height within 1e-5, the trailing group, and
// the point-to-polyline distance; the piece tests; and the group walk: top groups roughed
// without a pocket run, the completing pass over the last group, and the model left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle/base/cycle_class.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/base/zlevel_start.h"
#include "cycle/output/pof_reader.h"
#include "geom/kont2d.h"
#include "paths/emit.h"
#include "paths/link_state.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_hooks.h"
#include "pocket/cycle/pocket_level_run.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "testkit/nc_recorder.h"
#include "testkit/pof_verify.h"
#include "testkit/run_start_kit.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/finish/zfin_control.h"
#include "zlevel/finish/zgroup_pocket.h"
#include "zlevel/rough/zrough.h"

namespace tarnwick {
namespace {

zpath_list_owner group_levels(const std::vector<double>& zs) {
    zpath_list_owner list{zpath_list_new(static_cast<std::int32_t>(zs.size()))};
    int ref = 1;
    for (double z : zs) {
        zpath_owner zp{zpath_new(3)};
        zp->z = z;
        for (const pt2& p : {pt2{0, 0}, pt2{1, 0}, pt2{1, 1}}) {
            const float c[3] = {static_cast<float>(p.x), static_cast<float>(p.y), 0.0F};
            EXPECT_EQ(zpath_add_point(zp.get(), static_cast<float>(p.x), static_cast<float>(p.y), c, ref, 1), 1);
            ref = -ref;
        }
        EXPECT_EQ(zpath_list_append_copy(list.get(), zp.get()), 1);
    }
    return list;
}

TEST(ZGroupPocket, GroupsOfOneHeight) {
    struct group_case {
        const char* name;
        std::vector<double> zs;
        std::vector<std::pair<int, int>> groups;
        std::pair<int, int> trailing;
    };
    const group_case cases[] = {
        {"within 1e-5 is one group", {5.0, 5.000005, 4.0}, {{0, 1}, {2, 2}}, {2, 2}},
        {"1e-4 apart are two", {5.0, 5.0001}, {{0, 0}, {1, 1}}, {1, 1}},
        {"trailing group", {6.0, 5.0, 5.0, 5.000001}, {{0, 0}, {1, 3}}, {1, 3}},
    };
    for (const group_case& c : cases) {
        const auto list = group_levels(c.zs);
        std::vector<std::pair<int, int>> got;
        int first = -1, last = -1;
        for (int start = 0; zlevel_next_group(start, list.get(), &last, &first) == 1; start = last + 1)
            got.emplace_back(first, last);
        EXPECT_EQ(got, c.groups) << c.name;
        ASSERT_EQ(zlevel_last_group(&first, list.get(), &last), 1);
        EXPECT_EQ(std::make_pair(first, last), c.trailing) << c.name;
    }
    const auto empty = group_levels({});
    int first = 0, last = 0;
    EXPECT_EQ(zlevel_next_group(0, empty.get(), &last, &first), -1);
    EXPECT_EQ(zlevel_next_group(-1, empty.get(), &last, &first), -1);
    EXPECT_EQ(zlevel_last_group(&first, empty.get(), &last), -1);
}

TEST(ZGroupPocket, PointPolylineDistance) {
    const pt2 line[] = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_DOUBLE_EQ(zlevel_point_polyline_distance({5, 2}, line, 3), 2);
    EXPECT_DOUBLE_EQ(zlevel_point_polyline_distance({12, 5}, line, 3), 2);
    EXPECT_DOUBLE_EQ(zlevel_point_polyline_distance({-3, -4}, line, 3), 5);
    EXPECT_EQ(zlevel_point_polyline_distance({0, 0}, line, 1), zlevel_no_distance);
}

// Square level contours of half-size h around the origin, one per z.
zpath_list_owner squares(const std::vector<double>& zs, double h) {
    zpath_list_owner list{zpath_list_new(static_cast<std::int32_t>(zs.size()))};
    for (double z : zs) {
        zpath_owner zp{zpath_new(4)};
        zp->z = z;
        for (const pt2& p : {pt2{-h, -h}, pt2{h, -h}, pt2{h, h}, pt2{-h, h}}) {
            const float c[3] = {static_cast<float>(p.x), static_cast<float>(p.y), 0.0F};
            EXPECT_EQ(zpath_add_point(zp.get(), static_cast<float>(p.x), static_cast<float>(p.y), c, 0, 1), 1);
        }
        EXPECT_EQ(zpath_list_append_copy(list.get(), zp.get()), 1);
    }
    return list;
}

TEST(ZGroupPocket, PieceOnContourTakesTheClosingSegmentAndHalfTheStep) {
    const auto list = squares({5.0, 5.0, 4.0}, 10.0);
    struct piece_case {
        const char* name;
        pt2 first;
        double step;
        int first_index, last_index;
        int expected;
    };
    const piece_case cases[] = {
        {"on a side", {0, -10.4}, 1.0, 0, 1, 1},
        {"half the step away is off", {0, -10.5}, 1.0, 0, 1, 0},
        {"on the closing segment", {-10.3, 0}, 1.0, 0, 0, 1},
        {"only the given group counts", {0, -10.4}, 1.0, 2, 2, 1},
        {"far inside", {0, 0}, 2.0, 0, 2, 0},
    };
    for (const piece_case& c : cases) {
        pt2 pts[2] = {c.first, {c.first.x + 1, c.first.y}};
        pcurve_owner piece{pcurve_new(pts, 2, 'z')};
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(zlevel_piece_on_contour(piece.get(), list.get(), c.step, c.first_index, c.last_index),
                  c.expected)
            << c.name;
    }
}

TEST(ZGroupPocket, PieceToPathLiftsToTheLevelWithLengthsAsParameters) {
    pt2 pts[3] = {{0, 0}, {3, 4}, {3, 10}};
    pcurve_owner piece{pcurve_new(pts, 3, 'z')};
    plist_owner work{plist_new(2, 1)};
    vec3 stale{9, 9, 9};
    ASSERT_GE(plist_insert_sorted(work.get(), 0, &stale, 0, nullptr, 0), 0);
    ASSERT_EQ(zlevel_piece_to_path(work.get(), 7.5, piece.get()), 1);
    ASSERT_EQ(work->count, 3);
    const double params[] = {0, 5, 11};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(work->points[i].x, pts[i].x);
        EXPECT_DOUBLE_EQ(work->points[i].y, pts[i].y);
        EXPECT_DOUBLE_EQ(work->points[i].z, 7.5);
        EXPECT_DOUBLE_EQ(work->params[i], params[i]);
    }
}

TEST(ZGroupPocket, DensifyStepIsTheChordOfTheHolderClearance) {
    const zfin_settings saved = *zfin_settings_get();
    tool_shape tool{};
    tool.radius = 5.0;
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &tool;
    zfin_settings_get()->holder_clearance = 1.0;
    // 2 sqrt(2 h R - h^2) = 2 sqrt(9) = 6 beats the step 1.
    EXPECT_DOUBLE_EQ(model_densify_step(&m), 6.0);
    zfin_settings_get()->holder_clearance = 0.0;
    EXPECT_DOUBLE_EQ(model_densify_step(&m), model_step_max_default);
    *zfin_settings_get() = saved;
}

link_params walk_link(std::int16_t macro_kind = 0) {
    link_params lp{};
    lp.clearance_height = 20.0;
    lp.safety_distance = 1.0;
    lp.reduce_tol_a = 0.01;
    lp.reduce_tol_b = 1.0;
    lp.macro.approach_kind = macro_kind;
    lp.macro.retract_kind = macro_kind;
    lp.macro.approach_length = 2.0;
    lp.macro.retract_length = 2.0;
    lp.link_distance = 1.0;
    return lp;
}

struct ZGroupWalk : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    testkit::scratch_dir dir;
    void SetUp() override {
        testkit::zlevel_state_run_start();  // no earlier case's link, holder or level state
        zrough_level_reset();
        (void)link_state_reset();
        pocketsub_set_mode(0);
        zlevel_level_start = {};
        g_pocket_state.pocket_error_flag = 0;
        pocket_cycle_class.signal_in = 0;
        pof_callbacks_install(&pocket_pof_hooks);  // the pocket result is read back into the list
        zfin_settings& s = *zfin_settings_get();
        s.frtyp = tool_type_ball;
        s.frradius = 1.0;
        s.aufmass = 0.0;
        s.vertzustel = 2.0;
        s.horizustel = 2.5;
        s.step_max = 10.0;
        s.step_min = 0.01;
    }
    void TearDown() override {
        *zfin_settings_get() = saved;
        zrough_level_reset();
        (void)link_state_reset();
        pocketsub_set_mode(0);
        g_pocket_state.pocket_error_flag = 0;
        pocket_cycle_class.signal_in = 0;
    }
    // Messages the recorder saw that begin with the prefix.
    static int count(const testkit::nc_recorder& rec, const std::string& prefix) {
        int n = 0;
        for (const std::string& l : rec.log()) n += l.rfind("msg " + prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Ball radius 1 on the pyramid (height 8 over [-10, 10]^2): squares of half-size 9.5 at z 3 and
// 2 lie clear of its faces. With *OBERFL 3 both lie within one step of the top (3 + 1 - 2 - z
// below 0.01), so both are roughed and nothing is pocketed.
TEST_F(ZGroupWalk, GroupsNearTheTopAreRoughedWithoutPocketRun) {
    zfin_settings& s = *zfin_settings_get();
    s.oberfl = 3.0;
    s.tief = 5.0;  // the last level lies below tief + the tool value: no completing pass
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    auto list = squares({3.0, 2.0}, 9.5);
    kont2d_owner boundary{kont2d_rectangle({-12, -12}, {12, 12})};
    pkont3d_owner profile{pkont3d_new(8)};
    link_params lp = walk_link();
    testkit::nc_recorder rec;
    const double z_bottom = mm.m.z_bottom;
    EXPECT_EQ(zlevel_generate_toolpaths(&lp, &mm.m, list.get(), profile.get(), boundary.get()), 0);
    EXPECT_FALSE(std::filesystem::exists("tmp.kvx"));
    EXPECT_EQ(count(rec, "36,"), 2);
    EXPECT_EQ(count(rec, "36,1"), 1);
    EXPECT_EQ(count(rec, "36,2"), 1);
    bool at[2] = {false, false};
    for (const auto& mv : rec.moves()) {
        if (std::fabs(mv.p.z - 3.0) < 1e-6) at[0] = true;
        if (std::fabs(mv.p.z - 2.0) < 1e-6) at[1] = true;
    }
    EXPECT_TRUE(at[0] && at[1]) << "both levels cut at their heights";
    EXPECT_DOUBLE_EQ(mm.m.z_bottom, z_bottom);
    EXPECT_DOUBLE_EQ(mm.tool.radius, 1.0);
}

// One group at *TIEF + tool value + 0.5 below a far top: it is pocketed, and with
// *COMPLETE_LASTLEVEL 1 pocketed again in a completing pass; with 0 only once.
TEST_F(ZGroupWalk, LastGroupGetsOneCompletingPass) {
    zfin_settings& s = *zfin_settings_get();
    s.oberfl = 100.0;
    s.tief = 0.5;
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    testkit::stl_mesh mesh;
    for (const tri3& t : testkit::pyramid(8.0))
        mesh.tris.push_back({testkit::vec{t.v[0].x, t.v[0].y, t.v[0].z}, testkit::vec{t.v[1].x, t.v[1].y, t.v[1].z},
                             testkit::vec{t.v[2].x, t.v[2].y, t.v[2].z}});
    // Vertical macros (kind 0) and straight ones along the path (kind 2): a straight retract
    // after a dropped piece's last step-over points at the pyramid's flank.
    struct walk_case {
        int complete;
        std::int16_t macro_kind;
    };
    const walk_case cases[] = {{1, 0}, {0, 0}, {1, 2}, {0, 2}};
    for (const walk_case& wc : cases) {
        const int complete = wc.complete;
        SCOPED_TRACE(::testing::Message() << "macro kind " << wc.macro_kind);
        (void)link_state_reset();
        s.complete_lastlevel = static_cast<std::int16_t>(complete);
        std::filesystem::remove("tmp.kvx");
        auto list = squares({2.0}, 15.0);
        kont2d_owner boundary{kont2d_rectangle({-20, -20}, {20, 20})};
        pkont3d_owner profile{pkont3d_new(8)};
        link_params lp = walk_link(wc.macro_kind);
        testkit::nc_recorder rec;
        EXPECT_EQ(zlevel_generate_toolpaths(&lp, &mm.m, list.get(), profile.get(), boundary.get()), 0);
        EXPECT_TRUE(std::filesystem::exists("tmp.kvx"));
        EXPECT_EQ(count(rec, "36,"), complete == 1 ? 2 : 1) << "complete " << complete;
        EXPECT_DOUBLE_EQ(mm.tool.radius, 1.0) << "the lowered emission radius is restored";
        EXPECT_EQ(g_pocket_state.sub.pocketsub_mode, 0);
        EXPECT_EQ(s.outside_in, 1);
        EXPECT_EQ(lp.holder_grid, nullptr);
        ASSERT_GE(emit_job_end(&lp, &mm.m), 0);  // the last path leaves the sink
        // Every cutting position keeps the ball clear of the pyramid (brute force), and only the
        // completing pass reaches below the group's height, down to z - *VERTZUSTEL = 0.
        double closest = 1e9, lowest = 1e9;
        std::size_t cuts = 0;
        for (const auto& mv : rec.moves()) {
            if (mv.flag == 0) continue;
            ++cuts;
            closest = std::min(closest, testkit::mesh_distance(mesh, {mv.p.x, mv.p.y, mv.p.z}));
            lowest = std::min(lowest, mv.p.z);
        }
        EXPECT_GT(cuts, 20u) << "complete " << complete;
        // A straight macro is laid onto the model with the emission radius, 0.05 below the
        // tool's, and its points snap to the guide height within *STEP_MIN; unchecked, the
        // retract after the last step-over ran 0.35 into the flank.
        const double allowed = wc.macro_kind == 0 ? 1e-3 : zlevel_emit_radius_cut + s.step_min;
        EXPECT_GT(closest, 1.0 - allowed) << "complete " << complete;
        EXPECT_NEAR(lowest, complete == 1 ? 0.0 : 2.0, 1e-6) << "complete " << complete;
    }
}

// With *ZUSTELL_OK the plunge point of the run is the pocket run's explicit start: the level
// runner writes it into the parameter file of the group it pockets.
TEST_F(ZGroupWalk, PlungePointIsThePocketRunsStart) {
    zfin_settings& s = *zfin_settings_get();
    s.oberfl = 100.0;
    s.tief = 0.5;
    s.complete_lastlevel = 0;
    s.zustell_ok = 1;
    const pt2 kept = g_zlevel_state.zfin_plunge_point.point;
    g_zlevel_state.zfin_plunge_point.point = {3.0, -4.0};
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    auto list = squares({2.0}, 15.0);
    kont2d_owner boundary{kont2d_rectangle({-20, -20}, {20, 20})};
    pkont3d_owner profile{pkont3d_new(8)};
    link_params lp = walk_link();
    testkit::nc_recorder rec;
    EXPECT_EQ(zlevel_generate_toolpaths(&lp, &mm.m, list.get(), profile.get(), boundary.get()), 0);
    g_zlevel_state.zfin_plunge_point.point = kept;
    EXPECT_DOUBLE_EQ(zlevel_level_start.x, 3.0);
    EXPECT_DOUBLE_EQ(zlevel_level_start.y, -4.0);
    const std::string pcf = testkit::read_file("tmp.pcf");
    EXPECT_NE(pcf.find("  startX            :=  3.0000\n  startY            :=  -4.0000\n"), std::string::npos)
        << pcf;
}

}  // namespace
}  // namespace tarnwick
