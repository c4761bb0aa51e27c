// Connections with the model check: the lifts above the model, the start point test, the link
// curves dropped onto the model and the direct-link test, on small triangle meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geom/link_params.h"
#include "geom/model.h"
#include "models/model_grid.h"
#include "paths/emit.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/sink.h"
#include "testkit/nc_recorder.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// Height of the mesh under (x, y), or -inf outside it.
double surface_z(const std::vector<tri3>& tris, double x, double y) {
    double best = -HUGE_VAL;
    for (const tri3& t : tris) {
        const vec3 &a = t.v[0], &b = t.v[1], &c = t.v[2];
        const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
        if (std::fabs(d) < 1e-12) continue;
        const double l1 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
        const double l2 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
        const double l3 = 1.0 - l1 - l2;
        if (l1 < -1e-9 || l2 < -1e-9 || l3 < -1e-9) continue;
        best = std::max(best, l1 * a.z + l2 * b.z + l3 * c.z);
    }
    return best;
}

link_params lift_params() {
    link_params lp{};
    lp.safety_distance = 1.0;
    lp.clearance_height = 50.0;
    lp.infeed_check = 1;
    lp.link_mode = link_mode_direct;
    return lp;
}

class LinkLift : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mesh.ok);
        mesh.m.step_max = 0.5;
        mesh.m.step_min = 0.05;
        link_run_start();
        (void)link_state_reset();
    }
    void at(vec3 p) {
        g_link_state.last_position = g_link_state.previous_position = p;
        g_link_state.position_known = 1;
    }
    std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    testkit::nc_recorder rec;
};

double highest_move(const testkit::nc_recorder& rec) {
    double z = -HUGE_VAL;
    for (const auto& mv : rec.moves()) z = std::max(z, mv.p.z);
    return z;
}

TEST_F(LinkLift, AlreadyAtThePositionSendsNothing) {
    link_params lp = lift_params();
    lp.lift_mode = 1;
    at(vec3{-8, 0, 1});
    EXPECT_EQ(link_collision_check(vec3{-8.0005, 0.0009, 1.0}, vec3{0, 0, 0}, 0, &lp, &mesh.m), 0);
    EXPECT_TRUE(rec.moves().empty());
}

// The crossing height over the pyramid (top 5) by lift mode, from one side to the other.
struct lift_mode_case {
    int lift_mode;
    double clearance;
    double lo, hi;  // bounds of the highest move
};
class LinkLiftModes : public LinkLift, public ::testing::WithParamInterface<lift_mode_case> {};

