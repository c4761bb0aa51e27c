// Connections in an output frame that differs from the model's frame (lift_mode 0): the tool
// climbs off the model at the last position before the safety-plane move and comes down the
// same way at the target after it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/csys.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "testkit/nc_recorder.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

void frames(const vec3& b_origin) {
    const vec3 origin{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    csys_set_a(&origin, &x, &y, &z);
    csys_set_b(&b_origin, &x, &y, &z);
    ASSERT_EQ(csys_init(), 1);
}

vec3 out(vec3 p) {
    csys_a_to_b(&p);
    return p;
}

struct tilted_case {
    const char* name;
    vec3 b_origin;     // the output frame's origin; (0, 0, 0) makes the frames equal
    vec3 last, p;      // last position and target (p lies in the pyramid where lifted)
    double lift_last;  // expected climb at the last position (0: no retract is sent)
    double lift_p;     // expected climb at p (0: no approach is sent)
};

class LinkTilted : public ::testing::TestWithParam<tilted_case> {
protected:
    void TearDown() override { frames(vec3{0, 0, 0}); }
};

TEST_P(LinkTilted, LiftsAroundTheSafetyPlaneMove) {
    const tilted_case c = GetParam();
    frames(c.b_origin);
    // Pyramid of height 5; a ball of radius 0.5 climbs in steps of 1.0 (the smallest step).
    const std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 0.5, 0.5)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    link_run_start();
    (void)link_state_reset();
    g_link_state.last_position = g_link_state.previous_position = c.last;
    g_link_state.position_known = 1;
    testkit::nc_recorder rec;
    link_params lp{};
    lp.safety_distance = 1.0;
    lp.clearance_height = 50.0;
    lp.infeed_check = 1;
    lp.lift_mode = 0;
    ASSERT_EQ(link_collision_check(c.p, c.p, 0, &lp, &mesh.m), 0);
    const auto& mv = rec.moves();
    ASSERT_GE(mv.size(), 2U);
    const vec3 last_out = out(c.last);
    const vec3 p_out = out(c.p);
    if (c.lift_last > 0.0) {
        // The first move goes straight up from the last position by the climb.
        EXPECT_NEAR(mv.front().p.x, last_out.x, 1e-9);
        EXPECT_NEAR(mv.front().p.y, last_out.y, 1e-9);
        EXPECT_NEAR(mv.front().p.z, last_out.z + c.lift_last, 1e-9);
    } else {
        EXPECT_NEAR(mv.front().p.z, 50.0 + out(vec3{}).z, 1e-9) << "straight to the plane";
    }
    // The move ends at p; with a climb at p the move before it is the raised p.
    EXPECT_NEAR(mv.back().p.x, p_out.x, 1e-9);
    EXPECT_NEAR(mv.back().p.z, p_out.z, 1e-9);
    const auto& before = mv[mv.size() - 2];
    EXPECT_NEAR(before.p.x, p_out.x, 1e-9);
    EXPECT_NEAR(before.p.z, p_out.z + (c.lift_p > 0.0 ? c.lift_p : lp.safety_distance), 1e-9);
    for (const auto& m : mv) EXPECT_LE(m.p.z, 50.0 + out(vec3{}).z + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTilted,
    ::testing::Values(
        // Both ends inside the pyramid: climbs of whole steps until the box top (5) is reached
        // (another step is tried while z + 1 stays below it).
        tilted_case{"BothEndsLifted", vec3{100, 0, 0}, vec3{0, 0, 1}, vec3{2, 0, 2}, 3.0, 2.0},
        // The last position is free above the flank; only the target climbs.
        tilted_case{"OnlyTargetLifted", vec3{100, 0, 0}, vec3{-9, 0, 3}, vec3{2, 0, 2}, 0.0, 2.0},
        // Equal frames: no climb at all, even inside the model.
        tilted_case{"EqualFramesNoLift", vec3{0, 0, 0}, vec3{0, 0, 1}, vec3{2, 0, 2}, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<tilted_case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarnwick
