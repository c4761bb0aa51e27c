// The link code's tool values at every unit scale: a shaft a thousandth of the cutter radius
// wider than the ball widens the tool of the straight lifts (triangles and facets), a strict value a thousandth of the
// radius below the cutter's diameter shrinks the tool of a context macro's drop and makes its
// test strict, and the engine clearance is the same share of the cutter at any radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_context.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/sink.h"
#include "testkit/holder_jobs.h"
#include "testkit/link_paths.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

using testkit::make_tool;
using testkit::mesh_model;
using testkit::plate;

class LinkZeroScale : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        link_run_start();
        (void)link_state_reset();
    }
};

std::vector<tri3> scaled(std::vector<tri3> t, double s) {
    for (tri3& tr : t)
        for (vec3& v : tr.v) v = {v.x * s, v.y * s, v.z * s};
    return t;
}

// A floor at 0 and a ledge 5 high whose edge runs along x at y = 1.0005, all times s: a ball
// of radius s along the x axis stays on the floor, one widened by a thousandth of its radius
// meets the ledge's edge.
std::vector<tri3> floor_and_ledge(double s) {
    std::vector<tri3> t = plate(-10, 10, -10, 10, 0);
    const std::vector<tri3> ledge = plate(-10, 10, 1.0005, 5, 5);
    t.insert(t.end(), ledge.begin(), ledge.end());
    return scaled(t, s);
}

TEST_P(LinkZeroScale, StraightLiftWidensTheBallToItsShaft) {
    const double s = GetParam();
    struct row {
        const char* name;
        double shaft;  // in cutter radii
        bool over_ledge;
    };
    for (const row& r : {row{"shaft_exactly_2r", 2.0, false}, row{"shaft_a_thousandth_wider", 2.002, true}}) {
        mesh_model mm(floor_and_ledge(s), make_tool(tool_type_ball, s, 0));
        ASSERT_TRUE(mm.ok);
        mm.m.z_bottom = -1000.0 * s;
        mm.m.z_top = 1000.0 * s;
        mm.m.step_max = 0.5 * s;
        mm.m.step_min = 0.05 * s;
        mm.tool.shaft_diameter = r.shaft * s;
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        link_params lp{};
        lp.safety_distance = s;
        double z = 0.0;
        ASSERT_EQ(link_lift_straight(vec3{-3 * s, 0, 0}, vec3{3 * s, 0, 0}, &lp, &mm.m, &z), 0) << r.name;
        // Over the ledge the plane is at least its height and the safety distance; on the
        // floor at most the ball's diameter and the safety distance.
        if (r.over_ledge)
            EXPECT_GT(z, 6.0 * s) << r.name;
        else
            EXPECT_LT(z, 3.0 * s) << r.name;
    }
}

// The clearance that a checked link may let the tool into the model is a share of the cutter:
// the same share for a small and for a large cutter at every unit scale.
TEST_P(LinkZeroScale, EngineClearanceFollowsTheCutter) {
    const double s = GetParam();
    for (const double radius : {1.5, 10.0, 40.0}) {
        mesh_model mm(scaled(plate(-10, 10, -10, 10, 0), s), make_tool(tool_type_ball, radius * s, 0));
        ASSERT_TRUE(mm.ok);
        mm.m.step_min = radius * s;  // not below the clearance: nothing lowers it
        EXPECT_NEAR(link_engine_clearance(&mm.m, 0) / (radius * s), link_clr_factor, 1e-12) << radius;
    }
}

// The facet lift widens the same way, on the floor and ledge as a facet model of two quads.
TEST_P(LinkZeroScale, FacetStraightLiftWidensTheBallToItsShaft) {
    const double s = GetParam();
    testkit::scratch_dir dir;
    auto quad = [s](double x0, double x1, double y0, double y1, double z) {
        testkit::tri_record q;
        q.c[0] = {x0 * s, y0 * s, z * s};
        q.c[1] = {x1 * s, y0 * s, z * s};
        q.c[2] = {x1 * s, y1 * s, z * s};
        q.c[3] = {x0 * s, y1 * s, z * s};
        return q;
    };
    testkit::write_file("ledge.3df", testkit::tri_v1_image({quad(-10, 10, -10, 10, 0), quad(-10, 10, 1.0005, 5, 5)}));
    struct row {
        const char* name;
        double shaft;  // in cutter radii
        bool over_ledge;
    };
    for (const row& r : {row{"shaft_exactly_2r", 2.0, false}, row{"shaft_a_thousandth_wider", 2.002, true}}) {
        tool_shape tool = make_tool(tool_type_ball, s, 0);
        tool.shaft_diameter = r.shaft * s;
        model m{};
        (void)model_init(&m, model_kind_facets);
        m.tool = &tool;
        ASSERT_EQ(model_load(&m, "ledge.3df"), 0);
        m.z_bottom = -1000.0 * s;
        m.z_top = 1000.0 * s;
        m.step_max = 0.5 * s;
        m.step_min = 0.01 * s;
        link_params lp = testkit::base_link_params();
        lp.facet_link_step = 2.0 * s;
        lp.safety_distance = s;
        double z = 0.0;
        EXPECT_EQ(facet_link_lift_straight(vec3{-3 * s, 0, 0}, vec3{3 * s, 0, 0}, &lp, &m, &z), 0) << r.name;
        if (r.over_ledge)
            EXPECT_GT(z, 6.0 * s) << r.name;
        else
            EXPECT_LT(z, 3.0 * s) << r.name;
        model_free(&m);
    }
}

