// Rest areas at the corners of a reference tool path: the candidates, the areas built from
// them, and the run that pockets each area on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/strategy_rest.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/strategy/pocket_output.h"
#include "testkit/pocket_shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using ::testkit::pocket_polygon;

// Runs counterclockwise from the lower left: element 0 is the bottom, 1 the right side, 2 the top
// and 3 the left side. The positions in the contour tests below count on this.
std::vector<pocket_element> rest_rect(double x0, double y0, double x1, double y1) {
    return pocket_polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The header states counterclockwise with the left side set and does not measure it, so callers
// have to pass counterclockwise contours.
void put_rest(const char* layer, const std::vector<pocket_element>& e) {
    layer_entry h{};
    h.count = static_cast<int>(e.size());
    h.ccw = 1;
    h.left_side = 1;
    ASSERT_EQ(layer_insert(layer, e.data(), &h, -1), 1);
}

std::vector<pocket_element> get_rest(const char* layer, int pos) {
    layer_entry h{};
    EXPECT_GE(layer_get_header(layer, &h, pos), 0);
    std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
    EXPECT_GE(layer_get(layer, e.data(), &h, pos), 0);
    return e;
}

// Filled by the area hook, which is a plain function and can reach nothing but globals. SetUp
// clears both for each test.
int g_areas = 0;
std::vector<pt2> g_starts;
// Replaces the pocketing of one area and reports success without cutting, so the run goes on to
// the next area. The start point is copied at once because the run sets the same global again for
// the following area.
int count_area(int) {
    ++g_areas;
    g_starts.push_back(g_pocket_state.pocket_start_point);
    return 1;
}

// Holds the global state, hooks and layers that the rest run reads. The tool has radius 2 and the
// usual reference radius is 5, so each corner of the 100 x 60 pocket leaves an area to cut.
class RestAreas : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_tool_radius = 2.0;
        g_pocket_state.pocket_step_ratio = 0.6;
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_contour_allowances[0] = 0.0;
        g_pocket_state.pocket_contour_allowances[1] = 0.0;
        pocket_output_reset();
        g_pocket_state.pocket_moves = pocket_move_settings{};
        // With a limit of 0 no area counts as too short; the test for short areas raises it.
        pocket_cycle_class.rifMinLength = 0.0;
        g_rest_run_hooks = rest_run_hooks{};
        // Has to follow the reset of the table, which would otherwise drop the counting hook
        // again.
        g_rest_run_hooks.pocket_area = count_area;
        g_areas = 0;
        g_starts.clear();
        g_pocket_state.pocket_error_flag = 0;
        for (const char* l : {"MAIN", "SPAN", "REST", "INPUT", "ORIG", "SEC"}) ASSERT_EQ(layer_open(l), 1);
    }
    void TearDown() override {
        for (const char* l : {"MAIN", "SPAN", "REST", "INPUT", "ORIG", "SEC"}) (void)layer_free(l);
        // The cycle's own hooks again, for the tests that run whole pockets after these.
        g_rest_run_hooks = rest_run_hooks{};
        // A rest run works with these flags, and left set they would change the behaviour of later
        // tests.
        g_pocket_state.rest_pass_active = 0;
        g_pocket_state.pocket_start_given = 0;
        g_pocket_state.pocket_start_switch = 0;
    }
    // A 100 x 60 pocket and the centre path of a reference tool of radius rho in it.
    static void rectangle_pocket(double rho) {
        put_rest("MAIN", rest_rect(0, 0, 100, 60));
        put_rest("INPUT", rest_rect(0, 0, 100, 60));
        // The centre of a tool with radius rho stays rho away from each wall: for rho = 5 the path
        // runs from (5, 5) to (95, 55).
        put_rest("SPAN", rest_rect(rho, rho, 100 - rho, 60 - rho));
    }
};

