// The model check of facet connections on a small facet model (a plateau of height 6 on a
// floor at 0): the path edits of the facet macros, the raised drop along a guide, the lifts
// against the plateau's analytic height, the start-point test of a job's first connection,
// the lift modes of safety-plane connections and direct links dropped onto the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/nc_state.h"
#include "curves/pcurve.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_load.h"
#include "paths/link_codes.h"
#include "paths/link_facet.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "testkit/link_paths.h"
#include "testkit/model_files.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

constexpr double plateau_z = 6.0;
// The unit ball's positions are its centre heights: one above the tip.
constexpr double ball_r = 1.0;
constexpr double on_plateau = plateau_z + ball_r;

// Height at the mesh nodes: the plateau covers |x|, |y| <= 2; the mesh has quads of side 2 over
// [-8, 8]^2, so the plateau's flanks fall to the floor within one quad.
double node_height(double x, double y) {
    return std::fabs(x) <= 2.0 + 1e-9 && std::fabs(y) <= 2.0 + 1e-9 ? plateau_z : 0.0;
}

std::vector<testkit::tri_record> plateau_quads(bool empty) {
    std::vector<testkit::tri_record> recs;
    if (empty) return recs;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 8; ++k) {
            const double x0 = -8.0 + 2 * k, x1 = x0 + 2, y0 = -8.0 + 2 * i, y1 = y0 + 2;
            testkit::tri_record r;
            r.c[0] = {x0, y0, node_height(x0, y0)};
            r.c[1] = {x1, y0, node_height(x1, y0)};
            r.c[2] = {x1, y1, node_height(x1, y1)};
            r.c[3] = {x0, y1, node_height(x0, y1)};
            recs.push_back(r);
        }
    }
    return recs;
}

class FacetCheck : public ::testing::Test {
protected:
    void SetUp() override {
        link_run_start();
        g_nc_state.pending_tool = 0;
        tool.type = tool_type_ball;
        tool.radius = tool.corner = 1.0;
        load(false);
    }
    void TearDown() override {
        model_free(&m);
        g_nc_state.pending_tool = 0;
    }
    void load(bool empty) {
        model_free(&m);
        m = model{};
        testkit::write_file("plateau.3df", testkit::tri_v1_image(plateau_quads(empty)));
        (void)model_init(&m, model_kind_facets);
        m.tool = &tool;
        loaded = model_load(&m, "plateau.3df") == 0;
        m.z_bottom = -100.0;
        m.z_top = 100.0;
        m.step_max = 0.5;
        m.step_min = 0.01;
    }
    link_params params() const {
        link_params lp = testkit::base_link_params();
        lp.facet_link_step = 2.0;
        lp.infeed_check = 1;
        lp.clearance_height = 5.0;
        lp.safety_distance = 1.0;
        return lp;
    }
    double highest_move() const {
        double z = -1e300;
        for (const auto& mv : rec.moves()) z = std::max(z, mv.p.z);
        return z;
    }
    testkit::scratch_dir dir;
    testkit::nc_recorder rec;
    tool_shape tool{};
    model m{};
    bool loaded = false;
};

// A list along the x axis from 0 with the given heights, parameters the x values.
plist_owner line_points(const std::vector<double>& z, double dx) {
    plist_owner p{plist_new(static_cast<std::int32_t>(z.size()) + 2, 1)};
    for (std::size_t i = 0; i < z.size(); ++i) {
        const vec3 v{dx * static_cast<double>(i), 0.0, z[i]};
        EXPECT_GE(plist_append(p.get(), v.x, &v, 0, nullptr, 0), 0);
    }
    return p;
}

std::vector<double> heights_of(const point_list* p) {
    std::vector<double> out;
    for (int i = 0; i < p->count; ++i) out.push_back(p->points[i].z);
    return out;
}