// A floor at 0 that ends at x = 1 (times s) and a retract 3 radii long along x at the ball's
// height from x = 0: the ball dropped along it rests on the floor up to the edge and finds
// nothing under it beyond. A strict drop wants every point but the path end near the model, so
// it refuses the macro; a strict value as wide as the cutter (or within its zero) is no strict
// value, and the macro's drop stands.
TEST_P(LinkZeroScale, StrictValueJustBelowTheDiameterIsStrict) {
    const double s = GetParam();
    struct row {
        const char* name;
        double value;  // in cutter radii
        bool refused;
    };
    for (const row& r : {row{"value_of_the_diameter", 2.0, false}, row{"value_a_thousandth_narrower", 2.0 - 2e-3, true},
                         row{"value_within_the_zero", 2.0 - 2e-7, false}}) {
        mesh_model mm(scaled(plate(-10, 1, -10, 10, 0), s), make_tool(tool_type_ball, s, 0));
        ASSERT_TRUE(mm.ok);
        mm.m.z_bottom = -1000.0 * s;
        mm.m.z_top = 1000.0 * s;
        mm.m.step_max = 0.5 * s;
        mm.m.step_min = 1e-4 * s;
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        const vec3 from{0, 0, s};
        link_macro_owner mac{macro_alloc(link_macro_retract, macro_kind_normal_line, 4, &from)};
        ASSERT_TRUE(mac);
        ASSERT_TRUE(macro_push(mac.get(), vec3{1.5 * s, 0, s}));
        ASSERT_TRUE(macro_push(mac.get(), vec3{3 * s, 0, s}));
        plist_owner path{context_macro_drop(mac.get(), r.value * s, &mm.m)};
        EXPECT_EQ(!path, r.refused) << r.name;
    }
}

// A checked direct link up an inclined plane z = m x (all times s), from one ball position on
// it to another: the link is dropped along its line and ends at its last station, which may stand
// the trace's tolerance short of the target in plan, and three times that in height on the
// steepest plane. The connection must end on the target within the cutter's zero in every
// coordinate, at every scale and slope.
TEST_P(LinkZeroScale, DroppedLinkEndsOnItsTarget) {
    const double s = GetParam();
    const double r = s;
    for (const double m : {0.05, 0.5, 3.0}) {
        std::vector<tri3> t;
        auto corner = [m, s](double x, double y) { return vec3{x * s, y * s, m * x * s}; };
        t.push_back(tri3{{corner(-10, -10), corner(10, -10), corner(10, 10)}});
        t.push_back(tri3{{corner(-10, -10), corner(10, 10), corner(-10, 10)}});
        mesh_model mm(t, make_tool(tool_type_ball, r, 0));
        ASSERT_TRUE(mm.ok);
        mm.m.z_bottom = -1000.0 * s;
        mm.m.z_top = 1000.0 * s;
        mm.m.step_max = 0.5 * s;
        mm.m.step_min = 0.05 * s;
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        auto on_plane = [m, r, s](double x, double y) {
            return vec3{x * s, y * s, m * x * s + r * std::sqrt(1.0 + m * m)};
        };
        const vec3 from = on_plane(-3.0, -1.3);
        const vec3 to = on_plane(2.7, 1.9);
        testkit::nc_recorder rec;
        link_run_start();
        (void)link_state_reset();
        g_link_state.last_position = g_link_state.previous_position = from;
        g_link_state.position_known = 1;
        vec3 start = from;
        (void)sink_move(&start, sink_flag_cut);
        rec.clear();
        link_params lp{};
        lp.safety_distance = s;
        lp.clearance_height = 50.0 * s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_direct;
        ASSERT_EQ(link_collision_check(to, on_plane(2.7, 2.9), 1, &lp, &mm.m), 0) << m;
        ASSERT_FALSE(rec.moves().empty()) << m;
        double top = -HUGE_VAL;
        for (const auto& mv : rec.moves()) top = std::max(top, mv.p.z);
        EXPECT_LT(top, to.z + 0.01 * r) << m << ": the link stays on the plane";
        // Where the link code leaves the tool (the sink may still merge a move shorter than
        // its own repeat length).
        const vec3 end = g_link_state.last_position;
        const double zero = link_zero_length(r);
        EXPECT_LT(std::fabs(end.x - to.x), zero) << m;
        EXPECT_LT(std::fabs(end.y - to.y), zero) << m;
        EXPECT_LT(std::fabs(end.z - to.z), zero) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, LinkZeroScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