TEST_F(RestAreas, RectangleGivesOneAreaPerCorner) {
    constexpr double rho = 5.0;
    rectangle_pocket(rho);
    // rest_areas_find is called directly here, not through the run, so the tolerance is set first.
    g_pocket_state.rest_tolerance = rest_tolerance_base;
    ASSERT_EQ(rest_areas_find(rho), 1);
    ASSERT_EQ(layer_count("REST"), 4);
    std::vector<pt2> corners;
    for (int i = 0; i < 4; ++i) {
        const std::vector<pocket_element> a = get_rest("REST", i);
        ASSERT_GE(a.size(), 2U);
        // The first element is the reference circle around a corner of the centre path, the
        // area closes, and every wall piece runs through a pocket corner.
        EXPECT_TRUE(elem_is_arc(a[0]));
        EXPECT_NEAR(a[0].r, rho, 1e-9);
        EXPECT_EQ(a[0].tag, 1);
        EXPECT_NE(contour_is_closed(a.data(), static_cast<int>(a.size())), 0);
        corners.push_back({a[0].cx, a[0].cy});
        double wall = 0.0;
        // Starts at 1 to skip the circle. Tag 1 marks the arc and tag 0 the wall pieces.
        for (std::size_t k = 1; k < a.size(); ++k) {
            EXPECT_EQ(a[k].tag, 0);
            wall += elem_length(&a[k]);
        }
        // The circle around (5, 5) touches the walls at (5, 0) and (0, 5). Each touching point is
        // 5 from the corner (0, 0), which gives a wall length of 10.
        EXPECT_NEAR(wall, 2 * rho, 1e-6);
    }
    for (const pt2 want : {pt2{5, 5}, pt2{95, 5}, pt2{95, 55}, pt2{5, 55}}) {
        int hits = 0;
        // The order of the areas is left open: each expected centre has to turn up exactly once,
        // which also rules out two areas at one corner.
        for (const pt2 c : corners) hits += pt2_dist(c, want) < 1e-6 ? 1 : 0;
        EXPECT_EQ(hits, 1) << want.x << " " << want.y;
    }
}

TEST_F(RestAreas, RunPocketsEachAreaFromItsCorner) {
    constexpr double rho = 5.0;
    put_rest("SEC", rest_rect(rho, rho, 100 - rho, 60 - rho));
    put_rest("MAIN", rest_rect(0, 0, 100, 60));
    put_rest("INPUT", rest_rect(0, 0, 100, 60));
    ASSERT_EQ(pocket_rest_areas_run("SEC", rho), 1);
    EXPECT_EQ(g_areas, 4);
    EXPECT_EQ(g_pocket_state.rest_mode, 1);
    // The run uses up the layer with the reference path, so a second run would need it filled
    // again.
    EXPECT_EQ(layer_count("SEC"), 0);
    // The start lies beyond the corner point, away from the chord of the first arc.
    for (const pt2 s : g_starts) {
        // Folds the four corners onto one by taking the distance to the nearer wall, so the same
        // bounds serve for each start. A start at x = 94.5 counts as 5.5, which lies between 5 and
        // 6.
        const double dx = std::fmin(s.x, 100 - s.x);
        const double dy = std::fmin(s.y, 60 - s.y);
        EXPECT_GT(dx, rho);
        EXPECT_GT(dy, rho);
        EXPECT_LT(dx, rho + 1.0);
    }
    // INPUT is back as it was.
    ASSERT_EQ(layer_count("INPUT"), 1);
    EXPECT_EQ(get_rest("INPUT", 0).size(), 4U);
}

TEST_F(RestAreas, RestAllowanceComesFromTheFirstIslandAndBecomesTheOutlines) {
    // With an island, the allowance of MAIN entry 1 is the rest allowance; the areas are then
    // pocketed with it as the outline's allowance.
    g_pocket_state.pocket_contour_allowances[0] = 0.5;
    // The two allowances differ, so the values after the run show which entry they came from: the
    // outline's 0.5 must be replaced by the island's 0.0.
    g_pocket_state.pocket_contour_allowances[1] = 0.0;
    put_rest("SEC", rest_rect(5, 5, 95, 55));
    put_rest("MAIN", rest_rect(0, 0, 100, 60));
    // Has to be stored second, since the position in MAIN decides which allowance belongs to it.
    // It lies in the middle, away from the corners, so the number of areas stays at 4.
    put_rest("MAIN", rest_rect(45, 25, 55, 35));
    put_rest("INPUT", rest_rect(0, 0, 100, 60));
    ASSERT_EQ(pocket_rest_areas_run("SEC", 5.0), 1);
    EXPECT_EQ(g_areas, 4);
    EXPECT_EQ(g_pocket_state.rest_allowance, 0.0);
    EXPECT_EQ(g_pocket_state.pocket_contour_allowances[0], 0.0);
}

TEST_F(RestAreas, ToolNotSmallerThanReferenceIsRefused) {
    struct tcase {
        double tool;
        double rho;
        int result;
    };
    // Being smaller is not enough, a margin is needed: against a reference of 5, a tool of 4.97 is
    // refused and one of 4.9 is accepted.
    for (const tcase c : {tcase{5.0, 5.0, 0}, tcase{4.97, 5.0, 0}, tcase{4.9, 5.0, 1}, tcase{0.5, 0.5, 0}}) {
        SetUp();
        g_pocket_state.pocket_tool_radius = c.tool;
        // SetUp of this fixture does not clear the last error, so the error of a refused row would
        // still be there for the accepted one.
        g_pocket_state.pocket_last_error = 0;
        put_rest("SEC", rest_rect(c.rho, c.rho, 100 - c.rho, 60 - c.rho));
        put_rest("MAIN", rest_rect(0, 0, 100, 60));
        put_rest("INPUT", rest_rect(0, 0, 100, 60));
        EXPECT_EQ(pocket_rest_areas_run("SEC", c.rho), c.result) << c.tool << " " << c.rho;
        // The error must be set for each refused row and must be absent for the accepted one.
        EXPECT_EQ(g_pocket_state.pocket_last_error == rest_error_tool, c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(g_areas, 0);
        }
        TearDown();
    }
}

