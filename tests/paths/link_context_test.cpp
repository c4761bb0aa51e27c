// Link contexts: with a context installed, macro_create_link aims the macro at a free target
// found around the path point, and falls back to a plain retract or a flat path ramp when no
// target is free.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contact/holder_data.h"
#include "geom/holder_geom.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "paths/link_check.h"
#include "paths/link_context.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// Flat floor at 0 with a wall of height 5 from x = 2 on (ramping up between x = 1 and 2).
std::vector<tri3> floor_with_wall() {
    return testkit::height_mesh(-10, -10, 10, 10, 20,
                                [](double x, double) { return x >= 2.0 ? 5.0 : 0.0; });
}

macro_params context_params() {
    macro_params mp{};
    mp.approach_kind = mp.retract_kind = macro_kind_vertical;
    mp.approach_length = mp.retract_length = 3.0;
    mp.arc_step = 0.1;
    mp.plunge_height = 1.0;
    return mp;
}

// Six points along x, dx apart from x = 0, at height z; null when the list cannot be made.
plist_owner path_along_x(double dx, double z) {
    plist_owner path{plist_new(8, 0)};
    for (int i = 0; path && i < 6; ++i) {
        const vec3 p{static_cast<double>(i) * dx, 0.0, z};
        if (plist_append(path.get(), i, &p, 0, nullptr, 0) < 0) path.reset();
    }
    return path;
}

// A fresh link state with *ctx installed, cleared, with both halves on.
void context_install(link_context* ctx) {
    link_run_start();
    (void)link_state_reset();
    (void)link_context_clear(ctx);
    ctx->approach.enabled = ctx->retract.enabled = 1;
    link_context_set(ctx, 0);
}

struct context_case {
    const char* name;
    int type;
    bool in_pit;      // the path point lies inside the pyramid: no candidate is free
    double value;     // strict-mode value
    int kind;         // expected macro kind, -1 for no macro
};

class LinkContext : public ::testing::TestWithParam<context_case> {
protected:
    void SetUp() override {
        link_run_start();
        (void)link_state_reset();
    }
    void TearDown() override { link_context_set(nullptr, 0); }
};

