// Facet-array models against triangle lists: the same quad mesh loaded as kind 3 (two
// triangles per quad) and kind 4 (one facet record per quad) gives the same drop heights with
// engines b and a, the same straight-down penetration with the facet contact engine, and the
// same trace heights; then engine a's own rules, the directional test with its strict switch,
// the facet refinement, the bend tests and the filling of tool axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/curve_contact_path.h"
#include "contact/dir_contact.h"
#include "contact/refine_options.h"
#include "contact/tool_contact.h"
#include "contact/facet_contact.h"
#include "contact/facet_dir.h"
#include "contact/model_contact.h"
#include "contact/refine_options.h"
#include "curves/pcurve.h"
#include "cycle/base/messages.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_load.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

double surface(double x, double y) { return 2.0 * std::sin(0.7 * x) * std::cos(0.5 * y) + 0.3 * x; }

// A height field of n x n quads of side 1 (non-planar quads), as binary triangle file records.
// Each quad's corners start at its highest one, so that the triangle-list loader, which puts a
// triangle's top vertex first, keeps both triangles' corners in the facet engine's order.
std::vector<testkit::tri_record> quad_mesh(int n, double dz = 0.0) {
    std::vector<testkit::tri_record> recs;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const double x0 = k, x1 = k + 1, y0 = i, y1 = i + 1;
            testkit::tri_record r;
            r.c[0] = {x0, y0, surface(x0, y0) + dz};
            r.c[1] = {x1, y0, surface(x1, y0) + dz};
            r.c[2] = {x1, y1, surface(x1, y1) + dz};
            r.c[3] = {x0, y1, surface(x0, y1) + dz};
            int top = 0;
            for (int c = 1; c < 4; ++c) {
                if (r.c[c][2] > r.c[top][2]) top = c;
            }
            testkit::tri_record turned = r;
            for (int c = 0; c < 4; ++c) turned.c[c] = r.c[(top + c) % 4];
            recs.push_back(turned);
        }
    }
    return recs;
}

// The mesh loaded once per kind, both with the same cutter.
struct twin_models {
    testkit::scratch_dir dir;
    tool_shape tool3, tool4;
    model m3{}, m4{};
    explicit twin_models(const tool_shape& t, int n = 8, double dz = 0.0) : tool3(t), tool4(t) {
        testkit::write_file("mesh.3df", testkit::tri_v1_image(quad_mesh(n, dz)));
        (void)model_init(&m3, model_kind_triangles);
        (void)model_init(&m4, model_kind_facets);
        m3.tool = &tool3;
        m4.tool = &tool4;
        EXPECT_EQ(model_load(&m3, "mesh.3df"), 0);
        EXPECT_EQ(model_load(&m4, "mesh.3df"), 0);
        for (model* m : {&m3, &m4}) {
            m->z_bottom = -100.0;
            m->z_top = 100.0;
        }
    }
    ~twin_models() {
        model_free(&m3);
        model_free(&m4);
    }
    twin_models(const twin_models&) = delete;
    twin_models& operator=(const twin_models&) = delete;
    void install() {
        contact_set_model_b(m3.tris, m3.item_min, m3.item_max, nullptr, -100, 100, 0);
        contact_set_model_a(m4.facets, m4.facet_count, m4.item_min, m4.item_max, nullptr, -100,
                            100, 0);
    }
};

struct tool_case {
    const char* name;
    tool_shape tool;
};

void PrintTo(const tool_case& c, std::ostream* os) { *os << c.name; }

const tool_case tool_cases[] = {
    {"ball", testkit::tool_as_given(tool_type_ball, 1.0, 1.0)},
    {"flat", testkit::tool_as_given(tool_type_flat, 1.5, 0.0)},
    {"torus", testkit::tool_as_given(tool_type_torus, 2.0, 0.5)},
    {"small_ball", testkit::tool_as_given(tool_type_ball, 0.3, 0.3)},
};

class CrossKind : public ::testing::TestWithParam<tool_case> {};