TEST_F(RestAreas, ShortAreasAreReportedAndSkipped) {
    pocket_cycle_class.rifMinLength = 11.0;  // each wall stretch is 2 x 5 long
    put_rest("SEC", rest_rect(5, 5, 95, 55));
    put_rest("MAIN", rest_rect(0, 0, 100, 60));
    put_rest("INPUT", rest_rect(0, 0, 100, 60));
    // Skipping is not a failure: each area has 10 of wall against a limit of 11, so none is
    // pocketed, yet the run returns 1 and just leaves the error behind.
    ASSERT_EQ(pocket_rest_areas_run("SEC", 5.0), 1);
    EXPECT_EQ(g_areas, 0);
    EXPECT_EQ(g_pocket_state.pocket_last_error, rest_error_short);
    // The limit lives in a global shared with tests outside this fixture, whose own SetUp would
    // not reset it.
    pocket_cycle_class.rifMinLength = 0.0;
}

TEST_F(RestAreas, MissingDumpIsReported) {
    g_rest_run_hooks.load_dump = nullptr;
    // Without a layer name the path has to come from the dump, and with no loader set the run
    // fails with -1 before any area is pocketed.
    EXPECT_EQ(pocket_rest_areas_run(nullptr, 5.0), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, rest_error_dump);
    // The run stage's reader: a dump file that cannot be opened.
    testkit::scratch_dir dir;
    // pocket_settings points to a shared record, so the whole record is copied here and written
    // back at the end.
    const pocket_settings_record saved = *pocket_settings;
    pocket_settings->eval_rif = 1;
    std::snprintf(pocket_settings->rif_name.data(), pocket_settings->rif_name.size(), "%s", "none.nc");
    // Brings back the loader removed above. It also drops the counting hook, which is why that is
    // set again on the next line.
    g_rest_run_hooks = rest_run_hooks{};
    g_rest_run_hooks.pocket_area = count_area;
    // Cleared so that the error left by the first call cannot satisfy the second check.
    g_pocket_state.pocket_last_error = 0;
    EXPECT_EQ(pocket_rest_areas_run(nullptr, 0.0), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, rest_error_dump);
    EXPECT_EQ(g_areas, 0);
    *pocket_settings = saved;
}

TEST_F(RestAreas, ReferencePathAndRadiusComeFromTheDumpFile) {
    // The centre path of a reference tool of radius 5 in the 100 x 60 pocket, as a dump.
    testkit::scratch_dir dir;
    // The G191 line carries the radius, and the moves between G41 and G40 trace the path, ending
    // where they start. It is the same rectangle the other tests put into a layer.
    testkit::write_file("ref.nc",
                        "G191 R5.0000\nG41 X5.0000 Y5.0000\nG1 X95.0000 Y5.0000\nG1 X95.0000 Y55.0000\n"
                        "G1 X5.0000 Y55.0000\nG1 X5.0000 Y5.0000\nG40\n");
    const pocket_settings_record saved = *pocket_settings;
    pocket_settings->eval_rif = 1;
    std::snprintf(pocket_settings->rif_name.data(), pocket_settings->rif_name.size(), "%s", "ref.nc");
    put_rest("MAIN", rest_rect(0, 0, 100, 60));
    put_rest("INPUT", rest_rect(0, 0, 100, 60));
    // No layer and a radius of 0, so both path and radius have to come from the file. Four areas,
    // as with the layer, show that both were read.
    EXPECT_EQ(pocket_rest_areas_run(nullptr, 0.0), 1);
    EXPECT_EQ(g_areas, 4);
    // INPUT is the pocket again afterwards.
    ASSERT_EQ(layer_count("INPUT"), 1);
    EXPECT_EQ(get_rest("INPUT", 0).size(), 4u);
    *pocket_settings = saved;
}

