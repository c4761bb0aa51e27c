// The link code's zeros at every unit scale: a shaft a thousandth of the cutter radius
// wider than the ball widens the tool of the straight lifts (triangles and facets), a strict value a thousandth of the
// radius below the cutter's diameter shrinks the tool of a context macro's drop and makes its
// test strict, and the engine clearance is the same share of the cutter at any radius. A lift of
// a thousandth of the radius is a lift (and a start point that needs it is blocked), and link ends
// a ten-millionth of the radius apart are one point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "curves/pcurve.h"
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
#include "paths/macro_project.h"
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
// The engine's height range and steps of a test model at scale s (step_min in units of s).
void set_engine_range(model* m, double s, double step_min) {
    m->z_bottom = -1000.0 * s;
    m->z_top = 1000.0 * s;
    m->step_max = 0.5 * s;
    m->step_min = step_min * s;
}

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
        set_engine_range(&mm.m, s, 0.05);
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
        set_engine_range(&m, s, 0.01);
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
        set_engine_range(&mm.m, s, 1e-4);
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
        set_engine_range(&mm.m, s, 0.05);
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

// The facet model of a plate at 0 from -10 to 10 in x and y, all times s, as one quad.
void write_facet_plate(const char* name, double s) {
    testkit::tri_record q;
    q.c[0] = {-10 * s, -10 * s, 0};
    q.c[1] = {10 * s, -10 * s, 0};
    q.c[2] = {10 * s, 10 * s, 0};
    q.c[3] = {-10 * s, 10 * s, 0};
    testkit::write_file(name, testkit::tri_v1_image({q}));
}

// The highest-contact lift over a ball of radius s resting on a plate at 0, with the plane less
// the safety distance set so that the tool rests lift (in cutter radii) above it: the lift is a
// lift from a thousandth of the radius on, and a first connection whose start point needs it is
// refused; a plane a thousandth above the tool needs none. Triangles and facets alike.
TEST_P(LinkZeroScale, HighestContactLiftOfAThousandthIsALift) {
    const double s = GetParam();
    const double r = s;
    struct row {
        const char* name;
        double lift;  // in cutter radii
        int lifted;
    };
    const row rows[] = {{"tool_a_thousandth_above_the_plane", 1e-3, 1},
                        {"plane_a_thousandth_above_the_tool", -1e-3, 0}};
    const vec3 a{-3 * s, 0, 0}, b{3 * s, 0, 0};
    // lift_at(h) is the highest-contact lift with the plane less the safety distance at h.
    auto check = [&](const char* kind, auto lift_at, auto first_connection) {
        double low = 0.0;
        ASSERT_EQ(lift_at(-100.0 * s, &low), 1) << kind;
        for (const row& c : rows) {
            const double h = -100.0 * s + low - c.lift * r;
            double lift = -1.0;
            EXPECT_EQ(lift_at(h, &lift), c.lifted) << kind << ' ' << c.name;
            EXPECT_NEAR(lift, std::fmax(c.lift, 0.0) * r, 1e-6 * r) << kind << ' ' << c.name;
            EXPECT_EQ(first_connection(h), c.lifted != 0 ? link_start_blocked : 0) << kind << ' ' << c.name;
        }
    };
    auto params = [s](double h) {
        link_params lp = testkit::base_link_params();
        lp.safety_distance = s;
        lp.clearance_height = h + s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_direct;
        lp.lift_mode = link_lift_highest_mode;
        lp.check_start_point = 2;
        return lp;
    };
    {
        mesh_model mm(scaled(plate(-10, 10, -10, 10, 0), s), make_tool(tool_type_ball, r, 0));
        ASSERT_TRUE(mm.ok);
        set_engine_range(&mm.m, s, 0.05);
        ASSERT_EQ(model_build_grid(&mm.m), 1);
        check(
            "triangles",
            [&](double h, double* lift) {
                const link_params lp = params(h);
                return link_lift_highest(a, b, &lp, &mm.m, lift);
            },
            [&](double h) {
                const link_params lp = params(h);
                link_run_start();
                (void)link_state_reset();
                testkit::nc_recorder rec;
                return link_collision_check(a, b, 0, &lp, &mm.m);
            });
    }
    {
        testkit::scratch_dir dir;
        write_facet_plate("plate.3df", s);
        tool_shape tool = make_tool(tool_type_ball, r, 0);
        model m{};
        (void)model_init(&m, model_kind_facets);
        m.tool = &tool;
        ASSERT_EQ(model_load(&m, "plate.3df"), 0);
        set_engine_range(&m, s, 0.01);
        check(
            "facets",
            [&](double h, double* lift) {
                link_params lp = params(h);
                lp.facet_link_step = 2.0 * s;
                return facet_link_lift_highest(a, b, &lp, &m, lift);
            },
            [&](double h) {
                link_params lp = params(h);
                lp.facet_link_step = 2.0 * s;
                facet_link_run_start();
                testkit::nc_recorder rec;
                return link_start_point(a, b, 0, &lp, &m);
            });
        model_free(&m);
    }
}

