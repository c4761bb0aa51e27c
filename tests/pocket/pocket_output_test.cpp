// The element output of the pocket kernel: pass continuation and short links, new-pass record
// sequence, dropped short arcs, approach moves, compensation records, helix and ramp plunges
// and the collector's reversal.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_plunge.h"
#include "pocket/strategy/ring_step.h"
#include "testkit/pocket_moves.h"

namespace tarnwick {
namespace {

using move_recorder = testkit::pocket_move_recorder;

// The kernel keeps its output state in the global g_pocket_state, so the fixture resets that state
// before and after a test and writes the settings the tests depend on. The elements a test hands
// over come back as text records in rec_, in the order they were sent. A test that needs another
// setting changes it after SetUp and before its first element.
class PocketOutput : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_output_reset();
        g_pocket_state.pocket_moves = pocket_move_settings{};
        g_pocket_state.pocket_moves.surface = 0.0;
        g_pocket_state.pocket_moves.depth = -2.0;
        g_pocket_state.pocket_moves.retract_plane = 50.0;
        g_pocket_state.pocket_moves.clearance_distance = 2.0;
        g_pocket_state.pocket_tool_reference_offset = 0.0;
        g_pocket_state.pocket_ramp_add_clearance = 0.0;
        g_pocket_state.pocket_infeed_radius = 0.0;
        pocket_set_epsilon(1e-3);
        g_pocket_state.pocket_scale = 1.0;
        // Tool diameter 2 times ratio 0.5 gives s = 1. Because s is 1, a gap given in s in the
        // tests below is also a plain coordinate distance.
        g_pocket_state.pocket_tool_radius = 1.0;  // R = 1, ZM = 0.5: step-over s = 1
        g_pocket_state.pocket_step_ratio = 0.5;
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_contour_pass = 0;
        g_pocket_state.pocket_contour_allowances[0] = 0.0;
        // Tests that need walls insert contours into this layer, and TearDown frees it, so no wall
        // is carried into the next test. If the layer cannot be opened, the fatal assertion keeps
        // the test body from running.
        ASSERT_EQ(layer_open("INPUT"), 1);
    }
    void TearDown() override {
        pocket_output_reset();
        (void)layer_free("INPUT");
        // Reporting 0 clears pocket_last_error, so an error provoked by one test is not read by
        // the next one.
        pocket_report_error(0);
    }
    // Sends a straight element with tag 0, a cutting element, through the full output path. That
    // path decides from the state left by the previous call whether to plunge, link or simply cut
    // on, so the order of line() calls is part of each test.
    static void line(double x1, double y1, double x2, double y2) {
        const pocket_element e = elem_make_line(x1, y1, x2, y2, 0);
        (void)pocket_output_element(&e);
    }
    move_recorder rec_;
};

// Compares the complete log, so an extra, missing or reordered record fails. The heights follow
// from the fixture: retract plane 50, then surface 0 plus clearance 2, then depth -2. The plunge
// runs under the FZ feed, and the switch to FX has to come before the cut to 10 0.
TEST_F(PocketOutput, FirstPassRecordSequence) {
    line(0, 0, 10, 0);
    const std::vector<std::string> want = {
        "rxy 0 0",         "rz 50",          "rz 2",           "arg aliasUse FZ", "arg tr FZ",
        "fz -2",           "arg aliasUse FX", "arg tr FX",      "value start drill",
        "value surface 0", "value depth -2", "pbegin 0",       "cbegin",         "fxy 10 0"};
    EXPECT_EQ(rec_.log(), want);
    // One plunge is counted for the single pass that was started.
    EXPECT_EQ(g_pocket_state.pocket_output.plunge_count, 1);
}

// One row describes a second line starting near the end of the first, and what the output should
// do to get there. The last three fields count only what happens after the first pass.
struct continuation_case {
    const char* name;
    double gap;            // distance of the next element's start from the last end, in s
    int force_new_pass;    // the strategy asks for a new pass
    double infeed_radius;
    int retracts;          // rapids to the retract plane after the first pass
    int arcs;              // 1: the link is made of arcs
    int starts;            // "start" values after the first pass
};

// gtest accepts only letters, digits and underscores in a parameterised test name, so blanks and
// dots in the case name are replaced. The cast to unsigned char is needed because std::isalnum is
// undefined for negative char values.
std::string continuation_name(const ::testing::TestParamInfo<continuation_case>& c) {
    std::string n = c.param.name;
    for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
}

// Adds only the parameter interface, because PocketOutput already brings in ::testing::Test. Using
// TestWithParam here would give the class a second Test base.
class PassContinuation : public PocketOutput, public ::testing::WithParamInterface<continuation_case> {};