TEST(FacetPathEdits, CapToGuideAndCutRise) {
    const vec3 a{0, 0, 0}, b{4, 0, 2};  // guide height x / 2
    pcurve_owner guide{pcurve_from_points(&a, &b)};
    ASSERT_TRUE(guide);
    {
        plist_owner p = line_points({1.0, 0.0, 3.0, 1.5, 2.0}, 1.0);
        cap_to_guide(p.get(), guide.get());
        const std::vector<double> want{0.0, 0.0, 1.0, 1.5, 2.0};
        const auto got = heights_of(p.get());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
    }
    struct cut_case {
        const char* name;
        int type;
        std::vector<double> z;
        double tol;
        std::vector<double> kept;
    };
    const cut_case cases[] = {
        {"RetractCutBeforeTheRise", link_macro_retract, {0, 0.5, 1.6, 1.5, 2}, 0.05, {0, 0.5}},
        {"RiseWithinTolerance", link_macro_retract, {0, 0.5, 1.1 + 0.5e-5, 1.5, 2}, 0.1, {0, 0.5, 1.1 + 0.5e-5, 1.5, 2}},
        {"FirstPointIsNeverTested", link_macro_retract, {9, 0.5, 1, 1.5, 2}, 0.0, {9, 0.5, 1, 1.5, 2}},
        // Taken from the far end: the far end is never tested, the rise at x 1 cuts off the
        // points before it.
        {"ApproachCutFromTheFarEnd", link_macro_approach, {0, 3.0, 1, 1.5, 9}, 0.0, {1, 1.5, 9}},
        {"NoRise", link_macro_approach, {0, 0.5, 1, 1.5, 2}, 0.0, {0, 0.5, 1, 1.5, 2}},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        plist_owner p = line_points(c.z, 1.0);
        projection_cut_rise(c.type, guide.get(), c.tol, p.get());
        EXPECT_EQ(heights_of(p.get()), c.kept);
    }
}

TEST(FacetPathEdits, ApproachFallbackPoints) {
    struct fallback_case {
        const char* name;
        double length;
        double top;
    };
    const fallback_case cases[] = {{"Length", 3.0, 13.0}, {"ZeroLength", 0.0, 10.1},
                                   {"TinyLength", 5e-6, 10.1}, {"Negative", -2.0, 8.0}};
    for (const fallback_case& c : cases) {
        SCOPED_TRACE(c.name);
        macro_slot slot;
        macro_params mp = testkit::base_link_params().macro;
        const vec3 at{1, 2, 10}, next{5, 2, 10};
        slot.macro.reset(macro_build(link_macro_approach, &at, &next, &mp, 0, nullptr, 0, nullptr));
        ASSERT_TRUE(slot.macro);
        ASSERT_EQ(approach_fallback_points(c.length, &slot), 1);
        ASSERT_TRUE(slot.projection);
        ASSERT_EQ(slot.projection->count, 2);
        const vec3 first = slot.macro->points[0];
        EXPECT_DOUBLE_EQ(slot.projection->points[0].z, c.top);
        EXPECT_EQ(slot.projection->points[0].x, first.x);
        EXPECT_EQ(slot.projection->points[1].z, first.z);
    }
    macro_slot empty;
    EXPECT_EQ(approach_fallback_points(1.0, &empty), 0);
    EXPECT_FALSE(empty.projection);
}

// Along the floor (y = 6, beyond the plateau's reach) the raised drop is the tent lift x t.
TEST_F(FacetCheck, DropAlongGuideRaisesTheMiddle) {
    ASSERT_TRUE(loaded);
    const vec3 a{-6, 6, 0}, b{6, 6, 0};
    pcurve_owner guide{pcurve_from_points(&a, &b)};
    model_clone_owner copy{model_clone(&m)};
    copy->guide = guide.get();
    for (const double lift : {0.0, 2.0, -1.0}) {
        SCOPED_TRACE(lift);
        plist_owner path{plist_new(4000, 1)};
        ASSERT_GE(facet_drop_along_guide(copy.get(), lift, path.get()), 0);
        ASSERT_GT(path->count, 2);
        const double u0 = path->params[0], u1 = path->params[path->count - 1];
        for (int i = 0; i < path->count; ++i) {
            const double t = 1.0 - std::fabs(2.0 * (path->params[i] - u0) / (u1 - u0) - 1.0);
            EXPECT_NEAR(path->points[i].z, ball_r + lift * t, 1e-9) << i;
        }
    }
    copy->guide = nullptr;
}

struct check_lift_case {
    const char* name;
    double y;          // the line runs along x from -7 to 7 at this y
    double clearance;
    double safety;
    int highest_result;
    double highest;    // expected lift
    double straight;   // expected safety-plane height of the straight lift
};

class FacetLifts : public FacetCheck, public ::testing::WithParamInterface<check_lift_case> {};

