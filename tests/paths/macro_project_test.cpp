// Macros laid onto the model before they are sent (infeed_check on): the connection to the
// projection's start, the kinds sent as built, the arc output of projected arcs and the
// property that projected points never lie below the re-dropped tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geom/link_params.h"
#include "geom/model.h"
#include "curves/pcurve.h"
#include "geom/plist.h"
#include "models/model_grid.h"
#include "paths/infeed.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/macro_project.h"
#include "testkit/nc_recorder.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

// How far below the model a sent point of these unit-ball macros may lie.
constexpr double sent_slack = 0.05;

link_params check_params() {
    link_params lp{};
    lp.safety_distance = 1.0;
    lp.clearance_height = 50.0;
    lp.infeed_check = 1;
    lp.link_mode = link_mode_direct;
    return lp;
}

link_macro_owner make_macro(int type, int kind, const std::vector<vec3>& pts) {
    link_macro_owner mac{macro_alloc(type, kind, static_cast<std::int32_t>(pts.size()), &pts[0])};
    for (std::size_t i = 1; i < pts.size(); ++i) (void)macro_push(mac.get(), pts[i]);
    return mac;
}

int mark_lines(const testkit::nc_recorder& rec) {
    int n = 0;
    for (const std::string& l : rec.log()) n += l.rfind("mark ", 0) == 0 ? 1 : 0;
    return n;
}

// The resting height of the tool dropped at (x, y).
double project_rest_z(const model* m, double x, double y) {
    vec3 p{x, y, 0.0};
    vec3 c{};
    return model_contact_at(&p, m, &c) != 0 ? p.z : -HUGE_VAL;
}

class MacroProject : public ::testing::Test {
protected:
    void SetUp() override {
        link_run_start();
        (void)link_state_reset();
    }
    void at(vec3 p) {
        g_link_state.last_position = g_link_state.previous_position = p;
        g_link_state.position_known = 1;
    }
};

// Where the projection starts decides the connection: at the tool (within 0.02) nothing but
// the macro feed; farther away a connection with its motion marks comes first.
struct project_start_case {
    const char* name;
    int type;
    vec3 tool;        // the known position
    bool connected;   // motion marks and a move before the macro
};
class MacroProjectStart : public MacroProject, public ::testing::WithParamInterface<project_start_case> {};