TEST_P(LinkContext, TargetOrFallback) {
    const context_case c = GetParam();
    const std::vector<tri3> tris = c.in_pit ? testkit::pyramid(5.0) : floor_with_wall();
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    // The path runs along x through the path point (0, 0, 1): the ball rests there on the floor,
    // deep inside the pyramid.
    const plist_owner path = path_along_x(1.0, 1.0);
    ASSERT_TRUE(path);
    link_context ctx{};
    context_install(&ctx);
    const vec3 from{0, 0, 1};
    const vec3 to{-1, 0, 1};  // the macro leaves towards +x, into the wall
    const macro_params mp = context_params();
    link_macro_owner mac{macro_create_link(&mesh.m, c.type, &from, &to, &mp, 1, path.get(), 0,
                                           nullptr, c.value)};
    EXPECT_DOUBLE_EQ(g_link_state.drop_tol, link_drop_tol_default);
    if (c.kind < 0) {
        EXPECT_FALSE(mac);
        return;
    }
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->kind, c.kind);
    const vec3 end = mac->points[mac->count - 1];
    if (c.kind == macro_kind_target) {
        // Turned away from the wall, at the macro length from the path point, on the floor.
        EXPECT_LT(end.x, 0.5);
        EXPECT_NEAR(std::hypot(end.x, end.y), 3.0, 1e-6);
        EXPECT_NEAR(end.z, 1.0, 1e-6);
    } else if (c.kind == macro_kind_path_ramp) {
        // The flat ramp of 5 degrees along the path.
        ASSERT_GE(mac->count, 2);
        const vec3 a = mac->points[0], b = mac->points[1];
        EXPECT_NEAR(std::fabs(b.z - a.z) / std::hypot(b.x - a.x, b.y - a.y),
                    std::tan(context_fallback_angle), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkContext,
    ::testing::Values(
        context_case{"RetractTurnedAwayFromTheWall", link_macro_retract, false, 0.0,
                     macro_kind_target},
        context_case{"ApproachTurnedAwayFromTheWall", link_macro_approach, false, 0.0,
                     macro_kind_target},
        context_case{"RetractWithoutTargetIsPlain", link_macro_retract, true, 0.0,
                     macro_kind_vertical},
        context_case{"ApproachWithoutTargetIsAFlatRamp", link_macro_approach, true, 0.0,
                     macro_kind_path_ramp},
        context_case{"StrictWithoutTargetGivesNothing", link_macro_retract, true, 1.0, -1}),
    [](const ::testing::TestParamInfo<context_case>& i) { return std::string(i.param.name); });

// The engine clearance of the link checks (how far a checked link may let the tool into the
// model) is at most half the machining tolerance of an installed context, so that the links of
// paths made to that tolerance keep to it; without a context or a tolerance it is the plain one.
TEST(LinkContextTolerance, EngineClearanceKeepsWithinTheTolerance) {
    testkit::mesh_model mesh{floor_with_wall(), testkit::make_tool(tool_type_ball, 10.0, 10.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_min = 0.008;
    struct row {
        const char* name;
        bool installed;
        double tolerance;
        double plain, lowered;  // link_engine_clearance(m, 0) and (m, 1)
    } rows[] = {{"no context", false, 0.01, 0.05, 0.008},
                {"context without a tolerance", true, 0.0, 0.05, 0.008},
                {"fine tolerance", true, 0.01, 0.005, 0.005},
                {"coarse tolerance", true, 1.0, 0.05, 0.008}};
    for (const row& r : rows) {
        link_context ctx{};
        context_install(&ctx);
        ctx.tolerance = r.tolerance;
        if (!r.installed) link_context_set(nullptr, 0);
        EXPECT_DOUBLE_EQ(link_context_tolerance(), r.installed ? r.tolerance : 0.0) << r.name;
        EXPECT_DOUBLE_EQ(link_engine_clearance(&mesh.m, 0), r.plain) << r.name;
        EXPECT_DOUBLE_EQ(link_engine_clearance(&mesh.m, 1), r.lowered) << r.name;
        link_context_set(nullptr, 0);
    }
}

// The floor at 0 and a post 5 radii high (a square of side 1.41 radii turned to point its
// vertical edge at -y), the edge at (x r, r + gap) for a ball of radius r = s: a move along
// y = 0 at the ball's height passes the edge within the radius over a short stretch (a
// twenty-fifth of the radius long when the edge lies two ten-thousandths of it within).
std::vector<tri3> floor_with_post_edge(double s, double x, double gap) {
    const double x0 = x * s, y0 = s + gap, a = s, h = 5.0 * s, f = 10.0 * s;
    const vec3 v0{x0, y0, 0}, v1{x0 + a, y0 + a, 0}, v2{x0, y0 + 2 * a, 0}, v3{x0 - a, y0 + a, 0};
    auto up = [h](vec3 v) { return vec3{v.x, v.y, h}; };
    std::vector<tri3> tris{{{{-f, -f, 0}, {f, -f, 0}, {f, f, 0}}}, {{{-f, -f, 0}, {f, f, 0}, {-f, f, 0}}},
                           {{up(v0), up(v1), up(v2)}}, {{up(v0), up(v2), up(v3)}}};
    const vec3 ring[] = {v0, v1, v2, v3};
    for (int k = 0; k < 4; ++k) {
        const vec3 p = ring[k], q = ring[(k + 1) % 4];
        tris.push_back({{p, q, up(q)}});
        tris.push_back({{p, up(q), up(p)}});
    }
    return tris;
}

// Under a context with a machining tolerance a macro is free only when every move between its
// points keeps the whole vertical tool within the tolerance. A straight macro 3 radii long along
// the floor passes the post's edge: where the edge comes a little nearer than the radius, the
// ball stands under the post's top over a stretch shorter than the stations of the drop test.
// Kept a tolerance farther off, the macro is free. At every unit scale.
TEST(LinkContextTolerance, MacroPassingAnEdgeWithinTheRadiusIsNotFree) {
    struct row {
        const char* name;
        double gap;  // how far the post's edge lies beyond the radius, in tolerances
        int free;
    } rows[] = {{"edge 2 tolerances within the radius", -2.0, 0}, {"edge a tolerance beyond it", 1.0, 1}};
    for (const double s : {1e-3, 1.0, 1e3, 25.4}) {
        const double r = s, tol = 1e-4 * s;
        for (const row& w : rows) {
            SCOPED_TRACE(std::string(w.name) + " at scale " + std::to_string(s));
            testkit::mesh_model mesh{floor_with_post_edge(s, 1.55, w.gap * tol),
                                     testkit::make_tool(tool_type_ball, r, r)};
            ASSERT_TRUE(mesh.ok);
            mesh.m.step_max = 0.5 * s;
            mesh.m.step_min = 0.05 * s;
            link_context ctx{};
            context_install(&ctx);
            ctx.tolerance = tol;
            macro_params mp = context_params();
            mp.retract_kind = macro_kind_target;
            mp.retract_length = 3.0 * s;
            const vec3 from{0, 0, r};
            const vec3 target{3.0 * s, 0, r};
            // A holder collision earlier in the process may have left retracts plain.
            macro_retract_plain_set(0);
            link_macro_owner mac{macro_build(link_macro_retract, &from, &from, &mp, 0, nullptr, 0, &target)};
            ASSERT_TRUE(mac);
            EXPECT_EQ(context_macro_free(mac.get(), &mesh.m, 0.0), w.free);
            link_context_set(nullptr, 0);
        }
    }
}

// The straight link from a retract's end to the next approach's start, under a context with a
// machining tolerance, is tested as closely as the macros: a move 3 radii long past the post's
// edge is not free; a tolerance off the edge it is. The edge stands midway between two stations
// of the plain test (a sixteenth of the radius apart), which straddle the stretch where the ball
// stands under the post. Without a tolerance the plain test alone decides.
TEST(LinkContextTolerance, LinkPassingAnEdgeWithinTheRadiusIsNotFree) {
    struct row {
        const char* name;
        double gap;  // in tolerances
        bool tolerance;
        int free;
    } rows[] = {{"edge 2 tolerances within the radius", -2.0, true, 0},
                {"edge a tolerance beyond it", 1.0, true, 1},
                {"no tolerance", -2.0, false, 1}};
    for (const double s : {1e-3, 1.0, 1e3, 25.4}) {
        const double r = s, tol = 1e-4 * s;
        for (const row& w : rows) {
            SCOPED_TRACE(std::string(w.name) + " at scale " + std::to_string(s));
            testkit::mesh_model mesh{floor_with_post_edge(s, 1.53125, w.gap * tol),
                                     testkit::make_tool(tool_type_ball, r, r)};
            ASSERT_TRUE(mesh.ok);
            link_context ctx{};
            context_install(&ctx);
            ctx.tolerance = w.tolerance ? tol : 0.0;
            const vec3 from{0, 0, r}, to{3.0 * s, 0, r};
            EXPECT_EQ(link_segment_free(from, to, &mesh.m), w.free);
            EXPECT_EQ(link_segment_free(to, from, &mesh.m), w.free);
            link_context_set(nullptr, 0);
        }
    }
}

TEST(LinkContextTarget, PathHighOverTheFloorKeepsItsHeight) {
    // A level path 3 above the floor (the ball would rest at 1): the free target beside it stays
    // at the path's height for both macro types instead of dropping to the floor, so that the
    // link to the next level does not run down through the wall.
    testkit::mesh_model mesh{floor_with_wall(), testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.step_max = 0.5;
    mesh.m.step_min = 0.05;
    const plist_owner path = path_along_x(0.2, 4.0);
    ASSERT_TRUE(path);
    link_context ctx{};
    context_install(&ctx);
    const vec3 from{0, 0, 4};
    const vec3 to{-1, 0, 4};
    const macro_params mp = context_params();
    for (const int type : {link_macro_retract, link_macro_approach}) {
        link_macro_owner mac{macro_create_link(&mesh.m, type, &from, &to, &mp, 1, path.get(), 0, nullptr, 0.0)};
        ASSERT_TRUE(mac) << type;
        EXPECT_EQ(mac->kind, macro_kind_target) << type;
        for (int i = 0; i < mac->count; ++i) EXPECT_NEAR(mac->points[i].z, 4.0, 1e-6) << type << " " << i;
    }
    link_context_set(nullptr, 0);
}

TEST(LinkContextTarget, LowStepTurnsTheMacroAsTheModelStepAsks) {
    // A floor with a ridge 0.02 high and half a unit wide about x = 1.5, which the straight
    // macro out of (0, 0, 1) towards +x would cut through by the ridge's height while both its
    // ends rest on the floor. A macro may rise over its own points by no more than the model's
    // smallest step: with a smallest step below the ridge's height the macro turns away from
    // it, with a larger one it goes straight on.
    struct step_case {
        double step_min;
        bool turned;
    };
    const std::vector<tri3> tris = testkit::height_mesh(
        -10, -10, 10, 10, 80, [](double x, double) { return std::fabs(x - 1.5) < 0.01 ? 0.02 : 0.0; });
    for (const step_case c : {step_case{0.005, true}, step_case{0.1, false}}) {
        testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
        ASSERT_TRUE(mesh.ok);
        mesh.m.step_max = 0.5;
        mesh.m.step_min = c.step_min;
        const plist_owner path = path_along_x(-1.0, 1.0);
        ASSERT_TRUE(path);
        link_context ctx{};
        context_install(&ctx);
        const vec3 from{0, 0, 1};
        const vec3 to{-1, 0, 1};
        const macro_params mp = context_params();
        link_macro_owner mac{
            macro_create_link(&mesh.m, link_macro_retract, &from, &to, &mp, 1, path.get(), 0, nullptr, 0.0)};
        link_context_set(nullptr, 0);
        ASSERT_TRUE(mac) << c.step_min;
        EXPECT_EQ(mac->kind, macro_kind_target) << c.step_min;
        const vec3 end = mac->points[mac->count - 1];
        if (c.turned) {
            EXPECT_LT(end.x, 1.25) << c.step_min;  // short of the ridge
        } else {
            EXPECT_NEAR(end.x, 3.0, 1e-6) << c.step_min;
        }
    }
}

// With the holder test on, a retract aimed at a target keeps the holder off the part all the
// way to the target, also after a holder collision has switched the macro builders to plain
// retracts (as when the holder check stops a Z-level run, whose job end still owes the last
// run its retract). The ball rests on the floor at (0, 0, 1); a post 10 high stands ahead of
// it at 4 <= x <= 5, |y| <= 0.5. The holder (radius 3.5, from 3 above the ball's centre) is
// clear at the path point; the first targets turned out of the post's way that the ball
// clears still put the holder into the post.
TEST(LinkContextTarget, RetractKeepsTheHolderOffThePart) {
    const std::vector<tri3> tris = testkit::height_mesh(-10, -10, 10, 10, 80, [](double x, double y) {
        return x >= 4.0 && x <= 5.0 && std::fabs(y) <= 0.5 ? 10.0 : 0.0;
    });
    holder_geom g{};
    g.type = tool_type_ball;
    g.radius = g.corner = 1.0;
    g.z1 = 3.0;
    g.z2 = 3.5;
    g.z3 = g.z4 = g.z5 = 20.0;
    g.d1 = g.d2 = 7.0;
    const vec3 from{0, 0, 1};
    const vec3 to{-1, 0, 1};
    for (const int plain : {0, 1}) {
        testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
        ASSERT_TRUE(mesh.ok);
        mesh.m.step_max = 0.5;
        mesh.m.step_min = 0.05;
        ASSERT_EQ(holder_check_setup(&mesh.m, g, 0.01, 0.0), 1);
        ASSERT_EQ(holder_collides(from), 1);
        const plist_owner path = path_along_x(-1.0, 1.0);
        ASSERT_TRUE(path);
        link_context ctx{};
        context_install(&ctx);
        ctx.retract.kind = 1;
        ctx.retract.radius_add = 0.5;
        ctx.retract.rise_allowed = 0.1;
        link_context_set(&ctx, 1);
        macro_retract_plain_set(plain);
        const macro_params mp = context_params();
        link_macro_owner mac{
            macro_create_link(&mesh.m, link_macro_retract, &from, &to, &mp, 1, path.get(), 0, nullptr, 0.0)};
        link_context_set(nullptr, 0);
        macro_retract_plain_set(0);
        ASSERT_TRUE(mac) << plain;
        // The retract leaves the path point.
        const vec3 end = mac->points[mac->count - 1];
        EXPECT_GT(std::hypot(end.x - from.x, end.y - from.y), 1.0) << plain;
        // The move from the path point through every macro point, sampled finely.
        vec3 a = from;
        for (int i = 0; i < mac->count; ++i) {
            const vec3 b = mac->points[i];
            for (int k = 1; k <= 20; ++k) {
                const double t = k / 20.0;
                const vec3 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
                EXPECT_EQ(holder_collides(p), 1) << "plain " << plain << " at " << p.x << " " << p.y << " " << p.z;
            }
            a = b;
        }
        holder_check_free();
    }
}

TEST(LinkContextRaise, TargetKeptAboveTheModel) {
    const std::vector<tri3> tris = testkit::pyramid(5.0);
    testkit::mesh_model mesh{tris, testkit::make_tool(tool_type_ball, 1.0, 1.0)};
    ASSERT_TRUE(mesh.ok);
    struct raise_case {
        vec3 p;
        double lift;
        int result;
        double z;
    };
    // At x = -9 the ball rests at about 1.62 (surface 0.5 plus r x sqrt(1 + 0.25)).
    vec3 probe{-9, 0, 0};
    vec3 contact{};
    ASSERT_EQ(model_contact_at(&probe, &mesh.m, &contact), 1);
    const double rest = probe.z;
    for (const raise_case& c : {raise_case{{-9, 0, rest - 1.0}, 0.5, 1, rest + 0.5},
                                raise_case{{-9, 0, rest + 3.0}, 0.5, 1, rest + 3.0},
                                raise_case{{40, 40, 0.0}, 0.5, 0, 0.0}}) {
        vec3 p = c.p;
        EXPECT_EQ(raise_over_model(c.lift, &p, &mesh.m), c.result);
        EXPECT_NEAR(p.z, c.z, 1e-9);
    }
}

// The loop through a path point: runs end at points of source kind 11 and continue at the next
// later point equal to the last one taken, until the loop closes.
TEST(PathLoop, CollectsAcrossRunsUntilClosed) {
    struct pt {
        double x, y;
        int source;
    };
    auto make = [](const std::vector<pt>& pts) {
        plist_owner l{plist_new(static_cast<std::int32_t>(pts.size()), 0)};
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const vec3 p{pts[i].x, pts[i].y, 0.0};
            (void)plist_append(l.get(), static_cast<double>(i), &p,
                               pt_kind(pt_type::regular, pts[i].source), nullptr, 0);
        }
        return l;
    };
    // The square's first half, a stray run, then the second half from the corner (1, 1) on.
    plist_owner path = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 11}, {5, 5, 0}, {6, 5, 11},
                             {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {9, 9, 0}});
    plist_owner loop{path_loop_from(path.get(), 0)};
    ASSERT_TRUE(loop);
    const std::vector<vec3> want{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    ASSERT_EQ(loop->count, static_cast<int>(want.size()));
    for (int i = 0; i < loop->count; ++i) {
        EXPECT_DOUBLE_EQ(loop->points[i].x, want[i].x) << i;
        EXPECT_DOUBLE_EQ(loop->points[i].y, want[i].y) << i;
        EXPECT_DOUBLE_EQ(loop->params[i], static_cast<double>(i)) << i;
    }
    // A path that never comes back to its start has no loop.
    plist_owner open = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 11}, {2, 2, 0}});
    EXPECT_FALSE(plist_owner{path_loop_from(open.get(), 0)});
    EXPECT_FALSE(plist_owner{path_loop_from(open.get(), 7)});
}

}  // namespace
}  // namespace tarnwick
