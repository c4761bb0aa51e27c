// Facet link paths are dropped onto the model and thinned before they are sent. A chord of the
// thinned path stands up to the reduction tolerance off the dropped points: over a rounded crest
// it cuts into the crest. The sent link must keep the tool no deeper in the model than the link
// test allows (about the engine clearance: the whole-tool test of a link context does not reach
// facet models), at every unit scale.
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
#include "paths/link_codes.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "testkit/link_paths.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

// The floor z = 0 over [-10, 10]^2 with a low rounded crest along y: a circle of radius 5 cut
// 0.2 above the floor (1.4 either side of x = 0), in fine strips; all times s.
std::vector<testkit::tri_record> crest_quads(double s) {
    const testkit::crest_profile crest;
    const std::vector<double> xs = crest.edges(100);
    std::vector<testkit::tri_record> recs;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double a = xs[i], b = xs[i + 1];
        testkit::tri_record r;
        r.c[0] = {a * s, -10 * s, crest.z(a) * s};
        r.c[1] = {b * s, -10 * s, crest.z(b) * s};
        r.c[2] = {b * s, 10 * s, crest.z(b) * s};
        r.c[3] = {a * s, 10 * s, crest.z(a) * s};
        recs.push_back(r);
    }
    return recs;
}

struct reduce_case {
    const char* name;
    double reduce_tol;  // the link parameters' reduction tolerance, times s
};

class FacetLinkReduce : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        link_run_start();
        g_nc_state.pending_tool = 0;
        tool.type = tool_type_ball;
        tool.radius = tool.corner = s;
        testkit::write_file("crest.3df", testkit::tri_v1_image(crest_quads(s)));
        (void)model_init(&m, model_kind_facets);
        m.tool = &tool;
        loaded = model_load(&m, "crest.3df") == 0;
        m.z_bottom = -1000.0 * s;
        m.z_top = 1000.0 * s;
        m.step_max = 0.5 * s;
        m.step_min = 0.05 * s;
        lp = testkit::base_link_params();
        lp.facet_link_step = 2.0 * s;
        lp.safety_distance = 1.0 * s;
        lp.clearance_height = 50.0 * s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_direct;
        lp.reduce_tol_b = 10.0 * s;
    }
    void TearDown() override {
        model_free(&m);
        g_nc_state.pending_tool = 0;
    }
    // The deepest the tool stands below where it rests on the model along the moves from
    // `from` through the recorded ones, sampled a two-hundredth of the radius apart.
    double worst_depth(vec3 from) const {
        double worst = -HUGE_VAL;
        for (const auto& mv : rec.moves()) {
            worst = std::max(worst, depth_along(from, mv.p));
            from = mv.p;
        }
        return worst;
    }
    // The same along the move from a to b.
    double depth_along(const vec3& from, const vec3& to) const {
        return testkit::move_depth_below_rest(&m, from, to, 0.005 * s);
    }
    double s = GetParam();
    testkit::scratch_dir dir;
    testkit::nc_recorder rec;
    tool_shape tool{};
    model m{};
    bool loaded = false;
    link_params lp{};
};

// The direct link from the floor on one side of the crest to the floor on the other is the
// tool dropped along the line, thinned and sent.
TEST_P(FacetLinkReduce, ThinnedLinkOverACrestStaysWithinWhatTheLinkTestAllows) {
    ASSERT_TRUE(loaded);
    const reduce_case cases[] = {
        {"thinned at the usual step", 0.005},
        {"thinned coarser than the engine clearance", 0.05},
    };
    for (const reduce_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        lp.reduce_tol_a = c.reduce_tol * s;
        const vec3 from{-4.0 * s, 0.0, s};
        ASSERT_EQ(facet_emit_position(1, 0.0, from), 0);
        rec.clear();
        const vec3 to{4.0 * s, 0.0, s};
        ASSERT_EQ(link_start_point(to, to, 1, &lp, &m), 0);
        ASSERT_FALSE(rec.moves().empty());
        // The engine clearance (half a hundredth of the radius) and as much again for the sag of
        // the dropped moves between their ends.
        EXPECT_LE(worst_depth(from), 0.01 * s);
        // The link follows the crest rather than going over the safety plane.
        double top = -HUGE_VAL;
        for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
        EXPECT_LT(top, 2.0 * s) << "the link went over the part";
        EXPECT_GT(top, 1.19 * s) << "the link must follow the crest";
    }
}

// A checked retract laid across the crest is projected onto the model and thinned; the
// projection is sent in its place, so its moves are held to the same depth.
TEST_P(FacetLinkReduce, ThinnedMacroProjectionOverACrestStaysWithinWhatTheLinkTestAllows) {
    ASSERT_TRUE(loaded);
    for (const double reduce_tol : {0.005, 0.05}) {
        SCOPED_TRACE(reduce_tol);
        lp.reduce_tol_a = reduce_tol * s;
        const vec3 from{-4.0 * s, 0.0, s};
        link_macro_owner mac{macro_alloc(link_macro_retract, 2, 8, &from)};
        ASSERT_TRUE(mac);
        for (const double x : {-2.0, 0.0, 2.0, 4.0}) ASSERT_TRUE(macro_push(mac.get(), vec3{x * s, 0.0, s}));
        plist_owner proj{facet_macro_project(&m, mac.get(), &lp)};
        ASSERT_TRUE(proj);
        ASSERT_GE(proj->count, 2);
        double worst = -HUGE_VAL;
        for (int i = 1; i < proj->count; ++i)
            worst = std::max(worst, depth_along(proj->points[i - 1], proj->points[i]));
        EXPECT_LE(worst, 0.01 * s);
    }
}

// A millimetre part in metres, in millimetres, in micrometres and in inches.
INSTANTIATE_TEST_SUITE_P(Scales, FacetLinkReduce, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