TEST_P(MacroProjectStart, ConnectionOnlyAwayFromTheTool) {
    const project_start_case c = GetParam();
    const std::vector<tri3> tris = testkit::inclined_plane(0.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    // Both macros run out from the path point (0, 0, 1), where the ball rests on the plane z = 0;
    // an approach starts at its outer end.
    link_macro_owner mac = make_macro(c.type, 5, {{0, 0, 1}, {2, 0, 2}, {4, 0, 3}});
    at(c.tool);
    testkit::nc_recorder rec;
    const link_params lp = check_params();
    const int direct = c.type == link_macro_retract ? -1 : 0;
    ASSERT_EQ(infeed_collision_check(mac.get(), &lp, &mesh.m, direct, nullptr), 0);
    EXPECT_EQ(mark_lines(rec) > 0, c.connected);
    ASSERT_FALSE(rec.moves().empty());
    // The sent points follow the macro: they rest on the plane or above it.
    for (const auto& mv : rec.moves()) EXPECT_GE(mv.p.z, 1.0 - sent_slack) << mv.p.x;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroProjectStart,
    ::testing::Values(
        project_start_case{"RetractAtTheTool", link_macro_retract, vec3{0.01, 0, 1.01}, false},
        project_start_case{"ApproachAtTheTool", link_macro_approach, vec3{4, 0, 3.015}, false},
        project_start_case{"ApproachFarAway", link_macro_approach, vec3{-8, 5, 3}, true}),
    [](const ::testing::TestParamInfo<project_start_case>& i) { return std::string(i.param.name); });

// Kind 20 starting and ending over the same x, y goes out as built, even through the model;
// the same points as a kind-5 macro are laid onto it.
TEST_F(MacroProject, NormalKindWithCoincidingEndsIsSentAsBuilt) {
    const std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    const link_params lp = check_params();
    for (const int kind : {20, 5}) {
        SCOPED_TRACE(kind);
        link_macro_owner mac =
            make_macro(link_macro_retract, kind, {{-6, 0, 2}, {-5, 0, 1}, {-6, 0, 3}});
        at(vec3{-6, 0, 2});
        testkit::nc_recorder rec;
        ASSERT_EQ(infeed_collision_check(mac.get(), &lp, &mesh.m, -1, nullptr), 0);
        const bool through = std::any_of(rec.moves().begin(), rec.moves().end(), [](const auto& mv) {
            return std::fabs(mv.p.x + 5.0) < 1e-9 && std::fabs(mv.p.z - 1.0) < 1e-9;
        });
        EXPECT_EQ(through, kind == 20);
        if (kind != 20) {
            for (const auto& mv : rec.moves())
                EXPECT_GE(mv.p.z, project_rest_z(&mesh.m, mv.p.x, mv.p.y) - sent_slack) << mv.p.x;
        }
    }
}

// With infeed_mode 1 an approach arc whose projection stays at its height leaves as one arc;
// a helix, or an arc below the plane that the projection lifts, leaves as points.
struct arc_case {
    const char* name;
    double height;  // of the arc (the ball rests on the plane at 1)
    int mark;
    int infeed_mode;
    bool as_arc;
};
class MacroProjectArc : public MacroProject, public ::testing::WithParamInterface<arc_case> {};

TEST_P(MacroProjectArc, ArcOrPoints) {
    const arc_case c = GetParam();
    const std::vector<tri3> tris = testkit::inclined_plane(0.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    // A quarter circle of radius 2 about (0, 2) from the path point (0, 0) to (2, 2).
    std::vector<vec3> pts;
    for (int i = 0; i <= 8; ++i) {
        const double a = -std::numbers::pi / 2.0 + i * std::numbers::pi / 16.0;
        pts.push_back(vec3{2.0 * std::cos(a), 2.0 + 2.0 * std::sin(a), c.height});
    }
    link_macro_owner mac = make_macro(link_macro_approach, 3, pts);
    mac->arc.mark = c.mark;
    mac->arc.side = 1;
    mac->arc.radius = 2.0;
    mac->arc.start = pts.front();
    mac->arc.end = pts.back();
    mac->arc.centre = vec3{0, 2, c.height};
    at(vec3{-8, -8, 3});
    testkit::nc_recorder rec;
    link_params lp = check_params();
    lp.infeed_mode = static_cast<std::int16_t>(c.infeed_mode);
    ASSERT_EQ(infeed_collision_check(mac.get(), &lp, &mesh.m, 0, nullptr), 0);
    ASSERT_FALSE(rec.moves().empty());
    const vec3 last_move = rec.moves().back().p;
    const bool reached_by_points = std::fabs(last_move.x) < 1e-4 && std::fabs(last_move.y) < 1e-4;
    EXPECT_EQ(reached_by_points, !c.as_arc);
    // Either way the tool ends at the path point.
    EXPECT_NEAR(g_link_state.last_position.x, 0.0, 1e-4);
    EXPECT_NEAR(g_link_state.last_position.y, 0.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroProjectArc,
    ::testing::Values(arc_case{"FlatArc", 1.0, macro_arc_circle, 1, true},
                      arc_case{"FlatArcWithoutArcOutput", 1.0, macro_arc_circle, 0, false},
                      arc_case{"Helix", 1.0, macro_arc_helix, 1, false},
                      arc_case{"LiftedByTheProjection", 0.5, macro_arc_circle, 1, false}),
    [](const ::testing::TestParamInfo<arc_case>& i) { return std::string(i.param.name); });

// The point test: the tool rests no higher than the point plus step_min (plus the inset).
TEST_F(MacroProject, PointClearAgainstTheRestingHeight) {
    const std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_min = 0.05;
    const link_params lp = check_params();
    const double rest = project_rest_z(&mesh.m, -5, 0);
    struct clear_case {
        double dz;     // below (-) or above the resting height
        double inset;
        int clear;
    };
    for (const clear_case& c : {clear_case{0.5, 0.0, 1}, clear_case{-0.04, 0.0, 1},
                                clear_case{-0.06, 0.0, 0}, clear_case{-0.2, 0.0, 0},
                                clear_case{-0.2, 0.2, 1}, clear_case{-0.3, 0.2, 0}}) {
        const vec3 p{-5, 0, rest + c.dz};
        EXPECT_EQ(point_clear_inset(&mesh.m, &lp, p, c.inset), c.clear) << c.dz << " " << c.inset;
        if (c.inset == 0.0) { EXPECT_EQ(point_clear(&mesh.m, &lp, p), c.clear) << c.dz; }
    }
    // No model under the point: clear.
    EXPECT_EQ(point_clear(&mesh.m, &lp, vec3{40, 40, -100}), 1);
}

// The along-guide projection: a macro whose end runs into the model is rebuilt as a straight
// line to a free end found beside its first point; a clear macro and the kinds projected as they
// are keep their end.
struct along_case {
    const char* name;
    int kind;
    vec3 last;       // relative to the path point
    int flag;        // expected flag
    double end_x;    // expected x of the projection's outer end
};
class MacroProjectAlong : public MacroProject, public ::testing::WithParamInterface<along_case> {};

TEST_P(MacroProjectAlong, EndKeptOrSearched) {
    const along_case c = GetParam();
    const std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    link_params lp = check_params();
    lp.macro.retract_length = 2.0;
    const vec3 from{-6, 0, project_rest_z(&mesh.m, -6, 0)};
    const vec3 last{from.x + c.last.x, from.y + c.last.y, from.z + c.last.z};
    const vec3 mid{(from.x + last.x) / 2, (from.y + last.y) / 2, (from.z + last.z) / 2};
    link_macro_owner mac = make_macro(link_macro_retract, c.kind, {from, mid, last});
    int flag = 0;
    plist_owner proj{macro_project_along_guide(mac.get(), &lp, &mesh.m, &flag)};
    ASSERT_TRUE(proj);
    ASSERT_GE(proj->count, 2);
    EXPECT_EQ(flag, c.flag);
    EXPECT_NEAR(proj->points[proj->count - 1].x, c.end_x, 0.05);
    EXPECT_NEAR(proj->points[0].x, from.x, 1e-9);
    for (int i = 0; i < proj->count; ++i) {
        const vec3& p = proj->points[i];
        EXPECT_GE(p.z, project_rest_z(&mesh.m, p.x, p.y) - link_engine_clearance(&mesh.m, 0) - 0.1)
            << p.x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroProjectAlong,
    ::testing::Values(
        // Outward and rising: clear as built.
        along_case{"ClearOutward", 4, vec3{-3, 0, 1}, 0, -9.0},
        // Into the flank: the end search turns nothing and takes the point 0.2 behind the path
        // point, raised by the retract length.
        along_case{"IntoTheFlank", 4, vec3{3, 0, 0.5}, 1, -6.2},
        // Kind 0 is projected as it is, flag set.
        along_case{"PlainKindAsBuilt", 0, vec3{-3, 0, 1}, 1, -9.0}),
    [](const ::testing::TestParamInfo<along_case>& i) { return std::string(i.param.name); });

// The strict trim keeps the projection up to its last point whose drop test is free.
TEST_F(MacroProject, TrimCollidingEndKeepsUpToTheLastFreePoint) {
    const std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    ASSERT_GE(model_build_grid(&mesh.m), 0);  // the drop test reads the grid's cells
    struct trim_case {
        std::vector<vec3> pts;
        int result;
        int count;
    };
    const vec3 free_a{-9, 0, 5}, free_b{-5, 0, 5}, in_a{-2, 0, 3}, in_b{0, 0, 2};
    for (const trim_case& c : {trim_case{{free_a, free_b, in_a, in_b}, 1, 2},
                               trim_case{{free_a, in_a, free_b}, 0, 3},
                               trim_case{{in_a, in_b}, 0, 2}}) {
        plist_owner path{plist_new(8, 0)};
        for (std::size_t i = 0; i < c.pts.size(); ++i)
            ASSERT_GE(plist_append(path.get(), static_cast<double>(i), &c.pts[i], 0, nullptr, 0), 0);
        EXPECT_EQ(macro_trim_colliding_end(path.get(), &mesh.m), c.result);
        EXPECT_EQ(path->count, c.count);
    }
}

// Points lying more than step_min above the macro are raised by the lift; the others stay.
TEST_F(MacroProject, RaiseAboveGuideOnlyWherePointsLeftTheMacro) {
    const std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_min = 0.05;
    link_macro_owner mac = make_macro(link_macro_retract, 5, {{0, 0, 2}, {10, 0, 2}});
    pcurve_owner guide{pcurve_from_curve(mac.get())};
    ASSERT_TRUE(guide);
    mesh.m.guide = guide.get();
    plist_owner path{plist_new(8, 0)};
    const double dz[] = {0.0, 0.04, 0.06, 1.0, -0.5};
    for (int i = 0; i < 5; ++i) {
        const vec3 p{2.0 * i, 0.0, 2.0 + dz[i]};
        ASSERT_GE(plist_append(path.get(), 2.0 * i, &p, 0, nullptr, 0), 0);
    }
    EXPECT_EQ(raise_above_guide(path.get(), &mesh.m, 0.0), 0);
    EXPECT_EQ(raise_above_guide(path.get(), &mesh.m, 0.3), 1);
    mesh.m.guide = nullptr;
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(path->points[i].z, 2.0 + dz[i] + (dz[i] > 0.05 ? 0.3 : 0.0), 1e-9) << i;
}

// Property: on the pyramid and seeded terrains no projected point of a macro lies below the
// tool re-dropped at its x, y by more than the clearance (kinds whose tool is not shrunk for the
// projection; the tangent kinds 3, 4 and 16 drop a tool smaller by step_min on purpose).
class MacroProjectDrop : public ::testing::TestWithParam<unsigned> {};

TEST_P(MacroProjectDrop, ProjectedPointsRestOnOrAboveTheMesh) {
    const std::vector<tri3> tris =
        GetParam() == 0 ? testkit::pyramid(5.0) : testkit::terrain(GetParam());
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    link_params lp = check_params();
    for (const int kind : {0, 5, 12}) {
        for (const int type : {link_macro_approach, link_macro_retract}) {
            link_macro_owner mac =
                make_macro(type, kind, {{-6, -2, -5}, {-2, 1, -4}, {3, 2, -3}, {7, -1, -2}});
            plist_owner proj{macro_project_on_model(mac.get(), &lp, &mesh.m)};
            ASSERT_TRUE(proj);
            ASSERT_GE(proj->count, 2);
            for (int i = 0; i < proj->count; ++i) {
                const vec3& p = proj->points[i];
                EXPECT_GE(p.z, project_rest_z(&mesh.m, p.x, p.y) - link_engine_clearance(&mesh.m, 0))
                    << "kind " << kind << " type " << type << " at " << p.x << " " << p.y << " z " << p.z;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, MacroProjectDrop, ::testing::Values(0U, 3U, 11U));

// The floor z = 0 over [-10, 10]^2 and a block [-2, 2] x [-10, 10] of height 3 on it, all
// times s.
std::vector<tri3> drop_block(double s) {
    return testkit::height_mesh(-10 * s, -10 * s, 10 * s, 10 * s, 40,
                                [s](double x, double) { return std::fabs(x) <= 2.0 * s ? 3.0 * s : 0.0; });
}

// The drop test of a macro runs its stations with the link checks' clearance: a tool shrunk by
// it must still be a tool. A straight macro along the floor across the block rises over it at
// every unit scale; every dropped point rests on the block or the floor, within that clearance.
class MacroDropScale : public ::testing::TestWithParam<double> {};

TEST_P(MacroDropScale, MacroAcrossABlockRisesOverItAtEveryScale) {
    const double s = GetParam();
    testkit::mesh_model mesh{drop_block(s), testkit::make_tool(tool_type_ball, s, s)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5 * s;
    mesh.m.step_min = 0.05 * s;
    link_macro_owner mac = make_macro(link_macro_retract, 5, {{-6 * s, 0, s}, {6 * s, 0, s}});
    plist_owner path{macro_drop_test(&mesh.m, mac.get(), nullptr)};
    ASSERT_TRUE(path);
    double top = -HUGE_VAL;
    for (int i = 0; i < path->count; ++i) {
        const vec3& p = path->points[i];
        top = std::max(top, p.z);
        EXPECT_GE(p.z, project_rest_z(&mesh.m, p.x, p.y) - link_engine_clearance(&mesh.m, 0)) << p.x / s;
    }
    EXPECT_NEAR(top, 4.0 * s, 1e-6 * s) << "the drop must ride over the block";
}

// The along-guide projection drops a tool thinned by step_min. A retract that runs level over
// the floor beside the block, where the tool rests at the macro's height, stays on the macro at
// every unit scale: a station below it is put onto it, also where step_min is below a
// hundred-thousandth of a model unit.
TEST_P(MacroDropScale, AlongGuideProjectionOverTheFloorStaysOnTheMacroAtEveryScale) {
    const double s = GetParam();
    testkit::mesh_model mesh{drop_block(s), testkit::make_tool(tool_type_ball, s, s)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5 * s;
    mesh.m.step_min = 0.01 * s;
    link_params lp = check_params();
    link_macro_owner mac =
        make_macro(link_macro_retract, 4, {{-6 * s, 0, s}, {-7.5 * s, 0, s}, {-9 * s, 0, s}});
    int flag = 0;
    plist_owner proj{macro_project_along_guide(mac.get(), &lp, &mesh.m, &flag)};
    ASSERT_TRUE(proj);
    ASSERT_GE(proj->count, 2);
    EXPECT_NEAR(proj->points[0].x, -6.0 * s, 1e-9 * s);
    for (int i = 0; i < proj->count; ++i) {
        const vec3& p = proj->points[i];
        EXPECT_NEAR(p.z, s, 1e-9 * s) << "at x " << p.x / s;
        EXPECT_NEAR(p.z, project_rest_z(&mesh.m, p.x, p.y), 1e-9 * s) << "at x " << p.x / s;
    }
}

// The end test of the along-guide projection widens the tool by its inset, the same fraction
// of the tool at every unit scale. The block's side runs from the floor at x = -2.5 up to its
// top at x = -2 (a face of slope 6); a ball of radius 1 over the floor at x = -3.4 clears it by
// 0.056, so a macro ending there passes as built with an inset of 0.02 radii and is rebuilt
// with one of 0.1 radii (which a fixed cap of 0.2 had given every tool below radius 2).
TEST_P(MacroDropScale, AlongGuideEndTestWidensTheToolByTheSameFractionAtEveryScale) {
    const double s = GetParam();
    testkit::mesh_model mesh{
        testkit::height_mesh(-10 * s, -10 * s, 10 * s, 10 * s, 40,
                             [s](double x, double) { return std::fabs(x) < 2.25 * s ? 3.0 * s : 0.0; }),
        testkit::make_tool(tool_type_ball, s, s)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5 * s;
    mesh.m.step_min = 0.01 * s;
    link_params lp = check_params();
    link_macro_owner mac =
        make_macro(link_macro_retract, 4, {{-6 * s, 0, s}, {-4.7 * s, 0, s}, {-3.4 * s, 0, s}});
    int flag = 0;
    plist_owner proj{macro_project_along_guide(mac.get(), &lp, &mesh.m, &flag)};
    ASSERT_TRUE(proj);
    ASSERT_GE(proj->count, 2);
    EXPECT_EQ(flag, 0) << "the macro's end clears the block by more than the inset";
    EXPECT_NEAR(proj->points[proj->count - 1].x, -3.4 * s, 1e-5 * s);
}

// A millimetre part in metres, in millimetres, in micrometres and in inches.
INSTANTIATE_TEST_SUITE_P(Scales, MacroDropScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
