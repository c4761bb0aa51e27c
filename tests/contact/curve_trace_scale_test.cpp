// Engine b's trace of a guide over a rounded crest, with the smallest step a small fraction of
// the cutter, at every unit scale: the refinement halves gaps down to the smallest step, which
// in metres lies below the list's own parameter tolerance. Every station must still go in at
// its parameter, and the trace must end with the stations it needs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "cycle/base/mem.h"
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

// The trace's stations (parameter, position) over the crest from x = -4 to 4 with the ball of
// radius s, all divided by s.
struct scaled_station {
    double t;
    vec3 p;
};

std::vector<scaled_station> crest_trace(double s, double step_min) {
    testkit::mesh_model mesh{testkit::crest_mesh(s), testkit::make_tool(tool_type_ball, s, s)};
    EXPECT_TRUE(mesh.ok);
    mesh.m.z_bottom = -1000.0 * s;
    mesh.m.z_top = 1000.0 * s;
    mesh.m.step_max = 0.5 * s;
    mesh.m.step_min = step_min * s;
    const vec3 a{-4.0 * s, 0.0, 0.0}, b{4.0 * s, 0.0, 0.0};
    pcurve_owner guide{pcurve_from_points(&a, &b)};
    std::vector<scaled_station> out;
    if (!guide) return out;
    sys_free(guide->heights);  // the tool is dropped onto the model
    guide->heights = nullptr;
    mesh.m.guide = guide.get();
    plist_owner path{plist_new(100, 1)};
    EXPECT_EQ(curve_contact_path_b(&mesh.m, path.get()), 1);
    mesh.m.guide = nullptr;
    for (int i = 0; i < path->count; ++i) {
        const vec3& q = path->points[i];
        out.push_back({path->params[i] / s, vec3{q.x / s, q.y / s, q.z / s}});
    }
    return out;
}

// The trace steps in lengths of its tool and ends at the guide's end: at every unit scale it
// puts its stations where the millimetre trace puts them, up to scale, and none beyond the
// guide's end (a fixed parameter tolerance let a trace in metres run a hundredth of its tool
// past the end, and moved its last stations by that much at every other scale).
TEST_P(CurveTraceScale, StationsMatchTheMillimetreTraceAndStayOnTheGuide) {
    const double s = GetParam();
    for (const double step_min : {0.02, 0.004}) {
        SCOPED_TRACE(step_min);
        const std::vector<scaled_station> ref = crest_trace(1.0, step_min);
        const std::vector<scaled_station> got = crest_trace(s, step_min);
        ASSERT_GE(got.size(), 2U);
        double last = -HUGE_VAL;
        for (const scaled_station& st : got) last = std::fmax(last, st.t);
        EXPECT_LE(last, 8.0 * (1.0 + 1e-12)) << "a station past the guide's end";
        EXPECT_LE(got.back().p.x, 4.0 * (1.0 + 1e-12)) << "a station past the guide's end";
        ASSERT_EQ(got.size(), ref.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].t, ref[i].t, 1e-9) << "station " << i;
            EXPECT_NEAR(got[i].p.x, ref[i].p.x, 1e-9) << "station " << i;
            EXPECT_NEAR(got[i].p.z, ref[i].p.z, 1e-9) << "station " << i;
        }
    }
}

// A millimetre part in metres, in millimetres, in micrometres and in inches.
INSTANTIATE_TEST_SUITE_P(Scales, CurveTraceScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