TEST_P(CrossKind, DropHeightsAgreeExactly) {
    twin_models tm(GetParam().tool);
    tm.install();
    int touched = 0;
    for (double x = -0.5; x <= 8.5; x += 0.37) {
        for (double y = -0.5; y <= 8.5; y += 0.41) {
            vec3 b{x, y, -100.0}, a = b, cb{}, ca{};
            std::int32_t fb = 0, fa = 0;
            const int rb = contact_point_b(&b, 20.0, &tm.tool3, nullptr, 0, &cb, &fb);
            const int ra = contact_point_a(&a, 20.0, &tm.tool4, nullptr, 0, &ca, &fa);
            ASSERT_EQ(rb > 0, ra > 0) << x << " " << y;
            EXPECT_EQ(b.z, a.z) << x << " " << y;
            touched += rb > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(touched, 400);
}

TEST_P(CrossKind, StraightDownPenetrationIsTheDropHeight) {
    twin_models tm(GetParam().tool);
    tm.install();
    const vec3 down{0.0, 0.0, -1.0};
    for (double x = 0.2; x <= 7.8; x += 0.53) {
        for (double y = 0.3; y <= 7.8; y += 0.61) {
            vec3 b{x, y, -100.0}, cb{};
            std::int32_t fb = 0;
            ASSERT_GT(contact_point_b(&b, 20.0, &tm.tool3, nullptr, 0, &cb, &fb), 0);
            // Tool points 0.25 below and 0.25 above the resting height.
            const vec3 below{x, y, b.z - 0.25};
            double dist = 0.0;
            vec3 contact{};
            ASSERT_EQ(facet_contact_dir_max(&tm.m4, nullptr, 0, &below, &down, 50.0, &dist, &contact), 1);
            EXPECT_NEAR(below.z + dist, b.z, 1e-9) << x << " " << y;
            EXPECT_NEAR(contact.z, cb.z, 1e-9);
            const vec3 above{x, y, b.z + 0.25};
            EXPECT_EQ(facet_contact_dir_max(&tm.m4, nullptr, 0, &above, &down, 50.0, &dist, &contact), 0);
            EXPECT_EQ(dist, 0.0);
            // The first contact deeper than step_min is found as well, and not for a tool point
            // standing clear.
            EXPECT_EQ(facet_contact_first(&tm.m4, nullptr, 0, &below, &down, 50.0, &contact), 1);
            EXPECT_EQ(facet_contact_first(&tm.m4, nullptr, 0, &above, &down, 50.0, &contact), 0);
        }
    }
}

TEST_P(CrossKind, TraceHeightsAgreeWithEngineB) {
    twin_models tm(GetParam().tool);
    const vec3 s{0.3, 1.7, 0.0}, e{7.6, 6.2, 0.0};
    pcurve_owner guide{pcurve_from_points(&s, &e)};
    ASSERT_TRUE(guide);
    double* heights = guide->heights;
    guide->heights = nullptr;
    tm.m3.guide = tm.m4.guide = guide.get();
    tm.m3.step_max = tm.m4.step_max = 0.25;
    tm.m3.step_min = tm.m4.step_min = 0.01;
    plist_owner pb{plist_new(100, 1)}, pa{plist_new(100, 1)};
    EXPECT_EQ(curve_contact_path_b(&tm.m3, pb.get()), 1);
    EXPECT_EQ(curve_contact_path_a(&tm.m4, pa.get()), 1);
    guide->heights = heights;
    ASSERT_GT(pa->count, 30);
    // Every station of engine a lies at engine b's drop height at its XY; the main sampling
    // stations are common to both traces.
    tm.install();
    int common = 0;
    for (int i = 0; i < pa->count; ++i) {
        vec3 b{pa->points[i].x, pa->points[i].y, -100.0}, cb{};
        std::int32_t fb = 0;
        const double drop = tm.tool3.radius + tm.m3.box_max.z;
        ASSERT_GT(contact_point_b(&b, drop, &tm.tool3, nullptr, 0, &cb, &fb), 0);
        EXPECT_EQ(pa->points[i].z, b.z) << i;
        for (int k = 0; k < pb->count; ++k) {
            if (pb->params[k] == pa->params[i]) {
                EXPECT_EQ(pb->points[k].z, pa->points[i].z);
                ++common;
            }
        }
    }
    EXPECT_GT(common, 30);
}

TEST_P(CrossKind, DirectionalLiftsThroughTheDispatchAgree) {
    twin_models tm(GetParam().tool);
    std::vector<std::int32_t> all3(static_cast<std::size_t>(tm.m3.tris->count));
    std::vector<std::int32_t> all4(static_cast<std::size_t>(tm.m4.facet_count));
    for (std::size_t i = 0; i < all3.size(); ++i) all3[i] = static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < all4.size(); ++i) all4[i] = static_cast<std::int32_t>(i);
    int lifted = 0;
    // dir is the direction of travel; the tool below the mesh is lifted against it.
    for (const vec3 dir : {vec3{0.0, 0.0, -1.0}, vec3{-0.6, 0.0, -0.8}, vec3{0.0, 0.28, -0.96}}) {
        for (double x = 0.3; x <= 7.7; x += 0.83) {
            for (double y = 0.2; y <= 7.8; y += 0.91) {
                // Well below the mesh: every lift is a real penetration.
                const vec3 p{x, y, -3.0};
                double d3 = 0.0, d4 = 0.0;
                vec3 c3{}, c4{};
                const int r3 = model_contact_max(&tm.m3, all3.data(), tm.m3.tris->count, &p, &dir,
                                                 30.0, &d3, &c3);
                const int r4 = model_contact_max(&tm.m4, all4.data(), tm.m4.facet_count, &p, &dir,
                                                 30.0, &d4, &c4);
                ASSERT_EQ(r3, r4) << x << " " << y;
                if (r3 == 1) {
                    EXPECT_NEAR(d3, d4, 1e-9) << x << " " << y;
                    ++lifted;
                }
            }
        }
    }
    EXPECT_GT(lifted, 100);
}

INSTANTIATE_TEST_SUITE_P(Tools, CrossKind, ::testing::ValuesIn(tool_cases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A guide along x at y = 4 over the twin mesh, with the heights switched off.
struct guide_line {
    pcurve_owner guide;
    double* heights = nullptr;
    guide_line(model* m, double x0, double x1) {
        const vec3 s{x0, 4.0, 0.0}, e{x1, 4.0, 0.0};
        guide.reset(pcurve_from_points(&s, &e));
        heights = guide->heights;
        guide->heights = nullptr;
        m->guide = guide.get();
    }
    ~guide_line() { guide->heights = heights; }
};

TEST(EngineA, FineStepShortensTheLaterPhasesOnly) {
    twin_models tm(testkit::tool_as_given(tool_type_ball, 2.0, 2.0));
    guide_line g(&tm.m4, 0.5, 7.5);
    tm.m4.step_min = 0.005;
    tm.m4.step_max = 1.0;
    plist_owner path{plist_new(100, 1)};
    ASSERT_EQ(curve_contact_path_a(&tm.m4, path.get()), 1);
    EXPECT_DOUBLE_EQ(tm.m4.step_max, 0.4);
    // The main sampling kept the step of 1: 0, step_min, then step_min + 1, + 2, ...
    for (const double t : {0.0, 0.005, 1.005, 2.005, 5.005}) {
        EXPECT_GE(plist_param_near(path.get(), t, 1e-9), 0) << t;
    }
    // No gap of the refined path is left above the bend tests' reach: it never spans more
    // than one main step.
    for (int i = 1; i < path->count; ++i) EXPECT_LE(path->params[i] - path->params[i - 1], 1.0 + 1e-9);
    // A larger step_min leaves step_max alone.
    tm.m4.step_min = 0.008;
    tm.m4.step_max = 1.0;
    ASSERT_EQ(curve_contact_path_a(&tm.m4, path.get()), 1);
    EXPECT_EQ(tm.m4.step_max, 1.0);
}

TEST(EngineA, JitterFlagSetsTheReductionsRandomKeep) {
    twin_models tm(testkit::tool_as_given(tool_type_ball, 1.0, 1.0));
    guide_line g(&tm.m4, 0.5, 7.5);
    tm.m4.step_max = 0.5;
    for (const int jitter : {1, 0}) {
        tm.m4.guide_jitter = jitter;
        ASSERT_EQ(curve_contact_path_a(&tm.m4, nullptr), 1);
        EXPECT_EQ(plist_reduce_random_keep(), jitter);
    }
}

TEST(EngineA, BallWithoutCornerIsTracedAsABall) {
    twin_models tm(testkit::tool_as_given(tool_type_ball, 1.0, 0.0));
    guide_line g(&tm.m4, 0.5, 7.5);
    tm.m4.step_max = 0.5;
    plist_owner path{plist_new(100, 1)};
    ASSERT_EQ(curve_contact_path_a(&tm.m4, path.get()), 1);
    EXPECT_EQ(tm.tool4.corner, 1.0);
    tool_shape flat = testkit::tool_as_given(tool_type_flat, 1.0, 0.4);
    tm.m4.tool = &flat;
    ASSERT_EQ(curve_contact_path_a(&tm.m4, path.get()), 1);
    EXPECT_EQ(flat.corner, 0.0);
}

TEST(EngineA, ExtraPassMakesAMarkedPartThatRisesAStationBreak) {
    // The part is the mesh again, 0.006 higher: above half of step_min (0.01), below step_min.
    twin_models tm(testkit::tool_as_given(tool_type_ball, 1.0, 1.0));
    model raised{};
    (void)model_init(&raised, model_kind_facets);
    raised.tool = &tm.tool4;
    testkit::write_file("raised.3df", testkit::tri_v1_image(quad_mesh(8, 0.006)));
    ASSERT_EQ(model_load(&raised, "raised.3df"), 0);
    ASSERT_EQ(model_copy_parts4(&tm.m4, &raised), 1);
    tm.m4.parts->marked = 1;
    guide_line g(&tm.m4, 1.0, 7.0);
    tm.m4.step_min = 0.01;
    tm.m4.step_max = 0.5;
    plist_owner path{plist_new(100, 1)};
    struct breaks_case {
        int extra;
        bool breaks;
    };
    for (const breaks_case c : {breaks_case{0, false}, breaks_case{1, true}}) {
        EXPECT_EQ(contact_extra_pass_set(c.extra), c.extra);
        ASSERT_EQ(curve_contact_path_a(&tm.m4, path.get()), 1);
        int breaks = 0;
        for (int i = 0; i < path->count; ++i) {
            breaks += plist_type(path.get(), i) == pt_type::break_point ? 1 : 0;
        }
        EXPECT_EQ(breaks == path->count, c.breaks) << c.extra;
        EXPECT_EQ(breaks == 0, !c.breaks) << c.extra;
    }
    (void)contact_extra_pass_set(0);
    model_free(&raised);
}

int g_polls = 0;
int g_poll_answer = 0;
int counting_poll() {
    ++g_polls;
    return g_poll_answer;
}

TEST(EngineA, StationCounterPollsAcrossTraces) {
    twin_models tm(testkit::tool_as_given(tool_type_ball, 1.0, 1.0));
    guide_line g(&tm.m4, 0.5, 7.5);
    tm.m4.step_max = 0.01;
    tm.m4.step_min = 0.008;
    plist_owner path{plist_new(100, 1)};
    g_polls = 0;
    g_poll_answer = 0;
    (void)cancel_poll_set(counting_poll);
    // Each trace adds its stations to the counter; the poll runs once the counter passes
    // 10000, which then starts again from 0.
    int total = 0;
    int polls = 0;
    while (total <= trace_a_poll_stations) {
        const int before = contact_a_station_counter();
        ASSERT_EQ(curve_contact_path_a(&tm.m4, path.get()), 1);
        const int after = contact_a_station_counter();
        if (before + path->count <= trace_a_poll_stations) {
            EXPECT_EQ(after, before + path->count);
        } else {
            EXPECT_EQ(after, before + path->count - trace_a_poll_stations - 1);
            ++polls;
        }
        EXPECT_EQ(g_polls, polls);
        total += path->count;
    }
    EXPECT_EQ(polls, 1);
    // A stop request ends the trace at the next poll with -3, the stations so far inserted.
    g_poll_answer = 1;
    const int left = trace_a_poll_stations - contact_a_station_counter();
    int result = 1;
    int traces = 0;
    while (result == 1 && traces < 100) {
        result = curve_contact_path_a(&tm.m4, path.get());
        ++traces;
    }
    EXPECT_EQ(result, trace_cancelled);
    EXPECT_EQ(g_polls, polls + 1);
    EXPECT_GE(path->count, 0);
    EXPECT_GT(left, 0);
    (void)cancel_poll_set(nullptr);
}

TEST(EngineA, GapFillGivesOneForATurnOnASlopeWhateverTheSlopes) {
    plist_owner path{plist_new(4, 1)};
    // Rising, then rising less steeply: engine b's rule asks for a steeper first segment
    // with u.z > w.z and gives 1 too; rising then rising more steeply gives 0 in engine b.
    const vec3 pts[3] = {{0, 0, 0}, {1, 0, 0.2}, {2, 0, 0.6}};
    for (int i = 0; i < 3; ++i) ASSERT_GE(plist_append(path.get(), i, &pts[i], 0, nullptr, 0), 0);
    twin_models tm(testkit::tool_as_given(tool_type_ball, 1.0, 1.0));
    guide_line g(&tm.m4, 0.5, 7.5);
    ASSERT_EQ(curve_contact_path_a(&tm.m4, nullptr), 1);  // sets the bend angle of 5 degrees
    EXPECT_EQ(pline_gap_fill_a(path.get(), &tm.tool4, 10.0, 0, 1, 2, 5.0), 1);
    EXPECT_EQ(pline_gap_fill(path.get(), &tm.tool4, 10.0, 0, 1, 2, 5.0), 0);
    // A horizontal first segment falls through to the straight-line rule.
    path->points[1].z = 0.0;
    path->points[2] = {2, 0, 0.05};
    EXPECT_EQ(pline_gap_fill_a(path.get(), &tm.tool4, 10.0, 0, 1, 2, 5.0), 0);
}

testkit::tri_record plate_record() {
    testkit::tri_record r;
    r.c[0] = {-10, -10, 0};
    r.c[1] = {10, -10, 0};
    r.c[2] = {10, 10, 0};
    r.c[3] = {-10, 10, 0};
    return r;
}

// A facet model of the given records, by default a flat plate at z = 0 over [-10, 10]^2.
struct facet_plate_model {
    testkit::scratch_dir dir;
    tool_shape tool = testkit::tool_as_given(tool_type_ball, 1.0, 1.0);
    model m{};
    explicit facet_plate_model(const std::vector<testkit::tri_record>& recs = {plate_record()}) {
        testkit::write_file("plate.3df", testkit::tri_v1_image(recs));
        (void)model_init(&m, model_kind_facets);
        m.tool = &tool;
        EXPECT_EQ(model_load(&m, "plate.3df"), 0);
    }
    ~facet_plate_model() { model_free(&m); }
};

TEST(FacetDir, StrictSwitchDecidesContactsBelowTheToolPoint) {
    facet_plate_model pm;
    const vec3 up{0, 0, 1};
    struct dir_case {
        const char* name;
        double z;  // ball centre
        int strict;
        int expected;
    };
    const dir_case cases[] = {
        {"clear", 1.5, 0, facet_dir_free},
        {"resting", 1.0, 1, facet_dir_free},
        {"cuts_below_centre_lenient", 0.5, 0, facet_dir_free},
        {"cuts_below_centre_strict", 0.5, 1, facet_dir_obstructed},
        {"centre_below_plate", -0.5, 0, facet_dir_obstructed},
        {"shallow_below_step_min", 1.0 - 0.004, 1, facet_dir_free},
    };
    for (const dir_case& c : cases) {
        facet_dir_strict_set(c.strict);
        const vec3 p{1.0, 2.0, c.z};
        EXPECT_EQ(facet_contact_dir(&pm.m, &p, &up, 500.0, nullptr, 3.141592653589793), c.expected)
            << c.name;
    }
    facet_dir_run_start();
    EXPECT_EQ(facet_dir_strict_get(), 0);
}

plist_owner facet_line_path(const std::vector<vec3>& pts, bool axes) {
    plist_owner p{plist_new(static_cast<std::int32_t>(pts.size()) + 8, axes ? 1 : 0)};
    const vec3 up{0, 0, 1};
    double t = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) t += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        EXPECT_GE(plist_append(p.get(), t, &pts[i], 0, axes ? &up : nullptr, 0), 0);
    }
    return p;
}

TEST(FacetRefine, FarMarkBreaksADeepPointAndAPointAboveStaysPut) {
    facet_plate_model pm;
    // Point 0 penetrates by 12, point 1 stands above the plate, point 2 by 0.5.
    plist_owner path = facet_line_path({{0, 0, -11.0}, {1, 0, 5.0}, {2, 0, 0.5}}, false);
    refine_options o{};
    refine_options_init(&o);
    o.far_mark = 1;
    o.single_pass = 1;
    o.mark_moved = 0;
    EXPECT_EQ(facet_path_refine_opt(&pm.m, path.get(), 50.0, nullptr, 0, &o), 1);
    EXPECT_EQ(plist_type(path.get(), 0), pt_type::break_point);
    EXPECT_EQ(path->points[0].z, -11.0);
    EXPECT_EQ(plist_type(path.get(), 1), pt_type::regular);
    EXPECT_EQ(path->points[1].z, 5.0);
    EXPECT_DOUBLE_EQ(path->points[2].z, 1.0);
    // The options lasted for the call only.
    const refine_options now = facet_refine_settings();
    EXPECT_EQ(now.far_mark, 0);
    EXPECT_EQ(now.single_pass, 0);
    EXPECT_EQ(now.mark_moved, 1);
}

TEST(FacetRefine, OptionsOfMinusOneLeaveTheSettings) {
    facet_plate_model pm;
    plist_owner path = facet_line_path({{0, 0, 0.5}, {1, 0, 0.5}}, false);
    refine_options o{-1, 3.0, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(facet_path_refine_opt(&pm.m, path.get(), 50.0, nullptr, 0, &o), 1);
    const refine_options now = facet_refine_settings();
    EXPECT_EQ(now.far_limit, 10.0);
    EXPECT_EQ(now.across_breaks, 1);
    EXPECT_EQ(now.mark_moved, 1);
    // Moved points lose their temporary mark at the end.
    EXPECT_EQ(plist_type(path.get(), 0), pt_type::regular);
    EXPECT_DOUBLE_EQ(path->points[1].z, 1.0);
}

TEST(FacetRefine, InsertedPointsRestOnTheMesh) {
    twin_models tm(testkit::tool_as_given(tool_type_ball, 0.5, 0.5));
    tm.m4.step_min = 0.01;
    tm.m4.step_max = 0.5;
    std::vector<vec3> pts;
    for (int i = 0; i <= 7; ++i) pts.push_back({0.5 + i, 3.5, -20.0});
    plist_owner path = facet_line_path(pts, true);
    ASSERT_EQ(facet_path_refine(&tm.m4, path.get(), 100.0, nullptr, 0), 1);
    EXPECT_GT(path->count, 8);
    tm.install();
    for (int i = 0; i < path->count; ++i) {
        ASSERT_EQ(plist_type(path.get(), i), pt_type::regular);
        vec3 b{path->points[i].x, path->points[i].y, -100.0}, cb{};
        std::int32_t fb = 0;
        ASSERT_GT(contact_point_b(&b, 20.0, &tm.tool3, nullptr, 0, &cb, &fb), 0);
        EXPECT_NEAR(path->points[i].z, b.z, 1e-9) << i;
        if (i > 0) { EXPECT_GE(path->params[i] - path->params[i - 1], 0.0); }
    }
    // drop_unmoved: a point standing above everything was never moved and is deleted.
    plist_owner high = facet_line_path({{1, 1, 50.0}, {2, 1, -20.0}}, false);
    refine_options o{};
    refine_options_init(&o);
    o.drop_unmoved = 1;
    ASSERT_EQ(facet_path_refine_opt(&tm.m4, high.get(), 30.0, nullptr, 0, &o), 1);
    EXPECT_EQ(plist_type(high.get(), 0), pt_type::deleted);
}

int always_stop() { return 1; }

TEST(FacetRefine, StopRequestEndsWithMinusTwo) {
    facet_plate_model pm;
    plist_owner path = facet_line_path({{0, 0, 0.5}, {1, 0, 0.5}}, false);
    (void)cancel_poll_set(always_stop);
    EXPECT_EQ(facet_path_refine(&pm.m, path.get(), 50.0, nullptr, 0), facet_refine_cancelled);
    (void)cancel_poll_set(nullptr);
    EXPECT_EQ(path->points[0].z, 0.5);
}

// The valley of the arc fixture below: flanks z = -0.5 x (x < 0) and z = 0.4 x, as planar
// quads of the given scale.
std::vector<testkit::tri_record> valley_records(double scale) {
    constexpr double left = -0.5, right = 0.4;
    const double ext = 60.0 * scale;
    std::vector<testkit::tri_record> recs;
    for (const double side : {-1.0, 1.0}) {
        const double k = side < 0.0 ? left : right;
        const double x_far = side * ext;
        testkit::tri_record r;  // the high corners first
        r.c[0] = {x_far, -ext, k * x_far};
        r.c[1] = {x_far, ext, k * x_far};
        r.c[2] = {0.0, ext, 0.0};
        r.c[3] = {0.0, -ext, 0.0};
        recs.push_back(r);
    }
    return recs;
}

// An arc of radius 10R about a centre two radii above the offset surface of the valley, its axes
// pointing to the centre, sampled every 0.05R: its points sit deep in the material and are
// dropped about 8R onto the surface, where the rays have closed in fivefold and neighbours
// stay farther apart than the gap limit even where their axes differ by less than 2e-5 rad.
// The axis interpolation hands back one neighbour's axis for such a pair; a new point
// dropped along it lands off the middle, past a neighbour. At every gap limit and scale the
// refined path keeps its order, every point ends at the exact contact of its angle, and a gap
// limit a hundred times finer adds only a few points at the crease.
TEST(FacetRefine, AnArcDroppedFarKeepsItsOrderAtAFineGapLimit) {
    constexpr double left = -0.5, right = 0.4, half = 1.0;
    for (const double scale : {1e-3, 1.0, 1e3}) {
        const double radius = 10.0 * scale, arc_r = 10.0 * radius, spacing = 0.05 * radius;
        facet_plate_model vm(valley_records(scale));
        vm.tool = testkit::tool_as_given(tool_type_ball, radius, radius);
        vm.m.z_bottom = -100.0 * radius;
        vm.m.z_top = 100.0 * radius;
        const vec3 centre{0.0, 0.0, radius * std::sqrt(1.0 + left * left) + 2.0 * radius};
        const int n = static_cast<int>(2.0 * half * arc_r / spacing) + 1;
        int usual = 0;
        for (const double step : {0.04, 0.004, 0.0004}) {
            const double step_min = step * scale;
            SCOPED_TRACE(::testing::Message() << "scale " << scale << " step_min " << step_min);
            vm.m.step_min = step_min;
            vm.m.step_max = spacing;
            plist_owner p{plist_new(n, 1)};
            ASSERT_TRUE(testkit::arc_toward_centre(p.get(), centre, arc_r, half, n));
            ASSERT_EQ(facet_path_refine(&vm.m, p.get(), arc_r, nullptr, 0), 1);
            if (usual == 0) usual = p->count;
            EXPECT_LE(p->count, 2 * usual);
            EXPECT_EQ(testkit::path_reversals(p.get()), 0);
            // Each point lies where the ball first touches the valley along its ray.
            EXPECT_LE(testkit::arc_valley_contact_error(p.get(), centre, arc_r, half, left, right, radius),
                      0.25 * step_min);
        }
    }
}

// The directional test on a millimetre fixture drawn in other units, with the cutter, the
// steps and the search length drawn with it: the same answers at every scale.
class FacetDirScale : public ::testing::TestWithParam<double> {};

std::vector<testkit::tri_record> plate_records(double s) {
    testkit::tri_record r = plate_record();
    for (auto& c : r.c) c = {c[0] * s, c[1] * s, c[2] * s};
    return {r};
}

// A ball of radius 1 whose centre stands 0.005 below the plate stands in it: the contact lies
// behind the centre along the axis, which obstructs even while the strict switch is off.
TEST_P(FacetDirScale, CentreJustBelowThePlateIsObstructed) {
    const double s = GetParam();
    facet_plate_model pm(plate_records(s));
    pm.tool = testkit::tool_as_given(tool_type_ball, s, s);
    pm.m.step_min = 0.008 * s;
    const vec3 up{0, 0, 1};
    struct dir_case {
        const char* name;
        double z;  // ball centre
        int expected;
    };
    const dir_case cases[] = {
        {"centre_0.005_below_the_plate", -0.005, facet_dir_obstructed},
        {"centre_0.05_below_the_plate", -0.05, facet_dir_obstructed},
        {"cuts_below_the_centre", 0.5, facet_dir_free},
        {"clear", 1.5, facet_dir_free},
    };
    facet_dir_strict_set(0);
    for (const dir_case& c : cases) {
        const vec3 p{1.0 * s, 2.0 * s, c.z * s};
        EXPECT_EQ(facet_contact_dir(&pm.m, &p, &up, 500.0 * s, nullptr, 3.141592653589793), c.expected)
            << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, FacetDirScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

struct bend_case {
    const char* name;
    std::vector<vec3> pts;
    double step;
    int bent;   // refine_segment_bent
    int bends;  // refine_segment_bends with factor 5
};

void PrintTo(const bend_case& c, std::ostream* os) { *os << c.name; }

class BendTests : public ::testing::TestWithParam<bend_case> {};

TEST_P(BendTests, BothTests) {
    const bend_case& c = GetParam();
    plist_owner p = facet_line_path(c.pts, false);
    EXPECT_EQ(refine_segment_bent(p.get(), nullptr, c.step, 0, 1, 2), c.bent);
    EXPECT_EQ(refine_segment_bends(p.get(), nullptr, c.step, 0, 1, 2, 5.0), c.bends);
}

// cos(4 degrees) = 0.99756; a 7-degree turn (0.99255) passes 0.996 but not 0.985.
const double c4 = std::cos(4.0 * 3.141592653589793 / 180.0), s4 = std::sin(4.0 * 3.141592653589793 / 180.0);
const double c7 = std::cos(7.0 * 3.141592653589793 / 180.0), s7 = std::sin(7.0 * 3.141592653589793 / 180.0);
const bend_case bend_cases[] = {
    {"right_angle", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0.5, 1, 1},
    {"turn_4_degrees", {{0, 0, 0}, {1, 0, 0}, {1 + c4, s4, 0}}, 0.5, 0, 0},
    {"turn_4_degrees_steep_second", {{0, 0, 0}, {0.1, 0, 0.995}, {0.1 + 0.1 * c4, 0.1 * s4, 1.995}}, 0.5, 0, 1},
    {"turn_7_degrees_long_first", {{0, 0, 0}, {1, 0, 0}, {1 + c7, s7, 0}}, 0.5, 1, 1},
    {"turn_7_degrees_short_first", {{0, 0, 0}, {1, 0, 0}, {1 + c7, s7, 0}}, 2.0, 1, 0},
    {"straight", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.5, 0, 0},
    {"zero_segment", {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}}, 0.5, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BendTests, ::testing::ValuesIn(bend_cases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PathAxes, ClosedPathWithOneAxisFillsEveryPoint) {
    std::vector<vec3> pts = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    std::vector<vec3> axes(pts.size(), vec3{0, 0, 0});
    const vec3 a{0.6, 0.0, 0.8};
    axes[3] = a;
    EXPECT_EQ(path_axes_fill_gaps(pts.data(), axes.data(), static_cast<int>(pts.size())), 1);
    for (const vec3& v : axes) {
        EXPECT_NEAR(v.x, a.x, 1e-12);
        EXPECT_NEAR(v.z, a.z, 1e-12);
    }
    // Nothing to fill, and no axis at all.
    EXPECT_EQ(path_axes_fill_gaps(pts.data(), axes.data(), static_cast<int>(pts.size())), 0);
    std::vector<vec3> none(pts.size(), vec3{0, 0, 0});
    EXPECT_EQ(path_axes_fill_gaps(pts.data(), none.data(), static_cast<int>(pts.size())), -1);
    EXPECT_EQ(path_axes_fill_gaps(pts.data(), none.data(), 1), -1);
}

TEST(PathAxes, OpenPathTurnsByDistance) {
    const std::vector<vec3> pts = {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}};
    std::vector<vec3> axes = {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(path_axes_fill_gaps(const_cast<vec3*>(pts.data()), axes.data(), 3), 1);
    // A quarter of the way: 22.5 degrees from z towards x.
    EXPECT_NEAR(axes[1].x, std::sin(3.141592653589793 / 8.0), 1e-12);
    EXPECT_NEAR(axes[1].z, std::cos(3.141592653589793 / 8.0), 1e-12);
}

TEST(FacetContact, DepthThresholdAndFarLimit) {
    facet_plate_model pm;
    const vec3 down{0, 0, -1};
    double dist = 0.0;
    vec3 contact{};
    // The ball rests with its centre at 1: 1e-6 into the plate does not count, 2e-5 does.
    const vec3 touch{1, 2, 1.0 - 1e-6}, just{1, 2, 1.0 - 2e-5};
    EXPECT_EQ(facet_contact_dir_max(&pm.m, nullptr, 0, &touch, &down, 5.0, &dist, &contact), 0);
    EXPECT_EQ(facet_contact_dir_max(&pm.m, nullptr, 0, &just, &down, 5.0, &dist, &contact), 1);
    EXPECT_NEAR(dist, 2e-5, 1e-12);
    // A search that starts inside the plate: the contact lies 4 beyond the start. With the far
    // limit on it counts no more than the previous candidate (none: the start itself).
    const vec3 deep{1, 2, -5.0};
    EXPECT_EQ(facet_contact_dir_max(&pm.m, nullptr, 0, &deep, &down, 2.0, &dist, &contact), 1);
    EXPECT_DOUBLE_EQ(dist, 6.0);
    contact_dir_far_limit_set(1);
    EXPECT_EQ(facet_contact_dir_max(&pm.m, nullptr, 0, &deep, &down, 2.0, &dist, &contact), 1);
    EXPECT_EQ(dist, 0.0);
    contact_dir_far_limit_set(0);
}

TEST(EngineA, TorusFlatBottomContactIsReportedOnTheAxis) {
    facet_plate_model pm;
    tool_shape torus = testkit::tool_as_given(tool_type_torus, 2.0, 0.5);
    contact_set_model_a(pm.m.facets, pm.m.facet_count, pm.m.item_min, pm.m.item_max, nullptr,
                        -100, 100, 0);
    vec3 p{1.25, 2.5, -50.0}, contact{};
    std::int32_t flag = 0;
    ASSERT_GT(contact_point_a(&p, 10.0, &torus, nullptr, 0, &contact, &flag), 0);
    EXPECT_DOUBLE_EQ(p.z, 0.5);
    EXPECT_EQ(contact.x, 1.25);
    EXPECT_EQ(contact.y, 2.5);
    EXPECT_DOUBLE_EQ(contact.z, 0.0);
}

TEST(ConeCollision, ThresholdFollowsTheConeSlope) {
    // A triangle whose nearest corner lies halfway between the cone's radii: the cone
    // (r1 = 1 at h1 = 0, r2 = 2 at h2) rests on it with its reference point at -h2 / 2.
    facet_plate_model pm({testkit::tri_triangle(0, {1.5, 0, 0}, {5, 1, 0}, {5, -1, 0})});
    pm.m.step_min = 0.01;
    const vec3 down{0, 0, -1};
    struct cone_case {
        const char* name;
        double depth;
        double h2;  // r1 = 1 at h1 = 0, r2 = 2
        int collides;
    };
    const cone_case cases[] = {
        {"steep_shallow", 0.03, 4.0, 0},  // threshold 0.04
        {"steep_deep", 0.05, 4.0, 1},
        {"gentle_shallow", 0.003, 0.5, 0},  // threshold 0.005
        {"gentle_deep", 0.007, 0.5, 1},
    };
    for (const cone_case& c : cases) {
        const vec3 p{0, 0, -0.5 * c.h2 - c.depth};
        EXPECT_EQ(model_cone_collides(&pm.m, &p, &down, 10.0, 0.0, nullptr, 3, 1.0, 2.0, 0.0, c.h2),
                  c.collides)
            << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
