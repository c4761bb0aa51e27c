// When a link target counts as reached, and what the direct-link test answers when its drop
// fails. A steep link from the floor beside a block up onto its top is short: at a small unit
// scale the whole link is a few thousandths long, and it must still be tested and go over the
// part. A target a tiny fraction of the tool radius away is reached at every scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "cycle/base/messages.h"
#include "geom/link_params.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/sink.h"
#include "testkit/nc_recorder.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

// The floor z = 0 over [-10, 10]^2 and on it a block [-2, 2] x [-10, 10] of height 3 with
// vertical walls, all times s.
// Each quad (corners in order) as two triangles, all times s.
std::vector<tri3> reach_quads(double s, std::initializer_list<std::array<vec3, 4>> quads) {
    std::vector<tri3> t;
    for (std::array<vec3, 4> q : quads) {
        for (vec3& v : q) v = {v.x * s, v.y * s, v.z * s};
        t.push_back(tri3{{q[0], q[1], q[2]}});
        t.push_back(tri3{{q[0], q[2], q[3]}});
    }
    return t;
}

std::vector<tri3> reach_block(double s) {
    return reach_quads(s, {{{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}},
                           {{{-2, -10, 3}, {2, -10, 3}, {2, 10, 3}, {-2, 10, 3}}},
                           {{{-2, -10, 0}, {-2, 10, 0}, {-2, 10, 3}, {-2, -10, 3}}},
                           {{{2, -10, 0}, {2, 10, 0}, {2, 10, 3}, {2, -10, 3}}}});
}

vec3 reach_scaled(vec3 p, double s) { return {p.x * s, p.y * s, p.z * s}; }

// A ball of radius s on the scaled block; the link checks of the emitter with the model check
// on and straight links.
class LinkReach : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mesh.ok);
        mesh.m.step_max = 0.5 * s;
        mesh.m.step_min = 0.05 * s;
        link_run_start();
        (void)link_state_reset();
        lp.safety_distance = 1.0 * s;
        lp.clearance_height = 50.0 * s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_direct;
    }
    void TearDown() override { (void)cancel_poll_set(nullptr); }
    void at(vec3 p) {
        g_link_state.last_position = g_link_state.previous_position = p;
        g_link_state.position_known = 1;
        (void)sink_move(&p, sink_flag_cut);
        rec.clear();
    }
    double s = GetParam();
    testkit::mesh_model mesh{reach_block(s), testkit::make_tool(tool_type_ball, s, s)};
    link_params lp{};
    testkit::nc_recorder rec;
};

// On the floor beside the wall, and on the block top: the straight link between them cuts the
// rim. At scale 1e-3 it is 0.002 long in plan and 0.003 in z.
constexpr vec3 reach_beside_wall{-3.0, 0.0, 1.0};
constexpr vec3 reach_on_top{-1.0, 0.0, 4.0};

TEST_P(LinkReach, ShortLinkPastTheRimIsTestedAndGoesOver) {
    at(reach_scaled(reach_beside_wall, s));
    const vec3 to = reach_scaled(reach_on_top, s);
    EXPECT_EQ(direct_link_free(to, &mesh.m, &lp), 0);
    const vec3 next = reach_scaled({-1.0, 1.0, 4.0}, s);
    ASSERT_EQ(link_collision_check(to, next, 1, &lp, &mesh.m), 0);
    ASSERT_FALSE(rec.moves().empty()) << "the link was taken as reached";
    const vec3 end = rec.moves().back().p;
    EXPECT_NEAR(end.x, to.x, 1e-9 * s);
    EXPECT_NEAR(end.y, to.y, 1e-9 * s);
    EXPECT_NEAR(end.z, to.z, 1e-9 * s);
    double top = -HUGE_VAL;
    for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
    EXPECT_NEAR(top, lp.clearance_height, 1e-9 * s) << "the link must go over the part";
}

