// Straight links past a rim: a steep link from the floor beside a raised block up past the
// block's edge is short in plan but cuts the edge. The connection must go over the part
// instead, with or without the model check of the link curves; a link clear of the block stays
// one straight move. Every move is measured against the triangles by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "contact/curve_contact_path.h"
#include "geom/link_params.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/sink.h"
#include "testkit/nc_recorder.h"
#include "testkit/pof_verify.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// The floor z = 0 over [-10, 10]^2 and on it a block [-2, 2] x [-10, 10] of height 3 with
// vertical walls: its edges at x = -2 and x = 2, z = 3 are the rims.
std::vector<tri3> block_on_floor() {
    std::vector<tri3> t;
    auto quad = [&t](vec3 a, vec3 b, vec3 c, vec3 d) {
        t.push_back(tri3{{a, b, c}});
        t.push_back(tri3{{a, c, d}});
    };
    quad({-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0});
    quad({-2, -10, 3}, {2, -10, 3}, {2, 10, 3}, {-2, 10, 3});
    quad({-2, -10, 0}, {-2, 10, 0}, {-2, 10, 3}, {-2, -10, 3});
    quad({2, -10, 0}, {2, 10, 0}, {2, 10, 3}, {2, -10, 3});
    return t;
}

testkit::stl_mesh oracle_mesh(const std::vector<tri3>& tris) {
    testkit::stl_mesh mesh;
    for (const tri3& tr : tris) {
        std::array<testkit::vec, 3> f{};
        for (int k = 0; k < 3; ++k) f[k] = {tr.v[k].x, tr.v[k].y, tr.v[k].z};
        mesh.tris.push_back(f);
    }
    return mesh;
}

// The smallest distance of the ball centre to the triangles along the straight moves from
// start through every recorded move, sampled at 0.01.
double closest_approach(const testkit::stl_mesh& mesh, vec3 start, const testkit::nc_recorder& rec) {
    double best = HUGE_VAL;
    vec3 a = start;
    for (const auto& mv : rec.moves()) {
        const vec3 b = mv.p;
        const double l = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        const int n = std::max(1, static_cast<int>(std::ceil(l / 0.01)));
        for (int k = 0; k <= n; ++k) {
            const double t = k / static_cast<double>(n);
            best = std::min(best, testkit::mesh_distance(mesh, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y),
                                                                a.z + t * (b.z - a.z)}));
        }
        a = b;
    }
    return best;
}

class LinkRim : public ::testing::Test {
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
        // The sink starts from the same place, so that a straight move is drawn from it.
        (void)sink_move(&p, sink_flag_cut);
        rec.clear();
    }
    std::vector<tri3> tris = block_on_floor();
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    testkit::stl_mesh oracle = oracle_mesh(tris);
    testkit::nc_recorder rec;
};

// From the floor beside the wall (touching it) up past the rim to above the block: 0.4 in
// plan, 4 in z, passing 0.8 from the rim.
constexpr vec3 beside_wall{-3.0, 0.0, 1.0};
constexpr vec3 above_block{-2.6, 0.0, 5.0};

TEST_F(LinkRim, SegmentTestFindsTheRimOfASteepMoveAndPassesAClearOne) {
    struct seg_case {
        vec3 a, b;
        int free;
    };
    const seg_case cases[] = {
        {beside_wall, above_block, 0},                    // past the rim, steep
        {above_block, beside_wall, 0},                    // the same move downwards
        {{-3.0, 0, 1.0}, {-3.0, 0, 6.0}, 1},              // straight up beside the wall
        {{-6.0, 0, 1.0}, {-4.0, 0, 3.0}, 1},              // over the floor, away from the block
        {{-3.0, 0, 4.5}, {3.0, 0, 4.5}, 1},               // over the block top, clear of it
        {{-3.0, 0, 3.5}, {3.0, 0, 3.5}, 0},               // through the block top by 0.5
        {{-3.0, 0, 1.0}, {-3.0, 0, 1.0}, 1},              // no move
    };
    for (const seg_case& c : cases) {
        EXPECT_EQ(link_segment_free(c.a, c.b, &mesh.m), c.free)
            << c.a.x << " " << c.a.z << " -> " << c.b.x << " " << c.b.z;
    }
    // Without a tool nothing can be tested: free.
    EXPECT_EQ(link_segment_free(beside_wall, above_block, nullptr), 1);
}

