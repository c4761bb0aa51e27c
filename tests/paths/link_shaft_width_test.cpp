// The link code's choices by the shaft's width, at every unit scale: a shaft
// wider than the cutter has its shank tested and one exactly as wide does not
// (the holder test of a projected macro and of a link path); a shaft narrower
// than the cutter has a start point in the model refused under the strict macro
// setting and one exactly as wide does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact/holder_check.h"
#include "contact/holder_state.h"
#include "curves/pcurve.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model_grid.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro_project.h"
#include "testkit/holder_jobs.h"
#include "testkit/nc_recorder.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

using testkit::make_tool;
using testkit::mesh_model;
using testkit::plate;

class LinkShaftWidth : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override { holder_state_reset(); }
};

// Ten points along x at height 0, a cutter radius apart.
plist_owner line_path(double s) {
    plist_owner p{plist_new(10, 0)};
    for (int i = 0; i < 10; ++i) {
        const vec3 pt{i * s, 0.0, 0.0};
        (void)plist_append(p.get(), static_cast<double>(i), &pt, pt_kind(pt_type::regular, 0), nullptr, 0);
    }
    return p;
}

struct width_row {
    const char* name;
    double shaft;  // in cutter radii
    int result;
    int count;  // points left by the cutting mode
};

// A ball of radius 1 mm whose shaft starts 10 above the tip, under a plate 12
// high, drawn at the unit scale: a shaft a thousandth of the radius wider than
// the ball meets the plate and the path is cut before it; a shaft exactly as
// wide leaves the path whole.
TEST_P(LinkShaftWidth, WiderShaftIsTestedExactWidthSkipped) {
    const double s = GetParam();
    const width_row rows[] = {{"shaft_exactly_2r", 2.0, 1, 10}, {"shaft_a_thousandth_wider", 2.001, -2, 0}};
    for (const width_row& r : rows) {
        testkit::scaled_shaft_job job(s, r.shaft);
        ASSERT_TRUE(job.ok);
        mesh_model& mm = job.mm;
        link_params lp{};
        lp.holder_check = 2;

        holder_state_reset();
        plist_owner macro = line_path(s);
        EXPECT_EQ(projection_holder_check(&mm.m, &lp, macro.get(), link_macro_retract), r.result)
            << r.name << " projection";
        EXPECT_EQ(macro->count, r.count) << r.name << " projection";

        holder_state_reset();
        plist_owner path = line_path(s);
        const vec3 a{0.0, 0.0, 0.0};
        const vec3 b{9.0 * s, 0.0, 0.0};
        pcurve_owner guide{pcurve_from_points(&a, &b)};
        ASSERT_TRUE(guide);
        EXPECT_EQ(link_path_test(path.get(), guide.get(), &lp, &mm.m), r.result) << r.name << " link path";
        EXPECT_EQ(path->count, r.count) << r.name << " link path";
    }
}

// A unit ball (times the scale) linked with the highest-contact lift to a point
// 5 under the apex of a pyramid 5 high, from a known position beside it.
TEST_P(LinkShaftWidth, NarrowerShaftRefusesAStartPointInTheModel) {
    const double s = GetParam();
    struct row {
        const char* name;
        double shaft;  // in cutter radii
        int result;
        int messages;
    };
    for (const row& r :
         {row{"shaft_exactly_2r", 2.0, 0, 0}, row{"shaft_a_thousandth_narrower", 1.999, link_collision, 1}}) {
        std::vector<tri3> t = testkit::pyramid(5.0);
        for (tri3& tr : t)
            for (vec3& v : tr.v) v = {v.x * s, v.y * s, v.z * s};
        mesh_model mm(t, make_tool(tool_type_ball, s, 0));
        ASSERT_TRUE(mm.ok);
        mm.m.step_max = 0.5 * s;
        mm.m.step_min = 0.05 * s;
        mm.m.z_bottom = -1000.0 * s;
        mm.m.z_top = 1000.0 * s;
        mm.tool.shaft_diameter = r.shaft * s;
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        testkit::nc_recorder rec;
        link_run_start();
        (void)link_state_reset();
        g_link_state.last_position = g_link_state.previous_position = vec3{-9.0 * s, 0.0, s};
        g_link_state.position_known = 1;
        link_params lp{};
        lp.safety_distance = s;
        lp.clearance_height = 50.0 * s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_direct;
        lp.lift_mode = link_lift_highest_mode;
        lp.macro_fail_fatal = 1;
        EXPECT_EQ(link_collision_check(vec3{0.0, 0.0, 0.0}, vec3{s, 0.0, 0.0}, 0, &lp, &mm.m), r.result) << r.name;
        EXPECT_EQ(rec.count("msg 5502,0"), r.messages) << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, LinkShaftWidth, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