// A macro projection raises the points that left the macro by the macro's z lift, however small
// against the unit: a lift of a thousandth of the radius is made at every scale, a ten-millionth
// of it is none.
TEST_P(LinkZeroScale, ProjectionLiftOfAThousandthIsMade) {
    const double s = GetParam();
    const double r = s;
    mesh_model mm(scaled(plate(-10, 10, -10, 10, 0), s), make_tool(tool_type_ball, r, 0));
    ASSERT_TRUE(mm.ok);
    mm.m.step_min = 0.05 * s;
    const vec3 g0{0, 0, 2 * s}, g1{10 * s, 0, 2 * s};
    pcurve_owner guide{pcurve_from_points(&g0, &g1)};
    ASSERT_TRUE(guide);
    mm.m.guide = guide.get();
    for (const double lift : {1e-3, 1e-7}) {
        plist_owner path{plist_new(4, 0)};
        const vec3 left{5 * s, 0, 3 * s};  // a radius above the macro
        ASSERT_GE(plist_append(path.get(), 5 * s, &left, 0, nullptr, 0), 0);
        const bool made = lift > link_zero_factor;
        EXPECT_EQ(raise_above_guide(path.get(), &mm.m, lift * r), made ? 1 : 0) << lift;
        EXPECT_NEAR(path->points[0].z, 3 * s + (made ? lift * r : 0.0), 1e-9 * s) << lift;
    }
    mm.m.guide = nullptr;
}

// A smooth link to a run whose next point lies a ten-millionth of the radius from its start has
// no direction to enter the run by: it is made as a straight link at every scale. With the next
// point a radius on it is the smooth link curve.
TEST_P(LinkZeroScale, LinkEndsATenMillionthApartAreOnePoint) {
    const double s = GetParam();
    const double r = s;
    mesh_model mm(scaled(plate(-10, 10, -10, 10, 0), s), make_tool(tool_type_ball, r, 0));
    ASSERT_TRUE(mm.ok);
    set_engine_range(&mm.m, s, 0.05);
    ASSERT_EQ(model_build_grid(&mm.m), 1);
    struct row {
        const char* name;
        double next;  // in cutter radii beyond the target along y
        bool smooth;
    };
    for (const row& c : {row{"next_point_a_radius_on", 1.0, true}, row{"next_point_a_ten_millionth_on", 1e-7, false}}) {
        link_run_start();
        (void)link_state_reset();
        const vec3 from{-3 * s, 0, r};
        g_link_state.previous_position = vec3{-4 * s, 0, r};
        g_link_state.last_position = from;
        g_link_state.position_known = 1;
        testkit::nc_recorder rec;
        link_params lp{};
        lp.safety_distance = s;
        lp.clearance_height = 50.0 * s;
        lp.infeed_check = 1;
        lp.link_mode = link_mode_smooth;
        const vec3 to{3 * s, 2 * s, r};
        ASSERT_EQ(link_collision_check(to, vec3{to.x, to.y + c.next * r, r}, 1, &lp, &mm.m), 0) << c.name;
        EXPECT_EQ(rec.count("mark 113"), c.smooth ? 1 : 0) << c.name;
        EXPECT_LT(std::fabs(g_link_state.last_position.y - to.y), link_zero_length(r)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, LinkZeroScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