TEST_P(PassContinuation, LinksOrRetracts) {
    const continuation_case& c = GetParam();
    g_pocket_state.pocket_infeed_radius = c.infeed_radius;
    line(0, 0, 10, 0);
    // Drops the records of the first pass, whose own retract and start value would otherwise be
    // counted below.
    rec_.clear();
    if (c.force_new_pass) g_pocket_state.pocket_output.new_pass = 1;
    // The first line ended at (10, 0) and this one starts at (10, gap), so the distance to bridge
    // is exactly the gap. It runs back to x = 0.
    line(10, c.gap, 0, c.gap);
    EXPECT_EQ(rec_.count_prefix("rz 50"), c.retracts) << c.name;
    EXPECT_EQ(rec_.count_prefix("arc") > 0 ? 1 : 0, c.arcs) << c.name;
    EXPECT_EQ(rec_.count_prefix("value start"), c.starts) << c.name;
    // The last record must be the cut itself, whichever way the tool got there.
    // std::to_string(0.9) gives "0.900000" and its first three characters are "0.9", so this form
    // suits gaps below 10 with one decimal.
    EXPECT_EQ(rec_.log().back(), "fxy 0 " + std::to_string(c.gap).substr(0, 3)) << c.name;
}

// The first two rows straddle one step-over: 0.9 is cut as the same pass, 1.1 costs a retract and
// a new start. The last two rows ask for a new pass at 0.5, yet expect neither retract nor start,
// because the gap is short enough to link. An infeed radius of 0.2 turns that link from a straight
// move into arcs.
INSTANTIATE_TEST_SUITE_P(
    Gaps, PassContinuation,
    ::testing::Values(continuation_case{"same pass at 0.9 s", 0.9, 0, 0.0, 0, 0, 0},
                      continuation_case{"new pass at 1.1 s", 1.1, 0, 0.0, 1, 0, 1},
                      continuation_case{"straight link at 0.5 s", 0.5, 1, 0.0, 0, 0, 0},
                      continuation_case{"arc link at 0.5 s", 0.5, 1, 0.2, 0, 1, 0}),
    continuation_name);

TEST_F(PocketOutput, ShortArcsDroppedOrRefitted) {
    line(0, 0, 10, 0);
    rec_.clear();
    // Chord 0.004: not emitted, but the path goes on from its end.
    const pocket_element tiny = elem_make_arc(10, 1, 10, 0, 10.004, 0, 1.0, 1, 0);
    EXPECT_EQ(pocket_emit_element(&tiny), 0);
    EXPECT_TRUE(rec_.log().empty());
    // The stored end point moves although nothing was sent. The next element is therefore measured
    // from 10.004, where it really begins, and not from 10.
    EXPECT_DOUBLE_EQ(g_pocket_state.pocket_output.last_point.x, 10.004);
    // Chord 0.04 with a stale centre: emitted with the centre refitted to radius 1 on the left.
    pocket_element small = elem_make_arc(0, 0, 10.004, 0, 10.044, 0, 1.0, 1, 0);
    EXPECT_EQ(pocket_emit_element(&small), 1);
    ASSERT_EQ(rec_.log().size(), 1u);
    // The record holds the direction flag, 0 for dir 1, and the end point. It says nothing about
    // the centre, which is why the refit is checked separately below.
    EXPECT_EQ(rec_.log()[0], "arc 0 10.044 0");
    // Recomputes the centre from the chord, the radius and the direction. The half chord is 0.02,
    // so the centre lies sqrt(1 - 0.0004), about 0.9998, above the chord middle at x = 10.024. The
    // centre passed in was about 10 away from the start, which does not fit a radius of 1.
    arc_centre_from_chord(&small);
    EXPECT_NEAR(std::hypot(small.cx - small.sx, small.cy - small.sy), 1.0, 1e-12);
    // The arc travels towards +x with dir 1, so a centre on its left has a positive y.
    EXPECT_GT(small.cy, 0.0);
}

// Direction -1 in the element becomes flag 1 in the record, the counterpart of flag 0 for dir 1 in
// the test above.
TEST_F(PocketOutput, ClockwiseArcFlag) {
    const pocket_element cw = elem_make_arc(0, 1, 0, 0, 0, 2, 1.0, -1, 0);
    (void)pocket_output_element(&cw);
    EXPECT_EQ(rec_.log().back(), "arc 1 0 2");
}

// The length 2 acts as the radius of the half circle, so the approach begins one diameter, 4, to
// the side of the element's start. Side 1 starts at (0, 4) and side -1 at (0, -4). With dir equal
// to side, both arcs reach (0, 0) moving towards +x, tangent to the line that follows.
TEST_F(PocketOutput, HalfCircleApproachStartsTwiceTheLengthAside) {
    for (int side : {1, -1}) {
        const pocket_element e = elem_make_line(0, 0, 10, 0, 0);
        pocket_element in{};
        ASSERT_EQ(approach_element_build(&e, side, pocket_move_half_circle, 2.0, &in), 1);
        const pt2 s = elem_start(in);
        const pt2 end = elem_end(in);
        EXPECT_NEAR(s.x, 0.0, 1e-12);
        EXPECT_NEAR(s.y, 4.0 * side, 1e-12);
        EXPECT_NEAR(end.x, 0.0, 1e-12);
        EXPECT_NEAR(end.y, 0.0, 1e-12);
        EXPECT_EQ(in.dir, side);
    }
    const pocket_element e = elem_make_line(0, 0, 10, 0, 0);
    pocket_element out{};
    // For a type it has no element for, the builder returns 0, so the result must be checked
    // before the element is used.
    EXPECT_EQ(approach_element_build(&e, 1, 9, 2.0, &out), 0);
    // The approach goes out before the pass start through the element output.
    g_pocket_state.pocket_moves.approach_type = pocket_move_perpendicular;
    // With length 3 the perpendicular approach begins at (0, 3). The first rapid therefore goes
    // there and not to the line's start, and the way to (0, 0) is fed.
    g_pocket_state.pocket_moves.approach_length = 3.0;
    line(0, 0, 10, 0);
    EXPECT_EQ(rec_.log().front(), "rxy 0 3");
    EXPECT_GE(rec_.index_of("fxy 0 0"), 0);
}

// The compensation direction has to be the very first record, ahead of the first rapid.
// Orientation -1 selects rightOfContour, and the level end sends the CC0X trigger that matches the
// CCX trigger of the start.
TEST_F(PocketOutput, CompensationRecordsFollowOrientation) {
    g_pocket_state.pocket_moves.cutter_compensation = 1;
    g_pocket_state.pocket_moves.orientation = -1;
    line(0, 0, 0, 10);
    EXPECT_EQ(rec_.log().front(), "arg CCdirX -1;0;1");
    EXPECT_GE(rec_.index_of("arg CCX rightOfContour"), 0);
    EXPECT_GE(rec_.index_of("arg tr CCX"), 0);
    pocket_level_end();
    EXPECT_GE(rec_.index_of("arg tr CC0X"), 0);
}

// The offset is added to all three heights of the plunge: 50 becomes 50.5, 2 becomes 2.5 and -2
// becomes -1.5. Leaving one out would shift that height against the others by 0.5.
TEST_F(PocketOutput, HeightsCarryTheToolReferenceOffset) {
    g_pocket_state.pocket_tool_reference_offset = 0.5;
    line(0, 0, 10, 0);
    EXPECT_GE(rec_.index_of("rz 50.5"), 0);
    EXPECT_GE(rec_.index_of("rz 2.5"), 0);
    EXPECT_GE(rec_.index_of("fz -1.5"), 0);
}

// Whether the first rapid has been made is part of the output state and outlives a level end. The
// reset in SetUp sets it back, so the first line of each test in this fixture gets its rapid to 50
// whatever ran before.
TEST_F(PocketOutput, FirstRapidOncePerProcess) {
    line(0, 0, 10, 0);
    pocket_level_end();
    // Clears after the level end, so that its own move to the retract plane is not counted against
    // the next level.
    rec_.clear();
    g_pocket_state.pocket_output.new_pass = 1;  // the strategy starts the next level's first pass
    line(0, 0, 10, 0);
    // After the level end the tool is at the retract plane: no second first-rapid.
    EXPECT_EQ(rec_.count_prefix("rz 50"), 0);
    // The move down to the clearance height is still needed, since the tool waits at the retract
    // plane.
    EXPECT_EQ(rec_.count_prefix("rz 2"), 1);
}

// Builds a closed square of side a, counter-clockwise from its lower left corner (x, y): bottom,
// right, top, left. Each end is the next start, and the ring tests rely on this order for their
// element positions.
std::vector<pocket_element> output_square(double x, double y, double a) {
    return {elem_make_line(x, y, x + a, y), elem_make_line(x + a, y, x + a, y + a),
            elem_make_line(x + a, y + a, x, y + a), elem_make_line(x, y + a, x, y)};
}

// The wall is a square from -3 to 3. At x = 0 it is 3 away and helix radius 1 plus tool radius 1
// fit. At x = 1.5 it is 1.5 away, less than the 2 needed, so error 3123 is reported and the plunge
// is vertical. Helix radius 0 means a vertical plunge without an error.
TEST_F(PocketOutput, HelixTouchingAWallPlungesVertically) {
    std::vector<pocket_element> wall = output_square(-3, -3, 6);
    layer_entry h{};
    h.count = 4;
    h.z_top = 0.0;
    h.z_bottom = -10.0;
    ASSERT_EQ(layer_insert("INPUT", wall.data(), &h, -1), 1);
    g_pocket_state.pocket_moves.plunge_type = pocket_plunge_helical;
    g_pocket_state.pocket_moves.helix_angle_step = 0.3;
    g_pocket_state.pocket_moves.plunge_angle = 0.1;
    struct helix_case {
        double x, radius;
        int error, helix;
    } cases[] = {{0.0, 1.0, 0, 1}, {1.5, 1.0, 3123, 0}, {0.0, 0.0, 0, 0}};
    for (const helix_case& c : cases) {
        // Makes the line of this round a first pass again, so it has to plunge. The error is
        // cleared as well, or the third case would still see the 3123 of the second.
        pocket_output_reset();
        pocket_report_error(0);
        rec_.clear();
        g_pocket_state.pocket_moves.helix_radius = c.radius;
        line(c.x, 0, c.x, 1);
        EXPECT_EQ(g_pocket_state.pocket_last_error, c.error) << c.x << " " << c.radius;
        // A vertical plunge shows as one feed straight to -2, a helix as three-axis fxyz moves.
        // Checking both proves that one replaces the other and that they are not added together.
        EXPECT_EQ(rec_.count_prefix("fz -2"), c.helix ? 0 : 1) << c.x << " " << c.radius;
        EXPECT_EQ(rec_.count_prefix("fxyz") > 0, c.helix == 1) << c.x << " " << c.radius;
    }
}

// The list is stored from the bottom up: point 0 is at z = -2 and the last point is the entry at z
// = 1 over the centre. Code that plunges along it has to walk from the last index to the first.
TEST_F(PocketOutput, HelixSpiralsDownToTheBottom) {
    helix_point_list* h = helix_points({0, 0}, 1.0, 0.2, 0.05, 1, 1.0, -2.0);
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(h->points[0].z, -2.0);
    EXPECT_DOUBLE_EQ(h->points[h->count - 1].z, 1.0);
    EXPECT_DOUBLE_EQ(h->points[h->count - 1].x, 0.0);
    // The last point lies at the centre, not on the circle, so the radius check stops before it.
    // The check begins at index 2, with point 1 used as the first height to compare with.
    for (int i = 2; i + 1 < h->count; ++i) {
        EXPECT_GE(h->points[i].z, h->points[i - 1].z);
        EXPECT_NEAR(std::hypot(h->points[i].x, h->points[i].y), 1.0, 1e-9);
    }
    // Counter-clockwise for +1: the second step rises on the positive y side.
    EXPECT_GT(h->points[2].y, 0.0);
    // The list belongs to the caller and has to be given back with helix_free.
    helix_free(h);
}

// A ramp needs the path of its pass before it can descend along it, so the line is held back after
// ramp_prepare and comes out at the level end. The descent comes first, as fxyz moves, and the
// pass is then cut at full depth.
TEST_F(PocketOutput, RampZigzagsDownThenCutsThePass) {
    g_pocket_state.pocket_moves.plunge_type = pocket_plunge_ramp;
    g_pocket_state.pocket_moves.helix_angle_step = 0.2;
    g_pocket_state.pocket_moves.plunge_angle = 5.0 * M_PI / 180.0;
    ramp_prepare({0, 0});
    ASSERT_EQ(g_pocket_state.pocket_output.ramp_pending, 1);
    line(0, 0, 0.5, 0);
    EXPECT_TRUE(rec_.log().empty());  // buffered
    pocket_level_end();
    // Fatal, because the loop and back() below need points to work on.
    ASSERT_GT(rec_.xyz().size(), 4u);
    const double zb = -2.0;
    for (std::size_t i = 1; i < rec_.xyz().size(); ++i) {
        // No move may climb again. The small tolerance lets equal heights pass despite rounding.
        EXPECT_LE(rec_.xyz()[i].z, rec_.xyz()[i - 1].z + 1e-12);
        EXPECT_GE(rec_.xyz()[i].z, zb - 1e-12);
    }
    EXPECT_NEAR(rec_.xyz().back().z, zb, 1e-9);
    const int cut = rec_.index_of("fxy 0.5 0");
    // The cut must follow the switch to the FX feed. This also fails if the cut is absent, since a
    // missing record has a negative index.
    EXPECT_GT(cut, rec_.index_of("arg tr FX"));
}

// A ramp can fail for lack of an angle step, a ramp angle or memory. In each case the buffered
// elements must still be cut, because by then they exist nowhere else in the output.
TEST_F(PocketOutput, RampThatCannotBeMadeCutsItsPassesWithAVerticalPlunge) {
    struct no_ramp_case {
        const char* name;
        double angle_step, ramp_angle;
        int failing_allocation;  // 1: the ramp's point buffer; 0: none
    };
    for (const no_ramp_case& c : {no_ramp_case{"no angle step", 0.0, 0.2, 0},
                                  no_ramp_case{"no ramp angle", 0.2, 0.0, 0},
                                  no_ramp_case{"no point buffer", 0.2, 0.2, 1}}) {
        pocket_output_reset();
        rec_.clear();
        g_pocket_state.pocket_moves.plunge_type = pocket_plunge_ramp;
        g_pocket_state.pocket_moves.helix_angle_step = c.angle_step;
        g_pocket_state.pocket_moves.plunge_angle = c.ramp_angle;
        // The ramp is marked pending even when its angles are 0. That it cannot be made shows up
        // later, when the buffered pass is put out.
        ramp_prepare({0, 0});
        ASSERT_EQ(g_pocket_state.pocket_output.ramp_pending, 1) << c.name;
        line(0, 0, 0.5, 0);
        line(0.5, 0, 0.5, 0.5);
        // Armed right before the call that puts out the pending ramp, so the fault hits the point
        // buffer and not an earlier allocation. Arming with 0 leaves allocations working.
        alloc_fault_arm(c.failing_allocation);
        line(5, 5, 6, 5);  // too far to buffer: the pending ramp is emitted (or given up) first
        // Armed again so that an allocation made at the level end fails too.
        alloc_fault_arm(c.failing_allocation);
        pocket_level_end();
        alloc_fault_arm(0);
        // Both passes are cut, each after a vertical plunge; nothing stays buffered.
        EXPECT_GE(rec_.index_of("fxy 0.5 0"), 0) << c.name;
        // The two lines of the first pass must keep their order when the buffer is given up.
        EXPECT_GT(rec_.index_of("fxy 0.5 0.5"), rec_.index_of("fxy 0.5 0")) << c.name;
        EXPECT_GE(rec_.index_of("fxy 6 5"), 0) << c.name;
        EXPECT_EQ(rec_.count_prefix("fz -2"), 2) << c.name;
        EXPECT_TRUE(rec_.xyz().empty()) << c.name;
        EXPECT_EQ(g_pocket_state.pocket_output.ramp_count, 0) << c.name;
        EXPECT_EQ(g_pocket_state.pocket_output.ramp_pending, 0) << c.name;
    }
}

// 600 lines of length 0.01 run from x = 0 to 6. Whether a line was buffered or cut directly, it
// must come out exactly once. The blank in the prefix "fxy " keeps the ramp's fxyz moves out of
// the count.
TEST_F(PocketOutput, RampBufferOverflowCutsTheRestDirectly) {
    g_pocket_state.pocket_moves.plunge_type = pocket_plunge_ramp;
    g_pocket_state.pocket_moves.helix_angle_step = 0.2;
    g_pocket_state.pocket_moves.plunge_angle = 0.2;
    ramp_prepare({0, 0});
    for (int i = 0; i < 600; ++i) line(0.01 * i, 0, 0.01 * (i + 1), 0);
    pocket_level_end();
    EXPECT_EQ(rec_.count_prefix("fxy "), 600);
    EXPECT_EQ(g_pocket_state.pocket_output.ramp_pending, 0);
    EXPECT_GE(rec_.index_of("fxy 6 0"), 0);
}

// The cut works in place and returns the new point count, so each call continues with what the
// last one left. A length of 5 exceeds the total of 2 and changes nothing. At 1.5 the end moves to
// (1, 0.5). At 0.25 the cut falls in the first segment, leaving two points that end at (0.25, 0).
TEST(PolylineCut, CutsAtLengthOrKeepsAll) {
    std::vector<pt2> p = {{0, 0}, {1, 0}, {1, 1}};
    EXPECT_DOUBLE_EQ(polyline_length(p.data(), 3), 2.0);
    EXPECT_EQ(polyline_cut_at_length(p.data(), 3, 5.0), 3);
    EXPECT_EQ(polyline_cut_at_length(p.data(), 3, 1.5), 3);
    EXPECT_DOUBLE_EQ(p[2].y, 0.5);
    EXPECT_EQ(polyline_cut_at_length(p.data(), 3, 0.25), 2);
    EXPECT_DOUBLE_EQ(p[1].x, 0.25);
}

// While the collector runs, elements are stored and nothing is sent. The flush puts out the last
// pass first and each pass backwards: from (30, 10) over (30, 0) to (20, 0), then from (10, 10)
// over (10, 0) to (0, 0).
TEST_F(PocketOutput, CollectorReversesPassesWithRetractsBetween) {
    ASSERT_EQ(collector_start(), 1);
    line(0, 0, 10, 0);
    line(10, 0, 10, 10);
    g_pocket_state.pocket_output.new_pass = 1;
    line(20, 0, 30, 0);
    line(30, 0, 30, 10);
    EXPECT_TRUE(rec_.log().empty());
    ASSERT_EQ(collector_flush(), 1);
    const int b1 = rec_.index_of("fxy 30 0");
    const int b2 = rec_.index_of("fxy 20 0");
    const int a1 = rec_.index_of("fxy 10 0");
    const int a2 = rec_.index_of("fxy 0 0");
    ASSERT_GE(b1, 0);
    EXPECT_GE(rec_.index_of("rxy 30 10"), 0);
    EXPECT_LT(b1, b2);
    EXPECT_LT(b2, a1);
    EXPECT_LT(a1, a2);
    EXPECT_EQ(rec_.count_prefix("value start"), 2);
    // The second reversed pass starts after a retract from the first.
    int retracts_between = 0;
    // Looks between the last cut of the first reversed pass and the first cut of the second.
    // Exactly one move to the retract plane may lie there.
    for (int i = b2; i < a1; ++i) retracts_between += rec_.log()[i] == "rz 50" ? 1 : 0;
    EXPECT_EQ(retracts_between, 1);
    // The flush also ends the collector, so later elements go out directly again.
    EXPECT_EQ(collector_present(), 0);
}

// Two positions on a ring and the reference r from which the order is counted. Expected is 1 if p2
// comes after p1 when travelling from r, -1 if it comes before, and 0 if both are the same place.
struct order_case {
    contour_pos p1, p2, r;
    int expected;
};

TEST(RingPositions, OrderAlongTheRingFromTheReference) {
    // This test uses no fixture, so settings left by an earlier test are replaced here.
    g_pocket_state.pocket_moves = pocket_move_settings{};
    const std::vector<pocket_element> c = output_square(0, 0, 10);
    // Element numbers start at 1 for the bottom side. In the fourth row p1 lies just behind the
    // reference and is reached after 39 of the 40 units round, while p2 is reached after 8 + 10 +
    // 5 = 23, hence -1. In the last row p1 equals the reference and counts as a full round, not as
    // distance 0.
    const order_case cases[] = {
        {{0, {0, 0}}, {0, {0, 0}}, {1, {2, 0}}, 0},      // same position
        {{1, {3, 0}}, {2, {10, 5}}, {1, {2, 0}}, 1},     // later element comes after
        {{2, {10, 5}}, {1, {3, 0}}, {1, {2, 0}}, -1},
        {{1, {1, 0}}, {3, {5, 10}}, {1, {2, 0}}, -1},    // behind the reference: wraps round
        {{1, {3, 0}}, {1, {6, 0}}, {1, {2, 0}}, 1},      // same element, by the point
        {{1, {6, 0}}, {1, {3, 0}}, {1, {2, 0}}, -1},
        {{1, {10, 0}}, {2, {10, 0}}, {1, {2, 0}}, 0},    // an element's end is the next start
        {{1, {2, 0}}, {3, {5, 10}}, {1, {2, 0}}, -1},    // P1 at the reference
    };
    for (const order_case& oc : cases) {
        EXPECT_EQ(position_order(2, &oc.p1, &oc.p2, c.data(), 4, &oc.r), oc.expected)
            << oc.p1.elem << " " << oc.p2.elem;
    }
}

// Adds a tree holding one square ring to the output fixture. The base SetUp runs first and its
// TearDown last, so the tree lives within the time the layer is open.
class RingStep : public PocketOutput {
protected:
    void SetUp() override {
        PocketOutput::SetUp();
        ASSERT_EQ(pocket_tree_init(1), 1);
        ring_ = output_square(0, 0, 10);
        layer_entry h{};
        h.count = 4;
        ASSERT_EQ(pocket_tree_add_contour(ring_.data(), &h, 0), 0);
    }
    void TearDown() override {
        (void)pocket_tree_free();
        // Done here so that a test left early by a failed assertion cannot pass an armed fault on.
        // The stock movement is put back for the same reason, as the base SetUp does not set it.
        alloc_fault_arm(0);
        g_pocket_state.pocket_stock_movement = 0;
        PocketOutput::TearDown();
    }
    std::vector<pocket_element> ring_;
};