TEST_P(FacetLifts, AgainstThePlateauHeight) {
    ASSERT_TRUE(loaded);
    const check_lift_case& c = GetParam();
    link_params lp = params();
    lp.clearance_height = c.clearance;
    lp.safety_distance = c.safety;
    const vec3 a{-7, c.y, 0.5}, b{7, c.y, 0.0};
    double lift = -1.0;
    EXPECT_EQ(facet_link_lift_highest(a, b, &lp, &m, &lift), c.highest_result);
    EXPECT_NEAR(lift, c.highest, 1e-6);
    double z = 0.0;
    EXPECT_EQ(facet_link_lift_straight(a, b, &lp, &m, &z), 0);
    EXPECT_NEAR(z, c.straight, 1e-6);
}

const check_lift_case lift_cases[] = {
    {"OverThePlateauBelowIt", 0.0, 5.0, 1.0, 1, on_plateau - 4.0, on_plateau + 1.0},
    {"OverThePlateauClear", 0.0, 50.0, 2.0, 0, 0.0, on_plateau + 2.0},
    {"BesideThePlateau", 6.0, 5.0, 1.0, 0, 0.0, ball_r + 1.0},
    // On the flank (z = 6 - 3 (y - 2)) the unit ball's centre lies sqrt(10) above the plane:
    // at 3 + sqrt(10) over y = 3.
    {"OnTheFlank", 3.0, 5.0, 1.0, 1, 3.0 + std::sqrt(10.0) - 4.0, 4.0 + std::sqrt(10.0)},
};