TEST_F(RestAreas, ReachedWallMiddleBreaksTheArea) {
    // A reference path whose corner lies right at the pocket corner reaches the wall pieces.
    put_rest("MAIN", rest_rect(0, 0, 100, 60));
    put_rest("SPAN", pocket_polygon({{5, 5}, {95, 5}, {95, 55}, {5, 55}}));
    // The corner (0.5, 0.5) is about 2.1 from (2.5, 0), the middle of a wall piece of the area at
    // (0, 0), and so well within the radius of 5. That area is dropped, the triangle's own corners
    // add none, and 3 of the 4 remain.
    put_rest("SPAN", pocket_polygon({{0.5, 0.5}, {3, 0.5}, {3, 3}}));
    g_pocket_state.rest_tolerance = rest_tolerance_base;
    ASSERT_EQ(rest_areas_find(5.0), 1);
    EXPECT_EQ(layer_count("REST"), 3);
}

// The classes are 0 for straight on, 1 for a left turn, -1 for a right turn and -2 for a line that
// runs back on itself.
TEST(RestTolerance, JointClasses) {
    struct tcase {
        pocket_element a;
        pocket_element b;
        int cls;
    };
    const tcase cases[] = {
        {elem_make_line(0, 0, 1, 0), elem_make_line(1, 0, 2, 0), 0},
        {elem_make_line(0, 0, 1, 0), elem_make_line(1, 0, 1, 1), 1},
        {elem_make_line(0, 0, 1, 0), elem_make_line(1, 0, 1, -1), -1},
        {elem_make_line(0, 0, 1, 0), elem_make_line(1, 0, 0, 0), -2},
        // A reversal into an arc: the arc's bend decides.
        {elem_make_line(0, 0, 1, 0), elem_make_arc(0, 1, 1, 0, -1, 0, 1.0, -1), -1},
    };
    for (const tcase& c : cases) {
        // 9 is not a class, so a call that reports success without writing its result is caught.
        int cls = 9;
        ASSERT_EQ(rest_joint_class(&c.a, &c.b, &cls), 1);
        EXPECT_EQ(cls, c.cls);
    }
}

TEST(RestContour, DistanceAlongAndFraction) {
    const std::vector<pocket_element> sq = rest_rect(0, 0, 10, 10);
    const contour_pos a{0, {4, 0}};
    const contour_pos b{1, {10, 3}};
    // From (4, 0) it is 6 to the corner and 3 up the right side, together 9. The other way goes on
    // round the square and takes the remaining 40 - 9 = 31.
    EXPECT_NEAR(contour_distance_along(sq.data(), 4, &a, &b), 9.0, 1e-9);
    EXPECT_NEAR(contour_distance_along(sq.data(), 4, &b, &a), 31.0, 1e-9);
    EXPECT_NEAR(contour_distance_along(sq.data(), 4, &a, &a), 0.0, 1e-9);
    std::vector<pocket_element> open(sq.begin(), sq.begin() + 3);
    // Without the left side the contour is open. Going from b on to a would have to pass its end,
    // which a negative distance reports.
    EXPECT_LT(contour_distance_along(open.data(), 3, &b, &a), 0.0);
    pt2 p{};
    // Half of the length of 40 is 20, which ends exactly at the corner (10, 10).
    EXPECT_EQ(contour_point_at_fraction(sq.data(), 4, 0.5, &p), 1);
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 10, 1e-9);
    EXPECT_EQ(contour_point_at_fraction(sq.data(), 4, 2.0, &p), 3);
    std::vector<pocket_element> out(6);
    // From b to a the copy takes the rest of the right side, the top, the left side and the first
    // 4 of the bottom, so 4 pieces. From a to b it takes 6 of the bottom and 3 of the right side,
    // so 2.
    EXPECT_EQ(contour_copy_between(out.data(), sq.data(), 4, &b, &a), 4);
    EXPECT_EQ(contour_copy_between(out.data(), sq.data(), 4, &a, &b), 2);
}

TEST(RestCircle, StartInsideCircleOnlyDuringRestPass) {
    const std::vector<pocket_element> small = rest_rect(-1, -1, 1, 1);
    const std::vector<pocket_element> big = rest_rect(-10, -10, 10, 10);
    // A circle of radius 3 around the origin. The corners of the small square are about 1.41 from
    // the centre and lie inside, those of the big one about 14.1 and lie outside.
    rest_arc_set({0, 0}, {3, 0}, {0, 3}, 3.0);
    g_pocket_state.rest_pass_active = 0;
    // Outside a rest pass the circle is ignored, so even the small square gets 1; the same square
    // gives 0 once the pass is active.
    EXPECT_EQ(rest_start_outside_circle(small.data(), 4), 1);
    g_pocket_state.rest_pass_active = 1;
    EXPECT_EQ(rest_start_outside_circle(small.data(), 4), 0);
    EXPECT_EQ(rest_start_outside_circle(big.data(), 4), 1);
    // This test has no fixture to clean up after it, so it clears the flag itself.
    g_pocket_state.rest_pass_active = 0;
}

}  // namespace
}  // namespace tarnwick