// Equal positions stand for the whole ring, giving 4 elements. The part from (5, 0) to (5, 10)
// gives 3: the rest of the bottom side, the full right side and half of the top side. The return
// value counts pieces of the ring, not the move that leads to them.
TEST_F(RingStep, CutsWholeRingOrSegment) {
    const ring_entry whole{0, {0, {0, 0}}, {0, {0, 0}}};
    EXPECT_EQ(ring_cut_segment(&whole, ring_.data(), 4), 4);
    EXPECT_EQ(rec_.count_prefix("fxy "), 4);
    EXPECT_EQ(rec_.log().back(), "fxy 0 0");
    rec_.clear();
    const ring_entry part{0, {1, {5, 0}}, {3, {5, 10}}};
    EXPECT_EQ(ring_cut_segment(&part, ring_.data(), 4), 3);
    // A new pass (the reposition is fed between levels' passes), then the three pieces.
    const std::vector<std::string> moves = {"fxy 5 0", "fxy 10 0", "fxy 10 10", "fxy 5 10"};
    std::vector<std::string> got;
    // Keeps only the plane feeds, so the records for heights and feed changes do not disturb the
    // comparison.
    for (const std::string& l : rec_.log())
        if (l.rfind("fxy ", 0) == 0) got.push_back(l);
    EXPECT_EQ(got, moves);
    // A done ring with equal positions is not cut again.
    rec_.clear();
    pocket_tree_set_flag(0, tree_state_done);
    EXPECT_EQ(ring_cut_segment(&whole, ring_.data(), 4), 0);
    EXPECT_TRUE(rec_.log().empty());
}

TEST_F(RingStep, OpenElementsBecomeNewPasses) {
    g_pocket_state.pocket_stock_movement = 1;
    g_pocket_state.pocket_stock_mode = 1;
    pocket_element open = elem_make_line(0, 0, 10, 0, -1);
    // Starts at 0 so that the 1 expected below can only come from the call. An element with tag -1
    // is not cut under these stock settings, and the next cutting element has to begin its own
    // pass.
    g_pocket_state.pocket_output.new_pass = 0;
    EXPECT_EQ(pocket_output_element_checked(&open), 0);
    EXPECT_EQ(g_pocket_state.pocket_output.new_pass, 1);
    EXPECT_TRUE(rec_.log().empty());
    g_pocket_state.pocket_stock_mode = 0;
}

// The island covers x from -1 to -0.8 and y from 0.3 to 0.5, so the link at x = -0.9 from y = 0 to
// 0.6 runs through it. The link at x = 5 has the same length of 0.6 but a free way, which shows
// that the wall and not the length refuses the other one.
TEST_F(RingStep, LongOrBlockedLinksStartNewPasses) {
    // An island wall across the way at y = 0.3.
    std::vector<pocket_element> island = output_square(-1, 0.3, 0.2);
    layer_entry h{};
    h.count = 4;
    h.z_top = 0.0;
    ASSERT_EQ(layer_insert("INPUT", island.data(), &h, -1), 1);
    struct link_case {
        pt2 a, b;
        int linked;
    } cases[] = {{{5, 0}, {5, 2.5}, 0},  // 2.5 x
                 {{-0.9, 0}, {-0.9, 0.6}, 0},  // 0.6 x through the island
                 {{5, 0}, {5, 0.6}, 1}};
    for (const link_case& c : cases) {
        // Sets the state by hand as if a pass had just been cut up to a. A link needs a valid last
        // point and must not be taken for the first pass.
        g_pocket_state.pocket_output.new_pass = 0;
        g_pocket_state.pocket_output.last_valid = 1;
        g_pocket_state.pocket_output.first_pass = 0;
        g_pocket_state.pocket_output.last_point = c.a;
        rec_.clear();
        EXPECT_EQ(ring_link_straight(c.a, c.b, 1.0), c.linked) << c.b.y;
        EXPECT_EQ(g_pocket_state.pocket_output.new_pass, c.linked ? 0 : 1) << c.b.y;
        // A refused link sends no feed at all and leaves the move to the next pass start.
        EXPECT_EQ(rec_.count_prefix("fxy "), c.linked) << c.b.y;
    }
}