TEST_P(LinkLiftModes, CrossingHeight) {
    const lift_mode_case c = GetParam();
    link_params lp = lift_params();
    lp.lift_mode = static_cast<std::int16_t>(c.lift_mode);
    lp.clearance_height = c.clearance;
    at(vec3{-9, 0, 1});
    ASSERT_EQ(link_collision_check(vec3{9, 0, 1}, vec3{9, 1, 1}, 0, &lp, &mesh.m), 0);
    ASSERT_FALSE(rec.moves().empty());
    EXPECT_GE(highest_move(rec), c.lo);
    EXPECT_LE(highest_move(rec), c.hi);
    const auto& last = rec.moves().back();
    EXPECT_NEAR(last.p.x, 9.0, 1e-9);
    EXPECT_NEAR(last.p.z, 1.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLiftModes,
    ::testing::Values(
        // Straight lift: the top of the shaft-wide tool along the line plus the safety distance,
        // far below the safety plane.
        lift_mode_case{1, 50.0, 6.0 - 1e-6, 7.5},
        // Highest contact below a high safety plane: no lift.
        lift_mode_case{2, 50.0, 50.0 - 1e-9, 50.0 + 1e-9},
        // Highest contact above a low safety plane (3, less safety 1): lifted over the top.
        lift_mode_case{2, 3.0, 6.0 - 1e-6, 8.0},
        // Without a lift mode the low plane is taken as it is.
        lift_mode_case{0, 3.0, 3.0 - 1e-9, 3.0 + 1e-9}));

TEST_F(LinkLift, StartPointInCollisionIsRefusedBeforeAnythingIsSent) {
    link_params lp = lift_params();
    lp.lift_mode = 1;
    lp.clearance_height = 3.0;
    lp.check_start_point = 2;
    EXPECT_EQ(link_collision_check(vec3{0, 0, 0}, vec3{1, 0, 0}, 0, &lp, &mesh.m),
              link_start_blocked);
    EXPECT_TRUE(rec.moves().empty());
    EXPECT_EQ(rec.count("msg 5502,0"), 1);
}

// The job end in a tilted output frame goes straight up from the last position, here 1.5 over
// the apex of the pyramid where the unit ball rests at 6: to the plane at 3 as it is, or, with
// lift_mode 2 (or 1 with the start-point check), past the highest contact under the tool by
// the safety distance.
TEST_F(LinkLift, TiltedJobEndLiftsByTheHighestContact) {
    struct end_case {
        const char* name;
        std::int16_t lift_mode;
        std::int16_t check_start_point;
        double clearance;
        double top;
    };
    const end_case cases[] = {
        {"PlaneOnly", 0, 0, 3.0, 3.0},
        {"HighestContact", link_lift_highest_mode, 0, 3.0, 7.0},
        {"StraightWithStartCheck", link_lift_straight_mode, 1, 3.0, 7.0},
        {"StraightWithoutStartCheck", link_lift_straight_mode, 0, 3.0, 3.0},
        {"HighestContactBelowAHighPlane", link_lift_highest_mode, 0, 50.0, 50.0},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        (void)link_state_reset();
        g_link_state.axes_tilted = 1;
        at(vec3{0, 0, 7.5});
        sink_reset();  // the previous case's move is not the sink's to skip
        rec.clear();
        link_params lp = lift_params();
        lp.lift_mode = c.lift_mode;
        lp.check_start_point = c.check_start_point;
        lp.clearance_height = c.clearance;
        const int r = emit_job_end(&lp, &mesh.m);
        g_link_state.axes_tilted = 0;
        ASSERT_EQ(r, 0);
        ASSERT_EQ(rec.moves().size(), 1U);
        EXPECT_NEAR(rec.moves().back().p.z, c.top, 1e-3);
        EXPECT_EQ(rec.moves().back().p.x, 0.0);
        EXPECT_EQ(rec.moves().back().p.y, 0.0);
    }
}

// In strict mode the lifted job end first drops the tool at the last position: a tool that
// rests above it there (the last position lies inside the pyramid's apex) is a collision,
// message 5501 and -2, and nothing is sent; a free last position is lifted as before.
TEST_F(LinkLift, StrictTiltedJobEndRefusesALastPositionInCollision) {
    ASSERT_EQ(model_build_grid(&mesh.m), 1);  // the drop test takes its candidates from the grid
    for (const double z : {5.5, 7.5}) {
        SCOPED_TRACE(z);
        link_run_start();
        (void)link_state_reset();
        g_link_state.axes_tilted = 1;
        at(vec3{0, 0, z});
        sink_reset();
        rec.clear();
        link_params lp = lift_params();
        lp.lift_mode = link_lift_highest_mode;
        lp.clearance_height = 3.0;
        lp.macro_fail_fatal = 1;
        const int r = emit_job_end(&lp, &mesh.m);
        g_link_state.axes_tilted = 0;
        const bool collides = z < 6.0;
        EXPECT_EQ(r, collides ? link_collision : 0);
        EXPECT_EQ(rec.count("msg 5501,0"), collides ? 1 : 0);
        EXPECT_EQ(rec.moves().size(), collides ? 0U : 1U);
    }
}

TEST_F(LinkLift, FirstConnectionWithoutStartTestTakesThePlaneWithoutLift) {
    link_params lp = lift_params();
    lp.lift_mode = 1;
    lp.clearance_height = 3.0;
    ASSERT_EQ(link_collision_check(vec3{0, 0, 0}, vec3{1, 0, 0}, 0, &lp, &mesh.m), 0);
    EXPECT_DOUBLE_EQ(highest_move(rec), 3.0);
    // With the start test of mode 2 a free start point goes through the plane as well.
    (void)link_state_reset();
    rec.clear();
    lp.lift_mode = 2;
    lp.check_start_point = 2;
    ASSERT_EQ(link_collision_check(vec3{30, 30, 0}, vec3{31, 30, 0}, 0, &lp, &mesh.m), 0);
    EXPECT_DOUBLE_EQ(highest_move(rec), 3.0);
}

TEST_F(LinkLift, LiftsNeverNegative) {
    link_params lp = lift_params();
    double lift = -1.0;
    EXPECT_EQ(link_lift_highest(vec3{-9, 0, 0}, vec3{9, 0, 0}, &lp, &mesh.m, &lift), 0);
    EXPECT_EQ(lift, 0.0);
    lp.clearance_height = 2.0;
    EXPECT_EQ(link_lift_highest(vec3{-9, 0, 0}, vec3{9, 0, 0}, &lp, &mesh.m, &lift), 1);
    EXPECT_GT(lift, 3.9);
}

// A direct connection is dropped along the straight line: every sent point rests on or above
// the mesh, and the last is the target.
class LinkDrop : public ::testing::TestWithParam<unsigned> {};

TEST_P(LinkDrop, DirectLinkPointsRestOnOrAboveTheMesh) {
    const std::vector<tri3> tris =
        GetParam() == 0 ? testkit::pyramid(5.0) : testkit::terrain(GetParam());
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    testkit::nc_recorder rec;
    link_run_start();
    (void)link_state_reset();
    link_params lp = lift_params();
    const vec3 from{-7, -3, surface_z(tris, -7, -3)};
    const vec3 to{7, 4, surface_z(tris, 7, 4)};
    ASSERT_EQ(emit_tool_position(from, 1, 0.0), 0);
    rec.clear();
    g_link_state.on_model_factor = 100.0;  // never refuse the dropped path
    ASSERT_EQ(link_collision_check(to, vec3{8, 4, to.z}, 1, &lp, &mesh.m), 0);
    ASSERT_GE(rec.moves().size(), 2U);
    const double clr = link_engine_clearance(&mesh.m, 1);
    for (const auto& mv : rec.moves())
        EXPECT_GE(mv.p.z, surface_z(tris, mv.p.x, mv.p.y) - clr) << mv.p.x << " " << mv.p.y;
    EXPECT_NEAR(rec.moves().back().p.x, to.x, 1e-9);
    EXPECT_NEAR(rec.moves().back().p.z, to.z, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Meshes, LinkDrop, ::testing::Values(0U, 3U, 11U));

// A direct connection by link mode: the smooth curve needs a direction (p != q), else the
// straight line is dropped; mode 0 drops nothing, and since the plain straight move would cut
// through the pyramid, it goes through the safety plane.
struct lift_direct_case {
    const char* name;
    int link_mode;
    vec3 q;
    bool dropped;  // more than the target point sent, all below the safety plane; else over it
};
class LinkDirectModes : public LinkLift, public ::testing::WithParamInterface<lift_direct_case> {};

TEST_P(LinkDirectModes, DroppedOrStraight) {
    const lift_direct_case c = GetParam();
    link_params lp = lift_params();
    lp.link_mode = static_cast<std::int16_t>(c.link_mode);
    g_link_state.on_model_factor = 100.0;
    at(vec3{-9, 0, 0.5});
    const vec3 p{9, 0, 0.5};
    ASSERT_EQ(link_collision_check(p, c.q, 1, &lp, &mesh.m), 0);
    ASSERT_FALSE(rec.moves().empty());
    EXPECT_GT(rec.moves().size(), 1u);
    EXPECT_GT(highest_move(rec), 5.0);  // over the top of the pyramid
    if (c.dropped)
        EXPECT_LT(highest_move(rec), 50.0);
    else
        EXPECT_NEAR(highest_move(rec), 50.0, 1e-9);
    EXPECT_NEAR(rec.moves().back().p.x, 9.0, 1e-9);
    EXPECT_NEAR(rec.moves().back().p.z, 0.5, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkDirectModes,
    ::testing::Values(lift_direct_case{"StepoverCurveWithoutDirection", 3, vec3{9, 0, 0.5}, true},
                      lift_direct_case{"Straight", 1, vec3{9, 1, 0.5}, true},
                      lift_direct_case{"NoModelCheck", 0, vec3{9, 1, 0.5}, false}),
    [](const ::testing::TestParamInfo<lift_direct_case>& i) { return std::string(i.param.name); });

TEST_F(LinkLift, DirectLinkFreeOnlyWhereTheLineStaysOnTheModel) {
    link_params lp = lift_params();
    // Across the top at low height: the tool rises over the pyramid.
    at(vec3{-9, 0, 0});
    EXPECT_EQ(direct_link_free(vec3{9, 0, 0}, &mesh.m, &lp), 0);
    // High above the model: free.
    at(vec3{-9, 0, 20});
    EXPECT_EQ(direct_link_free(vec3{9, 0, 20}, &mesh.m, &lp), 1);
    // Without the model check or in strict mode it counts as free.
    at(vec3{-9, 0, 0});
    lp.infeed_check = 0;
    EXPECT_EQ(direct_link_free(vec3{9, 0, 0}, &mesh.m, &lp), 1);
}

// Surface adaptation of macro_create_link: which macros turn to the surface normal.
struct adapt_case {
    const char* name;
    int type;
    int plain_retract;
    vec3 from;
    int kind;       // expected kind of the built macro
    bool tilted;    // expected axis off the vertical
};
class MacroAdapt : public LinkLift, public ::testing::WithParamInterface<adapt_case> {};

TEST_P(MacroAdapt, KindAndAxis) {
    const adapt_case c = GetParam();
    macro_params mp{};
    mp.approach_kind = mp.retract_kind = macro_kind_vertical;
    mp.approach_length = mp.retract_length = 2.0;
    macro_adapt_plain_retract_set(c.plain_retract);
    macro_adapt_set(1);
    const vec3 to{c.from.x + 1.0, c.from.y, c.from.z};
    const vec3 caller_axis{0, 0, 1};
    if (c.type == link_macro_retract) {
        // The first retract after switching on is never adapted.
        link_macro* first = macro_create_link(&mesh.m, c.type, &c.from, &to, &mp, 0, nullptr, 0,
                                              &caller_axis, 0.0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->kind, macro_kind_vertical);
        macro_free(first);
    }
    link_macro* mac = macro_create_link(&mesh.m, c.type, &c.from, &to, &mp, 0, nullptr, 0,
                                        &caller_axis, 0.0);
    macro_adapt_set(0);
    macro_adapt_plain_retract_set(0);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(mac->kind, c.kind);
    EXPECT_EQ(std::fabs(mac->tool_axis.z - 1.0) > 1e-6, c.tilted);
    macro_free(mac);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroAdapt,
    ::testing::Values(
        // On the pyramid's flank (slope 0.5 in x) the approach follows the normal.
        adapt_case{"ApproachOnFlank", link_macro_approach, 0, vec3{-5, 0, 2.5}, 20, true},
        adapt_case{"RetractOnFlank", link_macro_retract, 0, vec3{-5, 0, 2.5}, 20, true},
        // A plain retract stays vertical when asked.
        adapt_case{"PlainRetractKept", link_macro_retract, 1, vec3{-5, 0, 2.5},
                   macro_kind_vertical, false},
        // No model under the point: kind and axis stay.
        adapt_case{"NoModelBelow", link_macro_approach, 0, vec3{40, 40, 0}, macro_kind_vertical,
                   false}),
    [](const ::testing::TestParamInfo<adapt_case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarnwick
