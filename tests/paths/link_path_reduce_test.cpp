// A link path dropped onto the model is thinned before it is sent. The thinning lets a chord
// stand a reduction tolerance off the dropped points; over a rounded crest that puts the chord
// into the crest. The sent link must keep the tool no deeper in the model than the link test
// allows (the machining tolerance of an installed context, else about the engine clearance),
// at every unit scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geom/link_params.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_context.h"
#include "paths/infeed.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/sink.h"
#include "testkit/link_paths.h"
#include "testkit/nc_recorder.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

struct reduce_case {
    const char* name;
    double tolerance;   // of the installed context, times s; 0: no context
    double reduce_tol;  // the link parameters' reduction tolerance, times s
};

class LinkPathReduce : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mesh.ok);
        mesh.m.step_max = 0.5 * s;
        mesh.m.step_min = 0.05 * s;
        lp.safety_distance = 1.0 * s;
        lp.clearance_height = 50.0 * s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_direct;
        lp.reduce_tol_b = 10.0 * s;
    }
    void TearDown() override { link_context_set(nullptr, 0); }
    // A fresh link run, under a context of the given machining tolerance (in millimetres) when
    // it is above 0; the context lives in ctx.
    void start_run(link_context* ctx, double tolerance) const {
        link_run_start();
        (void)link_state_reset();
        if (tolerance <= 0.0) return;
        (void)link_context_clear(ctx);
        ctx->tolerance = tolerance * s;
        link_context_set(ctx, 0);
    }
    // The deepest the tool stands below where it rests on the model along the moves from
    // `from` through the recorded ones, sampled a two-hundredth of the radius apart.
    double worst_depth(vec3 from) const {
        double worst = -HUGE_VAL;
        for (const auto& mv : rec.moves()) {
            worst = std::max(worst, testkit::move_depth_below_rest(&mesh.m, from, mv.p, 0.005 * s));
            from = mv.p;
        }
        return worst;
    }
    double s = GetParam();
    testkit::mesh_model mesh{testkit::crest_mesh(s), testkit::make_tool(tool_type_ball, s, s)};
    link_params lp{};
    testkit::nc_recorder rec;
};

// The link from the floor on one side of the crest to the floor on the other runs over the
// crest (the drop rises less than the link test allows) and is sent thinned.
TEST_P(LinkPathReduce, ThinnedLinkOverACrestStaysWithinWhatTheLinkTestAllows) {
    const reduce_case cases[] = {
        {"context at a fine tolerance, thinned at the usual step", 1e-4, 0.005},
        {"no context, thinned coarser than the engine clearance", 0.0, 0.05},
    };
    for (const reduce_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_context ctx{};
        start_run(&ctx, c.tolerance);
        lp.reduce_tol_a = c.reduce_tol * s;
        const vec3 from{-4.0 * s, 0.0, s};
        g_link_state.last_position = g_link_state.previous_position = from;
        g_link_state.position_known = 1;
        rec.clear();
        const vec3 to{4.0 * s, 0.0, s};
        ASSERT_EQ(link_collision_check(to, {4.0 * s, s, s}, 1, &lp, &mesh.m), 0);
        ASSERT_FALSE(rec.moves().empty());
        // Without a context: the engine clearance of the link test (half a hundredth of the
        // radius) and as much again for the sag of the tested moves between their ends.
        const double allowed = c.tolerance > 0.0 ? c.tolerance * s : 0.01 * s;
        EXPECT_LE(worst_depth(from), allowed);
        if (c.tolerance > 0.0) continue;
        // Without a context the link over the crest is free, and is sent along it.
        double top = -HUGE_VAL;
        for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
        EXPECT_LT(top, 2.0 * s) << "the link went over the part";
        EXPECT_GT(top, 1.19 * s) << "the link must follow the crest";
        link_context_set(nullptr, 0);
    }
}

// A retract laid across the crest is projected onto the model, thinned and sent in its place,
// by both projections (along the macro's points and along its guide); along the guide the
// macro may be rebuilt to a free end instead. Along the guide the tool is dropped thinned by
// step_min (a hundredth of the radius); where it rests at the macro's height it stays on the
// macro, at every scale.
TEST_P(LinkPathReduce, ThinnedMacroProjectionOverACrestStaysWithinWhatTheLinkTestAllows) {
    mesh.m.step_min = 0.01 * s;
    struct macro_case {
        const char* name;
        double tolerance;  // of the installed context, times s; 0: no context
        std::int16_t project_alt;
    };
    const macro_case cases[] = {
        {"context, on the model", 1e-4, 0},
        {"context, along the guide", 1e-4, 1},
        {"no context, on the model", 0.0, 0},
        {"no context, along the guide", 0.0, 1},
    };
    for (const macro_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_context ctx{};
        start_run(&ctx, c.tolerance);
        lp.reduce_tol_a = 0.05 * s;
        lp.project_alt = c.project_alt;
        const vec3 from{-4.0 * s, 0.0, s};
        g_link_state.last_position = g_link_state.previous_position = from;
        g_link_state.position_known = 1;
        link_macro_owner mac{macro_alloc(link_macro_retract, 2, 8, &from)};
        ASSERT_TRUE(mac);
        for (const double x : {-2.0, 0.0, 2.0, 4.0}) ASSERT_TRUE(macro_push(mac.get(), vec3{x * s, 0.0, s}));
        rec.clear();
        ASSERT_EQ(infeed_collision_check(mac.get(), &lp, &mesh.m, -1, nullptr), 0);
        ASSERT_FALSE(rec.moves().empty());
        const double allowed = c.tolerance > 0.0 ? c.tolerance * s : 0.01 * s;
        EXPECT_LE(worst_depth(from), allowed);
        if (c.project_alt == 0) {
            double top = -HUGE_VAL;
            for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
            EXPECT_GT(top, 1.18 * s) << "the retract must climb over the crest";
        }
        link_context_set(nullptr, 0);
    }
}

// A millimetre part in metres, in millimetres, in micrometres and in inches.
INSTANTIATE_TEST_SUITE_P(Scales, LinkPathReduce, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
