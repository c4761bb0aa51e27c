// Engine b's trace of a guide over a rounded crest, with the smallest step a small fraction of
// the cutter, at every unit scale: the refinement halves gaps down to the smallest step, which
// in metres lies below the list's own parameter tolerance. Every station must still go in at
// its parameter, and the trace must end with the stations it needs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "cycle/base/messages.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

int g_trace_scale_polls = 0;
// A trace that needs more stations than a poll-free one stops at its first poll.
int trace_scale_stop_at_first_poll() {
    ++g_trace_scale_polls;
    return 1;
}

class CurveTraceScale : public ::testing::TestWithParam<double> {};

TEST_P(CurveTraceScale, FineTraceOverACrestEndsWithItsStationsInOrder) {
    const double s = GetParam();
    testkit::mesh_model mesh{testkit::crest_mesh(s), testkit::make_tool(tool_type_ball, s, s)};
    ASSERT_TRUE(mesh.ok);
    mesh.m.z_bottom = -1000.0 * s;
    mesh.m.z_top = 1000.0 * s;
    mesh.m.step_max = 0.5 * s;
    const vec3 a{-4.0 * s, 0.0, 0.0}, b{4.0 * s, 0.0, 0.0};
    profile_curve* guide = pcurve_from_points(&a, &b);
    ASSERT_NE(guide, nullptr);
    double* heights = guide->heights;
    guide->heights = nullptr;  // the tool is dropped onto the model
    mesh.m.guide = guide;
    const cancel_poll_fn before = cancel_poll_set(trace_scale_stop_at_first_poll);
    for (const double step_min : {0.01, 0.004}) {
        SCOPED_TRACE(step_min);
        mesh.m.step_min = step_min * s;
        plist_owner path{plist_new(100, 1)};
        g_trace_scale_polls = 0;
        EXPECT_EQ(curve_contact_path_b(&mesh.m, path.get()), 1);
        EXPECT_EQ(g_trace_scale_polls, 0);
        ASSERT_GE(path->count, 2);
        int out_of_order = 0;
        for (int i = 1; i < path->count; ++i) out_of_order += path->params[i] > path->params[i - 1] ? 0 : 1;
        EXPECT_EQ(out_of_order, 0);
        // Over the crest the stations stand on it.
        double top = -HUGE_VAL;
        for (int i = 0; i < path->count; ++i) top = std::fmax(top, path->points[i].z);
        EXPECT_NEAR(top, 1.2 * s, 1e-3 * s);
    }
    (void)cancel_poll_set(before);
    mesh.m.guide = nullptr;
    guide->heights = heights;
    pcurve_free_list(guide);
}

// A millimetre part in metres, in millimetres, in micrometres and in inches.
INSTANTIATE_TEST_SUITE_P(Scales, CurveTraceScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
