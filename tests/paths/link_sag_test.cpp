// Link moves between dropped stations over a rounded crest, on triangle-list and facet models, at
// every unit scale. Between two stations a short move sags into the crest; the sent link must
// keep the tool no deeper in the model than the link test allows (the engine clearance, or the
// machining tolerance of an installed context), and the whole-tool test of a context must see
// facet models as it sees triangle lists. A macro projected onto a low bump keeps its points at
// the tool's rest where the rest lies above the macro.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/nc_state.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "models/model.h"
#include "models/model_load.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_context.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/macro_project.h"
#include "testkit/link_paths.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

// The floor z = 0 over [-10, 10]^2 with a rounded crest along y: a circle of the given radius
// cut `height` above the floor, in 100 strips.
struct bump_profile {
    double radius, height;
    [[nodiscard]] double half() const { return std::sqrt(radius * radius - (radius - height) * (radius - height)); }
    [[nodiscard]] std::vector<double> edges() const {
        std::vector<double> xs{-10.0};
        for (int i = 0; i <= 100; ++i) xs.push_back(-half() + 2.0 * half() * i / 100);
        xs.push_back(10.0);
        return xs;
    }
    [[nodiscard]] double z(double x) const {
        return std::fabs(x) >= half() ? 0.0 : std::sqrt(radius * radius - x * x) - (radius - height);
    }
    [[nodiscard]] std::vector<tri3> tris(double s) const {
        std::vector<tri3> t;
        const std::vector<double> xs = edges();
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const double a = xs[i], b = xs[i + 1];
            const vec3 p0{a * s, -10 * s, z(a) * s}, p1{b * s, -10 * s, z(b) * s};
            const vec3 p2{b * s, 10 * s, z(b) * s}, p3{a * s, 10 * s, z(a) * s};
            t.push_back(tri3{{p0, p1, p2}});
            t.push_back(tri3{{p0, p2, p3}});
        }
        return t;
    }
    [[nodiscard]] std::vector<testkit::tri_record> quads(double s) const {
        std::vector<testkit::tri_record> recs;
        const std::vector<double> xs = edges();
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const double a = xs[i], b = xs[i + 1];
            testkit::tri_record r;
            r.c[0] = {a * s, -10 * s, z(a) * s};
            r.c[1] = {b * s, -10 * s, z(b) * s};
            r.c[2] = {b * s, 10 * s, z(b) * s};
            r.c[3] = {a * s, 10 * s, z(a) * s};
            recs.push_back(r);
        }
        return recs;
    }
};

// A crest the stations 0.5 radii apart sag into by about a hundredth of the radius.
constexpr bump_profile sag_crest{2.0, 0.2};

class LinkSag : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        link_run_start();
        (void)link_state_reset();
        g_nc_state.pending_tool = 0;
        ASSERT_TRUE(tri.ok);
        tool.type = tool_type_ball;
        tool.radius = tool.corner = s;
        testkit::write_file("crest.3df", testkit::tri_v1_image(sag_crest.quads(s)));
        (void)model_init(&facets, model_kind_facets);
        facets.tool = &tool;
        ASSERT_EQ(model_load(&facets, "crest.3df"), 0);
        for (model* m : {&tri.m, &facets}) {
            m->z_bottom = -1000.0 * s;
            m->z_top = 1000.0 * s;
            m->step_max = 0.5 * s;
            m->step_min = 0.05 * s;
        }
        lp = testkit::base_link_params();
        lp.facet_link_step = 2.0 * s;
        lp.safety_distance = 1.0 * s;
        lp.clearance_height = 50.0 * s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_direct;
        lp.reduce_tol_b = 10.0 * s;
        lp.reduce_tol_a = 1e-6 * s;
    }
    void TearDown() override {
        link_context_set(nullptr, 0);
        model_free(&facets);
        g_nc_state.pending_tool = 0;
    }
    void set_context(double tolerance) {
        link_context_set(nullptr, 0);
        if (tolerance <= 0.0) return;
        (void)link_context_clear(&ctx);
        ctx.tolerance = tolerance * s;
        link_context_set(&ctx, 0);
    }
    // The deepest the tool stands below its rest along the recorded moves from `from`.
    double worst_depth(const model* m, vec3 from) const {
        double worst = -HUGE_VAL;
        for (const auto& mv : rec.moves()) {
            worst = std::max(worst, testkit::move_depth_below_rest(m, from, mv.p, 0.002 * s));
            from = mv.p;
        }
        return worst;
    }
    double s = GetParam();
    testkit::scratch_dir dir;
    testkit::nc_recorder rec;
    testkit::mesh_model tri{sag_crest.tris(s), testkit::make_tool(tool_type_ball, s, s)};
    tool_shape tool{};
    model facets{};
    link_context ctx{};
    link_params lp{};
};