INSTANTIATE_TEST_SUITE_P(Cases, FacetLifts, ::testing::ValuesIn(lift_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FacetCheck, EmptyModelIsCappedAtTheLine) {
    load(true);
    link_params lp = params();
    double lift = -1.0;
    EXPECT_EQ(facet_link_lift_highest(vec3{-7, 0, 0}, vec3{7, 0, 0}, &lp, &m, &lift), 0);
    EXPECT_EQ(lift, 0.0);
    double z = 0.0;
    EXPECT_EQ(facet_link_lift_straight(vec3{-7, 0, 3}, vec3{7, 0, 2}, &lp, &m, &z), 0);
    EXPECT_NEAR(z, 3.0 + lp.safety_distance, 1e-9);
}

// The first connection of a job with check_start_point 2: a start the tool cannot reach from
// the safety plane (clearance 5, safety 1: the plateau top lies above 4) is refused before
// anything is sent.
TEST_F(FacetCheck, StartPointTestOfTheFirstConnection) {
    ASSERT_TRUE(loaded);
    struct start_case {
        const char* name;
        vec3 p;
        std::int16_t check;
        int result;
    };
    const start_case cases[] = {
        {"OnThePlateau", {0, 0, plateau_z}, 2, link_start_blocked},
        {"BesideThePlateau", {6, 6, 0}, 2, 0},
        {"TestOff", {0, 0, plateau_z}, 0, 0},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        rec.clear();
        link_params lp = params();
        lp.lift_mode = link_lift_highest_mode;
        lp.check_start_point = c.check;
        EXPECT_EQ(link_start_point(c.p, c.p, 1, &lp, &m), c.result);
        if (c.result < 0) {
            EXPECT_TRUE(rec.moves().empty());
            EXPECT_EQ(rec.count("msg 5502,0"), 1);
        } else {
            ASSERT_FALSE(rec.moves().empty());
            EXPECT_EQ(rec.count("msg 5502,0"), 0);
        }
    }
}

// A safety-plane connection across the plateau from a known position, by lift mode.
TEST_F(FacetCheck, LiftModesRaiseTheSafetyPlane) {
    ASSERT_TRUE(loaded);
    struct mode_case {
        const char* name;
        std::int16_t lift_mode;
        std::int16_t infeed_check;
        double clearance;
        double top;  // highest point of the move
    };
    const mode_case cases[] = {
        {"PlaneOnly", 0, 1, 5.0, 5.0},
        {"StraightLift", link_lift_straight_mode, 1, 5.0, on_plateau + 1.0},
        {"StraightLiftBelowTheClearance", link_lift_straight_mode, 1, 50.0, on_plateau + 1.0},
        {"HighestContact", link_lift_highest_mode, 1, 5.0, on_plateau + 1.0},
        {"HighestContactClear", link_lift_highest_mode, 1, 50.0, 50.0},
        {"NoInfeedCheck", link_lift_highest_mode, 0, 5.0, 5.0},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        link_params lp = params();
        lp.lift_mode = c.lift_mode;
        lp.infeed_check = c.infeed_check;
        lp.clearance_height = c.clearance;
        ASSERT_EQ(facet_emit_position(1, 0.0, vec3{-7, 0, 0}), 0);
        rec.clear();
        ASSERT_EQ(link_start_point(vec3{7, 0, 0}, vec3{8, 0, 0}, 0, &lp, &m), 0);
        EXPECT_NEAR(highest_move(), c.top, 1e-6);
        ASSERT_FALSE(rec.moves().empty());
        const vec3 last = rec.moves().back().p;
        EXPECT_NEAR(last.x, 7.0, 1e-9);
        EXPECT_NEAR(last.z, 0.0, 1e-9);
    }
}

// A pending tool change runs the lift choice even without the infeed check: the highest
// contact raises the safety plane (not the straight lift, which it passes over), and the
// change goes out at that plane.
TEST_F(FacetCheck, PendingToolChangeLiftsWithoutTheInfeedCheck) {
    ASSERT_TRUE(loaded);
    struct pending_case {
        const char* name;
        std::int16_t lift_mode;
        double top;
    };
    const pending_case cases[] = {
        {"HighestContact", link_lift_highest_mode, on_plateau + 1.0},
        {"StraightLiftPassedOver", link_lift_straight_mode, 5.0},
        {"PlaneOnly", 0, 5.0},
    };
    for (const pending_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        link_params lp = params();
        lp.infeed_check = 0;
        lp.lift_mode = c.lift_mode;
        ASSERT_EQ(facet_emit_position(1, 0.0, vec3{-7, 0, ball_r}), 0);
        g_nc_state.pending_tool = 4;
        rec.clear();
        ASSERT_EQ(link_start_point(vec3{7, 0, ball_r}, vec3{8, 0, ball_r}, 0, &lp, &m), 0);
        EXPECT_EQ(g_nc_state.pending_tool, -1);
        EXPECT_NEAR(highest_move(), c.top, 1e-6);
        EXPECT_NEAR(rec.moves().back().p.x, 7.0, 1e-9);
    }
}

// The climb of tilted frames ends at once where the tool is above the model's top.
TEST_F(FacetCheck, TiltedLiftAboveTheModelIsNone) {
    ASSERT_TRUE(loaded);
    link_params lp = params();
    model_clone_owner copy{model_clone(&m)};
    double lift = -1.0;
    EXPECT_EQ(facet_tilted_lift_at(vec3{0, 0, plateau_z + 0.5}, copy.get(), &lp, &lift), 0);
    EXPECT_EQ(lift, 0.0);
    EXPECT_EQ(facet_tilted_lift_at(vec3{0, 0, 0}, nullptr, &lp, &lift), link_lift_failed);
}

// Direct links: with the infeed check the link is the tool dropped along the line (it climbs
// over the plateau at the link feed); without it the straight move would cut through the
// plateau, so the link goes through the safety plane.
TEST_F(FacetCheck, DirectLinkFollowsTheModel) {
    ASSERT_TRUE(loaded);
    struct direct_case {
        const char* name;
        std::int16_t infeed_check;
        std::int16_t link_mode;
        double top;
        bool several;
    };
    const direct_case cases[] = {
        {"Dropped", 1, link_mode_direct, on_plateau, true},
        {"DroppedSmoothModeFallsToTheLine", 1, link_mode_smooth, on_plateau, true},
        {"Unchecked", 0, link_mode_direct, 5.0, true},
    };
    for (const direct_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        link_params lp = params();
        lp.infeed_check = c.infeed_check;
        lp.link_mode = c.link_mode;
        ASSERT_EQ(facet_emit_position(1, 0.0, vec3{-7, 0, 0}), 0);
        rec.clear();
        // q equal to p: the smooth curve is not tried.
        ASSERT_EQ(link_start_point(vec3{7, 0, 0}, vec3{7, 0, 0}, 1, &lp, &m), 0);
        EXPECT_NEAR(highest_move(), c.top, 1e-6);
        EXPECT_EQ(rec.moves().size() > 1, c.several);
        ASSERT_FALSE(rec.moves().empty());
        EXPECT_NEAR(rec.moves().back().p.x, 7.0, 1e-9);
        EXPECT_NEAR(rec.moves().back().p.z, 0.0, 1e-9);
    }
}

// A horizontal macro at the floor's ball height (1) from x -7 to -1 along y 0 runs onto the plateau (its flank rises
// from x -4): projected, it climbs to the plateau unless rise_cut cuts it where it leaves the
// macro; a retract is cut after its start, an approach (moving from -1 to -7) before its end.
TEST_F(FacetCheck, MacroProjectionFollowsOrIsCut) {
    ASSERT_TRUE(loaded);
    struct project_case {
        const char* name;
        int type;
        std::int16_t rise_cut;
        double top;      // highest projected point
        double start_x;  // first point of the projection, in the order of the move
        double end_x;
    };
    const project_case cases[] = {
        {"RetractClimbs", link_macro_retract, 0, on_plateau, -7.0, -1.0},
        {"RetractCut", link_macro_retract, 1, ball_r + 0.5, -7.0, -3.0},
        {"ApproachClimbs", link_macro_approach, 0, on_plateau, -1.0, -7.0},
        {"ApproachCut", link_macro_approach, 1, ball_r + 0.5, -3.0, -7.0},
    };
    for (const project_case& c : cases) {
        SCOPED_TRACE(c.name);
        const vec3 at{-7, 0, ball_r};
        link_macro_owner mac{macro_alloc(c.type, 2, 8, &at)};
        ASSERT_TRUE(mac);
        for (const double x : {-5.0, -3.0, -1.0}) ASSERT_TRUE(macro_push(mac.get(), vec3{x, 0, ball_r}));
        link_params lp = params();
        lp.rise_cut = c.rise_cut;
        lp.rise_cut_tol = 0.5;
        plist_owner proj{facet_macro_project(&m, mac.get(), &lp)};
        ASSERT_TRUE(proj);
        ASSERT_GE(proj->count, 2);
        double top = -1e300;
        for (int i = 0; i < proj->count; ++i) top = std::max(top, proj->points[i].z);
        if (c.rise_cut != 0) {
            EXPECT_LE(top, c.top + 1e-5);
            // The cut lies on the flank's foot, where the ball starts to climb (x -4 - 1).
            const double inner = c.type == link_macro_retract ? proj->points[proj->count - 1].x
                                                               : proj->points[0].x;
            EXPECT_LT(inner, c.start_x == -7.0 ? c.end_x : c.start_x);
            EXPECT_GT(inner, -5.5);
        } else {
            EXPECT_NEAR(top, c.top, 1e-6);
            EXPECT_NEAR(proj->points[0].x, c.start_x, 1e-4);
            EXPECT_NEAR(proj->points[proj->count - 1].x, c.end_x, 1e-4);
        }
        EXPECT_NEAR(c.type == link_macro_retract ? proj->points[0].z : proj->points[proj->count - 1].z,
                    ball_r, 1e-9);
    }
}

// A checked approach is projected when prepared (its path end takes the projection's height)
// and sent as projected: over the plateau it starts on top and comes down to the path.
TEST_F(FacetCheck, PreparedApproachIsSentAsProjected) {
    ASSERT_TRUE(loaded);
    struct prepare_case {
        const char* name;
        std::int16_t infeed_check;
        int kind;
        bool projected;
    };
    const prepare_case cases[] = {
        {"Checked", 1, 2, true},
        {"NoInfeedCheck", 0, 2, false},
        {"VerticalIsNeverChecked", 1, macro_kind_vertical, false},
    };
    for (const prepare_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        rec.clear();
        link_params lp = params();
        lp.infeed_check = c.infeed_check;
        lp.clearance_height = 20.0;
        const vec3 at{-7, 0, 0.5};  // below the floor's ball height: the projection lifts it
        link_macro_owner mac{macro_alloc(link_macro_approach, c.kind, 8, &at)};
        ASSERT_TRUE(mac);
        for (const double x : {-5.0, -3.0, -1.0}) ASSERT_TRUE(macro_push(mac.get(), vec3{x, 0, ball_r}));
        macro_slot slot;
        ASSERT_EQ(facet_macro_prepare(std::move(mac), &slot, &lp, &m), 0);
        EXPECT_EQ(slot.check, c.projected ? 1 : 0);
        EXPECT_EQ(slot.projection != nullptr, c.projected);
        EXPECT_NEAR(slot.macro->points[0].z, c.projected ? ball_r : 0.5, 1e-9);
        ASSERT_EQ(facet_macro_emit(0, &slot, &lp, &m, nullptr), 0);
        ASSERT_FALSE(rec.moves().empty());
        const vec3 last = rec.moves().back().p;
        EXPECT_NEAR(last.x, -7.0, 1e-4);
        EXPECT_NEAR(last.z, c.projected ? ball_r : 0.5, 1e-9);
        // Only the projection goes over the plateau; the built macro stays at its height.
        double top_cut = -1e300;
        for (const auto& mv : rec.moves())
            if (mv.flag == 1) top_cut = std::max(top_cut, mv.p.z);
        EXPECT_NEAR(top_cut, c.projected ? on_plateau : ball_r, 1e-6);
    }
}

// With project_alt the macros are projected along their own guide: a macro that passes the
// point tests leaves the slot unmarked; one whose end lies over the plateau is rebuilt to a free
// end beside its start and marks the slot failed, as does a kind that is projected as built
// (a plunge). Without project_alt engine a projects them all and marks nothing.
TEST_F(FacetCheck, ProjectAltMarksRebuiltMacrosFailed) {
    ASSERT_TRUE(loaded);
    struct alt_case {
        const char* name;
        std::int16_t project_alt;
        int kind;
        std::vector<vec3> points;  // first (path point) to last
        int failed;
        double end_x;  // the projection's outer end
    };
    const std::vector<vec3> clear_ramp{{-6, 0, 1}, {-7, 0, 2}, {-7.5, 0, 3}};
    const std::vector<vec3> into_plateau{{-5, 0, 1}, {-3, 0, 3}, {-1, 0, 4}};
    const alt_case cases[] = {
        {"ClearRamp", 1, 2, clear_ramp, 0, -7.5},
        {"EndOverThePlateauRebuilt", 1, 2, into_plateau, 1, -5.2},
        {"PlungeProjectedAsBuilt", 1, macro_kind_plunge, clear_ramp, 1, -7.5},
        {"EngineAClearRamp", 0, 2, clear_ramp, 0, -7.5},
        {"EngineAIntoPlateau", 0, 2, into_plateau, 0, -1.0},
        {"EngineAPlunge", 0, macro_kind_plunge, clear_ramp, 0, -7.5},
    };
    for (const alt_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        link_params lp = params();
        lp.project_alt = c.project_alt;
        lp.macro.retract_length = 2.0;
        link_macro_owner mac{macro_alloc(link_macro_retract, c.kind, 8, &c.points[0])};
        ASSERT_TRUE(mac);
        for (std::size_t i = 1; i < c.points.size(); ++i) ASSERT_TRUE(macro_push(mac.get(), c.points[i]));
        macro_slot slot;
        ASSERT_EQ(facet_macro_prepare(std::move(mac), &slot, &lp, &m), 0);
        EXPECT_EQ(slot.check, 1);
        EXPECT_EQ(slot.failed, c.failed);
        ASSERT_TRUE(slot.projection);
        ASSERT_GE(slot.projection->count, 2);
        const point_list* proj = slot.projection.get();
        EXPECT_NEAR(proj->points[0].x, c.points[0].x, 1e-4);
        EXPECT_NEAR(proj->points[proj->count - 1].x, c.end_x, 0.05);
        // Projected onto the model: no point below the floor's ball height (the along-guide
        // projection drops a tool smaller by step_min).
        for (int i = 0; i < proj->count; ++i)
            EXPECT_GE(proj->points[i].z, ball_r - m.step_min - 1e-6) << i;
    }
}

// The job end in a tilted output frame: straight up to the clearance height, raised by the
// highest contact under the tool with lift_mode 2 (or 1 with the start-point check).
TEST_F(FacetCheck, TiltedJobEndLiftsByTheHighestContact) {
    ASSERT_TRUE(loaded);
    struct end_case {
        const char* name;
        std::int16_t lift_mode;
        std::int16_t check_start_point;
        double top;
    };
    const end_case cases[] = {
        {"PlaneOnly", 0, 0, 5.0},
        {"HighestContact", link_lift_highest_mode, 0, on_plateau + 1.0},
        {"StraightWithStartCheck", link_lift_straight_mode, 1, on_plateau + 1.0},
        {"StraightWithoutStartCheck", link_lift_straight_mode, 0, 5.0},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        link_run_start();
        g_link_state.axes_tilted = 1;
        link_params lp = params();
        lp.lift_mode = c.lift_mode;
        lp.check_start_point = c.check_start_point;
        ASSERT_EQ(facet_emit_position(1, 0.0, vec3{0, 0, on_plateau}), 0);
        rec.clear();
        const int r = link_finish(&lp, &m);
        g_link_state.axes_tilted = 0;
        ASSERT_EQ(r, 0);
        ASSERT_FALSE(rec.moves().empty());
        EXPECT_NEAR(rec.moves().back().p.z, c.top, 1e-6);
        EXPECT_NEAR(rec.moves().back().p.x, 0.0, 1e-9);
    }
}

}  // namespace
}  // namespace tarnwick