// Losing the arc buffer costs the rounding but not the link: the call still returns 1 and sends
// one straight feed to the target.
TEST_F(RingStep, ArcLinkFallsBackToStraightWithoutItsBuffer) {
    g_pocket_state.pocket_output.new_pass = 0;
    g_pocket_state.pocket_output.last_valid = 1;
    g_pocket_state.pocket_output.first_pass = 0;
    g_pocket_state.pocket_output.last_point = {5, 0};
    alloc_fault_arm(1);
    EXPECT_EQ(ring_link_arcs({5, 0}, {1, 0}, {5, 0.4}, {-1, 0}, 0.2, 1.0), 1);
    alloc_fault_arm(0);
    EXPECT_EQ(rec_.log(), std::vector<std::string>{"fxy 5 0.4"});
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Elements 0 and 1, element 3 and element 6 form three runs, since tag -1 ends a run. New runs go
// to the front of the list, so the run starting at x = 6 comes first. A contour made up of open
// elements adds no run.
TEST_F(PocketOutput, ContourRunsSplitAtOpenElementsNewestFirst) {
    // Tags 0 0 -1 0 -1 -1 0 in one contour, then a contour without cutting elements.
    const int tags[] = {0, 0, -1, 0, -1, -1, 0};
    std::vector<pocket_element> c;
    for (int i = 0; i < 7; ++i) c.push_back(elem_make_line(i, 0, i + 1, 0, tags[i]));
    layer_entry h{};
    h.count = 7;
    ASSERT_EQ(layer_insert("INPUT", c.data(), &h, -1), 1);
    std::vector<pocket_element> open = {elem_make_line(0, 5, 1, 5, -1)};
    h.count = 1;
    ASSERT_EQ(layer_insert("INPUT", open.data(), &h, -1), 1);
    contour_run* runs = contour_runs_from_layer("INPUT");
    std::vector<std::pair<int, double>> got;  // (count, x of the first start)
    for (const contour_run* r = runs; r != nullptr; r = r->next)
        got.emplace_back(r->count, elem_start(r->elems[0]).x);
    const std::vector<std::pair<int, double>> expected = {{1, 6.0}, {1, 3.0}, {2, 0.0}};
    EXPECT_EQ(got, expected);
    // The caller owns the list and frees it as a whole.
    contour_runs_free(runs);
    // Null is returned for an unknown layer and also after a failed allocation, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(contour_runs_from_layer("NOSUCH"), nullptr);
    alloc_fault_arm(1);
    EXPECT_EQ(contour_runs_from_layer("INPUT"), nullptr);
    alloc_fault_arm(0);
}

// A mark is sent when the path changes between on and off the wall, not for each element. The
// first three lines lie on the wall, even across its corner at (10, 0), and give one start. The
// fourth leaves it and gives the end.
TEST_F(PocketOutput, PocketMarksFollowTheContourRuns) {
    const std::vector<pocket_element> wall = {elem_make_line(0, 0, 10, 0, 0),
                                              elem_make_line(10, 0, 10, 10, 0)};
    layer_entry h{};
    h.count = 2;
    ASSERT_EQ(layer_insert("INPUT", wall.data(), &h, -1), 1);
    // Set back to 0 at the end of the test.
    g_pocket_state.pocket_contour_pass = 1;
    g_pocket_state.pocket_output.contour_runs = contour_runs_from_layer("INPUT");
    ASSERT_NE(g_pocket_state.pocket_output.contour_runs, nullptr);
    line(2, 0, 8, 0);    // on the wall
    line(8, 0, 10, 0);   // still on it: no second mark
    line(10, 0, 10, 5);  // on the next element
    line(10, 5, 5, 5);   // off the wall
    std::vector<std::string> marks;
    for (const std::string& l : rec_.log())
        if (l.rfind("value pocket", 0) == 0) marks.push_back(l);
    const std::vector<std::string> expected = {"value pocket start", "value pocket end"};
    EXPECT_EQ(marks, expected);
    g_pocket_state.pocket_contour_pass = 0;
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The frame text of the pocket cycle: written with the tool header, released after the last
// level of the last region with "frameOff".
TEST(PocketFrame, HeaderWritesItAndTheLastLevelEndReleasesIt) {
    // With one level left the level end must keep the frame. With none left it sends frameOff and
    // releases the text.
    for (int levels_left : {1, 0}) {
        SCOPED_TRACE(levels_left);
        pocket_output_reset();
        g_pocket_state.pocket_moves = pocket_move_settings{};
        g_pocket_state.pocket_moves.retract_plane = 50.0;
        g_pocket_state.pocket_moves.levels_remaining = levels_left;
        g_pocket_state.pocket_moves.retract_each_plane = 1;
        // The class frees this text itself at the last level end, so it needs a heap copy and not
        // a literal.
        pocket_cycle_class.frame = str_dup("1/2/3/4/5/6");
        pocket_cycle_class.frameOn = 1;
        pocket_cycle_class.frameOff = 1;
        {
            testkit::pocket_move_recorder rec(&pocket_cycle_class);
            pocket_write_tool_header();
            EXPECT_EQ(rec.index_of("arg frame 1/2/3/4/5/6") >= 0, true);
            EXPECT_GE(rec.index_of("arg tr frameOn"), 0);
            // Writing the header uses up the switch, so the frame is not turned on a second time.
            EXPECT_EQ(pocket_cycle_class.frameOn, 0);
            pocket_level_end();
            EXPECT_EQ(rec.count_prefix("arg tr frameOff"), levels_left == 0 ? 1 : 0);
            EXPECT_EQ(pocket_cycle_class.frame == nullptr, levels_left == 0);
        }
        // When a level was left the text is still owned by the class and has to be released here.
        // After the last level the pointer is already null.
        if (pocket_cycle_class.frame != nullptr) pocket_class::release_text(pocket_cycle_class.frame);
        pocket_cycle_class.frame = nullptr;
        pocket_cycle_class.frameOff = 0;
        pocket_output_reset();
    }
}

}  // namespace
}  // namespace tarnwick