// The connection to a target that may be linked directly, by the model check and link mode.
struct rim_case {
    const char* name;
    int infeed_check;
    int link_mode;
    vec3 from, to;
    bool over;  // the link goes up to the safety plane
};
class LinkRimConnections : public LinkRim, public ::testing::WithParamInterface<rim_case> {};

TEST_P(LinkRimConnections, DirectLinkStaysOffThePart) {
    const rim_case& c = GetParam();
    link_params lp{};
    lp.safety_distance = 1.0;
    lp.clearance_height = 50.0;
    lp.infeed_check = static_cast<std::int16_t>(c.infeed_check);
    lp.link_mode = static_cast<std::int16_t>(c.link_mode);
    at(c.from);
    const vec3 next{c.to.x, c.to.y + 1.0, c.to.z};
    ASSERT_EQ(link_collision_check(c.to, next, 1, &lp, &mesh.m), 0);
    ASSERT_FALSE(rec.moves().empty());
    // A link dropped along its curve ends at the trace's last station, which stands the trace's
    // parameter tolerance (a millionth of the tool radius) before the target; the target
    // itself is sent where it differs from that station by the cutter's zero.
    const vec3 end = rec.moves().back().p;
    const double within = 2.0 * trace_param_rel * mesh.m.tool->radius;
    EXPECT_NEAR(end.x, c.to.x, within);
    EXPECT_NEAR(end.y, c.to.y, within);
    EXPECT_NEAR(end.z, c.to.z, within);
    EXPECT_GE(closest_approach(oracle, c.from, rec), 1.0 - 0.005);
    double top = -HUGE_VAL;
    for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
    if (c.over) {
        EXPECT_NEAR(top, lp.clearance_height, 1e-9);
    } else {
        EXPECT_LE(top, std::max(c.from.z, c.to.z) + 1e-9);
        if (c.infeed_check == 0) { EXPECT_EQ(rec.moves().size(), 1u) << "one straight move"; }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkRimConnections,
    ::testing::Values(rim_case{"PastTheRimUnchecked", 0, link_mode_direct, beside_wall, above_block, true},
                      rim_case{"PastTheRimChecked", 1, link_mode_direct, beside_wall, above_block, true},
                      rim_case{"PastTheRimSmoothCurve", 1, 2, beside_wall, above_block, true},
                      rim_case{"DownPastTheRimUnchecked", 0, link_mode_direct, above_block, beside_wall, true},
                      rim_case{"ClearOfTheBlockUnchecked", 0, link_mode_direct, {-6, 0, 1}, {-4, 0, 3}, false},
                      rim_case{"ClearOfTheBlockChecked", 1, link_mode_direct, {-6, 0, 1}, {-4, 0, 3}, false}),
    [](const ::testing::TestParamInfo<rim_case>& i) { return std::string(i.param.name); });

// The direct-link test of the emitter (with the model check on) answers "collides" for the
// steep link past the rim, which its drop along the line in plan alone could pass.
TEST_F(LinkRim, DirectLinkTestRefusesTheSteepLinkPastTheRim) {
    link_params lp{};
    lp.safety_distance = 1.0;
    lp.clearance_height = 50.0;
    lp.infeed_check = 1;
    lp.link_mode = link_mode_direct;
    at(beside_wall);
    EXPECT_EQ(direct_link_free(above_block, &mesh.m, &lp), 0);
    at({-6, 0, 1});
    EXPECT_EQ(direct_link_free({-4, 0, 3}, &mesh.m, &lp), 1);
}

}  // namespace
}  // namespace tarnwick