// A target a ten-thousandth of the radius away is reached: nothing is sent and the direct
// test does not look. One a hundredth of the radius away is a real (free) link.
TEST_P(LinkReach, ReachedOnlyWithinAFractionOfTheRadius) {
    const vec3 from = reach_scaled(reach_beside_wall, s);
    struct reach_case {
        double shift;  // in tool radii, in x, y and z
        bool reached;
    };
    for (const reach_case c : {reach_case{1e-4, true}, reach_case{1e-2, false}}) {
        at(from);
        const vec3 to{from.x - c.shift * s, from.y + c.shift * s, from.z + c.shift * s};
        EXPECT_EQ(direct_link_free(to, &mesh.m, &lp), 1) << c.shift;
        ASSERT_EQ(link_collision_check(to, {to.x, to.y + s, to.z}, 1, &lp, &mesh.m), 0);
        EXPECT_EQ(rec.moves().empty(), c.reached) << c.shift;
        if (!c.reached && !rec.moves().empty()) {
            EXPECT_NEAR(rec.moves().back().p.x, to.x, 1e-9 * s);
            EXPECT_NEAR(rec.moves().back().p.z, to.z, 1e-9 * s);
        }
    }
}

int reach_cancel_now() { return 1; }

// A drop along a long link on a fine step that is stopped part way has not tested the rest of
// the link: it is not known to be free, though the same drop run through finds it clear.
TEST_P(LinkReach, FailedDropIsNotFree) {
    mesh.m.step_max = 0.002 * s;
    mesh.m.step_min = 0.001 * s;
    const vec3 to = reach_scaled({8.0, 0.0, 5.0}, s);
    at(reach_scaled({-8.0, 0.0, 5.0}, s));
    EXPECT_EQ(direct_link_free(to, &mesh.m, &lp), 1) << "clear of the block by a radius";
    (void)cancel_poll_set(reach_cancel_now);
    at(reach_scaled({-8.0, 0.0, 5.0}, s));
    EXPECT_EQ(direct_link_free(to, &mesh.m, &lp), 0);
}

// A rib of width 0.05 and height 2 standing on the floor, all times s.
std::vector<tri3> reach_rib(double s) {
    return reach_quads(s, {{{{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}},
                           {{{0.2, -10, 2}, {0.25, -10, 2}, {0.25, 10, 2}, {0.2, 10, 2}}},
                           {{{0.2, -10, 0}, {0.2, 10, 0}, {0.2, 10, 2}, {0.2, -10, 2}}},
                           {{{0.25, -10, 0}, {0.25, 10, 0}, {0.25, 10, 2}, {0.25, -10, 2}}}});
}

// A small ball on a coarse step: the drop along a link across the rib puts stations on the
// floor on either side of it, each too far from it to touch it. The link moves between them
// must still be tested, and the link goes over the rib.
TEST_P(LinkReach, CoarseDropAcrossAThinRibGoesOver) {
    testkit::mesh_model rib{reach_rib(s), testkit::make_tool(tool_type_ball, 0.1 * s, 0.1 * s)};
    ASSERT_TRUE(rib.ok);
    rib.m.step_max = 0.5 * s;
    rib.m.step_min = 0.05 * s;
    for (const int mode : {int{link_mode_direct}, 2}) {
        lp.link_mode = static_cast<std::int16_t>(mode);
        at(reach_scaled({-1.0, 0.0, 0.1}, s));
        const vec3 to = reach_scaled({1.0, 0.0, 0.1}, s);
        ASSERT_EQ(link_collision_check(to, reach_scaled({1.0, 1.0, 0.1}, s), 1, &lp, &rib.m), 0);
        double top = -HUGE_VAL;
        for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
        EXPECT_NEAR(top, lp.clearance_height, 1e-9 * s) << "link mode " << mode;
    }
}

// A millimetre part in metres, in millimetres, in micrometres and in inches.
INSTANTIATE_TEST_SUITE_P(Scales, LinkReach, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