// The tool resting on the crest at x, a move across its top joining two such rests (which
// sags under the top), and the same move lifted clear of it: the context test tells them apart
// on both kinds of model.
TEST_P(LinkSag, ContextMoveTestSeesFacetModelsAsTriangleLists) {
    for (model* m : {&tri.m, &facets}) {
        SCOPED_TRACE(m->kind == model_kind_facets ? "facets" : "triangles");
        auto rest = [&](double x) {
            vec3 p{x * s, 0.0, 0.0};
            EXPECT_EQ(model_contact_at(&p, m, nullptr), 1);
            return p;
        };
        EXPECT_NEAR(rest(0.0).z, 1.2 * s, 1e-3 * s);
        const vec3 a = rest(-0.5), b = rest(0.5);
        const double tolerance = 1e-3 * s;
        EXPECT_EQ(context_move_clear(a, b, m, tolerance), 0) << "the move sags into the crest";
        const vec3 a_up{a.x, a.y, a.z + 0.05 * s}, b_up{b.x, b.y, b.z + 0.05 * s};
        EXPECT_EQ(context_move_clear(a_up, b_up, m, tolerance), 1);
    }
}

// The direct link from the floor on one side of the crest to the floor on the other, on both
// kinds of model, without a context (it follows the crest) and under a fine one.
TEST_P(LinkSag, LinkOverACrestKeepsWithinWhatTheLinkTestAllows) {
    for (const double tolerance : {0.0, 1e-4}) {
        for (model* m : {&tri.m, &facets}) {
            const bool facet = m->kind == model_kind_facets;
            SCOPED_TRACE(std::string(facet ? "facets" : "triangles") + (tolerance > 0.0 ? ", context" : ""));
            link_run_start();
            (void)link_state_reset();
            set_context(tolerance);
            const vec3 from{-4.0 * s, 0.0, s};
            const vec3 to{4.0 * s, 0.0, s};
            if (facet) {
                ASSERT_EQ(facet_emit_position(1, 0.0, from), 0);
            } else {
                g_link_state.last_position = g_link_state.previous_position = from;
                g_link_state.position_known = 1;
            }
            rec.clear();
            if (facet)
                ASSERT_EQ(link_start_point(to, to, 1, &lp, m), 0);
            else
                ASSERT_EQ(link_collision_check(to, {4.0 * s, s, s}, 1, &lp, m), 0);
            ASSERT_FALSE(rec.moves().empty());
            const double allowed = tolerance > 0.0 ? tolerance * s : link_engine_clearance(m, 0);
            EXPECT_LE(worst_depth(m, from), allowed * (1.0 + 1e-6));
            if (tolerance > 0.0) continue;
            double top = -HUGE_VAL;
            for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
            EXPECT_LT(top, 2.0 * s) << "the link went over the part";
            EXPECT_GT(top, 1.19 * s) << "the link must follow the crest";
        }
    }
    set_context(0.0);
}

// A retract laid at the height of the tool on the floor across a bump lower than step_min: the
// projected points over the bump lie less than step_min above the macro and are the tool's
// rest there, not the macro.
TEST_P(LinkSag, ProjectedPointsNearTheMacroStayAtTheToolsRest) {
    const bump_profile low{2.0, 0.03};
    testkit::mesh_model bump{low.tris(s), testkit::make_tool(tool_type_ball, s, s)};
    ASSERT_TRUE(bump.ok);
    bump.m.z_bottom = -1000.0 * s;
    bump.m.z_top = 1000.0 * s;
    bump.m.step_max = 0.5 * s;
    bump.m.step_min = 0.05 * s;
    const vec3 from{-4.0 * s, 0.0, s};
    link_macro_owner mac{macro_alloc(link_macro_retract, 2, 8, &from)};
    ASSERT_TRUE(mac);
    for (const double x : {-2.0, 0.0, 2.0, 4.0}) ASSERT_TRUE(macro_push(mac.get(), vec3{x * s, 0.0, s}));
    plist_owner proj{macro_project_on_model(mac.get(), &lp, &bump.m)};
    ASSERT_TRUE(proj);
    const double allowed = link_engine_clearance(&bump.m, 0);
    double worst = -HUGE_VAL;
    for (int i = 0; i < proj->count; ++i) {
        if (plist_type(proj.get(), i) == pt_type::deleted) continue;
        vec3 rest = proj->points[i];
        if (model_contact_at(&rest, &bump.m, nullptr) != 0) worst = std::max(worst, rest.z - proj->points[i].z);
    }
    EXPECT_LE(worst, allowed * (1.0 + 1e-6));
}

// A millimetre part in metres, in millimetres, in micrometres and in inches.
INSTANTIATE_TEST_SUITE_P(Scales, LinkSag, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4), testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
