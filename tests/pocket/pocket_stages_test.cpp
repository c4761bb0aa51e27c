// The pocket cycle's check and run stages and the services they use: the merge table's
// bounds, the rest contour dump, layer reversal and the inner-contour check, the check stage's
// orientation, scaling and step-over, the run stage's pocket bookkeeping, and the level
// preparations of the dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_dispatch.h"
#include "pocket/cycle/pocket_params.h"
#include "pocket/cycle/pocket_prepare.h"
#include "pocket/cycle/pocket_run.h"
#include "pocket/cycle/run_start.h"
#include "pocket/cycle/strategy_rest.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/cut_layers.h"
#include "pocket/strategy/merge_table.h"
#include "pocket/strategy/pocket_rest_dump.h"
#include "pocket/strategy/stock_rings.h"
#include "testkit/pocket_shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using stage_contour = std::vector<pocket_element>;

using ::testkit::pocket_polygon;

// For x0 < x1 and y0 < y1 the corners run counter-clockwise from the lower left, so element 0 is
// the bottom side. Tests for islands and clockwise input pass the result through cw_stage.
stage_contour stage_rect(double x0, double y0, double x1, double y1) {
    return pocket_polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The contour is taken by value, so the reversal works on a copy and the caller's contour keeps
// its direction.
stage_contour cw_stage(stage_contour c) {
    contour_reverse(c.data(), static_cast<int>(c.size()));
    return c;
}

// The ccw flag is measured from the elements, not taken from the caller, while left_side is set as
// given, so a test can combine direction and side freely. The header carries no element pointer;
// the elements are handed to the layer separately.
layer_entry header_of(const stage_contour& c, int left_side = 1, int group = 0) {
    layer_entry h{};
    h.count = static_cast<int>(c.size());
    h.ccw = contour_orientation(c.data(), h.count) == 1 ? 1 : 0;
    h.left_side = static_cast<std::uint8_t>(left_side);
    h.group = static_cast<std::int16_t>(group);
    h.link = -1;
    return h;
}

// Only the count is taken from the contour; ccw, left_side and group stay as the header has them,
// even if they were measured on another contour. Calls append, so the first contour becomes entry
// 0. A failing ASSERT leaves only this helper, and the test runs on.
void put_stage(const char* layer, const stage_contour& c, layer_entry h) {
    h.count = static_cast<int>(c.size());
    ASSERT_EQ(layer_insert(layer, c.data(), &h, -1), 1);
}

// Uses EXPECT because ASSERT needs a function that returns void; on failure the caller gets a
// zeroed header or whatever the call filled in. The returned elems pointer refers to elements held
// elsewhere, so read it before the layer is changed or freed.
layer_entry header_at(const char* layer, int i) {
    layer_entry h{};
    EXPECT_GE(layer_get_header(layer, &h, i), 0);
    return h;
}

// Pocket state back to its starting values around every test.
class PocketStages : public ::testing::Test {
protected:
    testkit::scratch_dir dir;
    // Copied when the fixture is constructed, before SetUp and the test body, so TearDown can put
    // back the settings from before the test.
    pocket_settings_record saved_settings = *pocket_settings;
    void SetUp() override {
        pocket_state_reset();  // the kernel as a pocket run starts it
        g_pocket_state.pocket_current_cycle = nullptr;
        pocket_scale_reset();
        pocket_kernel_reset();
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_reversed_on = 0;
        g_pocket_state.pocket_last_error = 0;
        g_pocket_state.pocket_error_flag = 0;
        for (const char* l : {"INPUT", "MAIN", "POCKET", "REST", "CLAMPS"}) (void)layer_free(l);
        // INPUT is the one layer that exists and is empty when a test starts. A test that uses
        // MAIN, POCKET or REST has to create it with layer_fresh first.
        ASSERT_EQ(layer_fresh("INPUT"), 1);
    }
    // Runs after a fatal ASSERT too, so a test that stops halfway leaves neither its layers nor
    // its changed settings to the next one.
    void TearDown() override {
        for (const char* l : {"INPUT", "MAIN", "POCKET", "REST", "CLAMPS"}) (void)layer_free(l);
        *pocket_settings = saved_settings;
        pocket_scale_reset();
        pocket_kernel_reset();
        // check_cycle points this at a record on the test's stack, which is gone by now, so the
        // pointer must not outlive the test.
        g_pocket_state.pocket_current_cycle = nullptr;
    }
};

// --- merge table ---------------------------------------------------------------------------

TEST_F(PocketStages, MergeTableRefusesRowsAndItemsBeyondItsBounds) {
    ASSERT_EQ(merge_row_clear(5), 0);
    ASSERT_EQ(merge_row_add(5, 7), 0);
    ASSERT_EQ(merge_row_add(5, 9), 0);
    // Source row first, target row second. The target is the last valid index, so this is the
    // accepted side of the bound that the refusals below step over.
    ASSERT_EQ(merge_row_copy(5, merge_table_rows - 1), 0);
    EXPECT_EQ(merge_row_contains(merge_table_rows - 1, 9), 1);
    EXPECT_EQ(merge_row_contains(merge_table_rows - 1, 8), 0);
    struct bad {
        const char* what;
        int result;
    };
    // Cleared so that the 3020 checked after the loop comes from these refusals. The five calls
    // run while the list is built, before the first comparison, so the error is checked once for
    // all of them and the results singly.
    g_pocket_state.pocket_last_error = 0;
    // cut_group values grow with new loops up to 11,999; the table has 2,000 rows.
    for (const bad& b : {bad{"row past the end", merge_row_add(merge_table_rows, 1)},
                         bad{"negative row", merge_row_add(-1, 1)},
                         bad{"copy into entry 11999", merge_row_copy(5, 11999)},
                         bad{"copy from entry 2000", merge_row_copy(2000, 5)},
                         bad{"clear past the end", merge_row_clear(4000)}}) {
        EXPECT_EQ(b.result, -1) << b.what;
    }
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3020);
    // A read past the end is answered with 0, as if the row were empty, while writes there return
    // -1.
    EXPECT_EQ(merge_row_contains(merge_table_rows, 1), 0);
    // A full row takes no more items.
    ASSERT_EQ(merge_row_clear(6), 0);
    for (int i = 0; i < merge_row_items; ++i) ASSERT_EQ(merge_row_add(6, i), 0);
    g_pocket_state.pocket_last_error = 0;
    // Item 1 is already in the row, which holds 0 to merge_row_items - 1. A full row refuses even
    // a duplicate, and the count below shows that it is left as it was.
    EXPECT_EQ(merge_row_add(6, 1), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3020);
    EXPECT_EQ(merge_row_count(6), merge_row_items);
}

TEST_F(PocketStages, NumberingEntriesSetsCutGroupsAndEmptiesTheirRows) {
    for (int i = 0; i < 3; ++i)
        put_stage("INPUT", stage_rect(i * 10, 0, i * 10 + 5, 5), header_of(stage_rect(0, 0, 1, 1)));
    // A leftover item in row 1. Numbering gives entry 1 the cut group 1, and that group must start
    // with an empty row, or it would inherit merges from an earlier use of the number.
    ASSERT_EQ(merge_row_add(1, 42), 0);
    EXPECT_EQ(layer_number_entries("INPUT"), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(header_at("INPUT", i).cut_group, i);
    EXPECT_EQ(merge_row_count(1), 0);
}

// --- rest dump -----------------------------------------------------------------------------

void dump_to(const char* name) {
    // The name goes into a fixed-size buffer; snprintf cuts a longer one and still terminates it.
    std::snprintf(pocket_settings->rif_name.data(), pocket_settings->rif_name.size(), "%s", name);
}

TEST_F(PocketStages, RestDumpFileRoundTripWithScaleAndClockwiseArcs) {
    dump_to("rest.nc");
    pocket_settings->gen_rif = 1;
    // The contour below is in scaled units while the file holds unscaled ones: x 250 is written as
    // 250 / 25 = 10, and the radius 5 * 25 = 125 as R5.0000.
    g_pocket_state.pocket_scale = 25;
    stage_contour c = {elem_make_line(0, 0, 250, 0),
                 elem_make_arc(250, 125, 250, 0, 250, 250, 125, 1),
                 elem_make_arc(125, 250, 250, 250, 0, 250, 125, -1),
                 elem_make_line(0, 250, 0, 0)};
    ASSERT_EQ(contour_dump_radius(5 * 25), 1);
    // Without a header the call returns 0 and writes nothing; the text compared below comes from
    // the two calls that pass one.
    EXPECT_EQ(contour_dump_gcode(c.data(), nullptr), 0);
    const layer_entry h = header_of(c);
    ASSERT_EQ(contour_dump_gcode(c.data(), &h), 1);
    // Dumped a second time so that the file holds two contours: reading it back must give two
    // entries, the second in group 1.
    ASSERT_EQ(contour_dump_gcode(c.data(), &h), 1);
    // The elements are back at scale after the dump.
    EXPECT_DOUBLE_EQ(c[0].sx, 250);
    const std::string text = testkit::read_file("rest.nc");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "G191 R5.0000\n");
    EXPECT_NE(text.find("G41 X0.0000 Y0.0000\nG1 X10.0000 Y0.0000\nG3 X10.0000 Y10.0000 I10.0000 J5.0000\n"
                        "G2 X0.0000 Y10.0000 I5.0000 J10.0000\nG1 X0.0000 Y0.0000\nG40\n"),
              std::string::npos)
        << text;

    // The same file name serves writing and reading; the two switches decide which of them takes
    // place.
    pocket_settings->gen_rif = 0;
    pocket_settings->eval_rif = 1;
    ASSERT_EQ(layer_fresh("REST"), 1);
    double r = 0;
    ASSERT_EQ(contour_load_gcode("REST", &r), 1);
    // The reader scales back up by 25: the R5.0000 of the file becomes 125.
    EXPECT_DOUBLE_EQ(r, 125);
    ASSERT_EQ(layer_count("REST"), 2);
    EXPECT_EQ(header_at("REST", 1).group, 1);
    stage_contour back(4);
    layer_entry hb{};
    ASSERT_GE(layer_get("REST", back.data(), &hb, 0), 0);
    ASSERT_EQ(hb.count, 4);
    EXPECT_EQ(back[2].dir, -1);
    // The arc lines of the file carry no radius, only an absolute centre and the end point. From
    // centre (125, 250) to end (0, 250) gives 125 again, and G2 gives direction -1.
    EXPECT_NEAR(back[2].r, 125, 1e-9);
    EXPECT_NEAR(back[1].cx, 250, 1e-9);
    // Without a layer only the radius line counts.
    EXPECT_EQ(contour_load_gcode(nullptr, &r), 1);
}

TEST_F(PocketStages, RestDumpReaderRefusals) {
    pocket_settings->eval_rif = 1;
    dump_to("rest.nc");
    struct dump_case {
        const char* text;
        int result;
        int error;
    };
    // G192 gives 2 where G191 gives 1. A missing word is refused, not carried over from the line
    // before: "G1 X1" lacks Y, "G41 X0" lacks Y and the G3 line lacks J. A file without a radius
    // line is no error; it gives 0.
    const dump_case cases[] = {
        {"G192 R3\nG41 X0 Y0\nG1 X1 Y0\nG1 X0 Y0\nG40\n", 2, 0},
        {"G191 R3\nG41 X0 Y0\nG1 X1\nG40\n", -1, 3252},
        {"G191 R3\nG41 X0\n", -1, 3252},
        {"G191 R3\nG41 X0 Y0\nG3 X1 Y0 I0.5\nG40\n", -1, 3252},
        {"; nothing here\nM30\n", 0, 0},
    };
    for (const dump_case& c : cases) {
        testkit::write_file("rest.nc", c.text);
        g_pocket_state.pocket_last_error = 0;
        // Each case needs a new REST layer, since the loop frees the last one and a case could
        // leave entries behind.
        ASSERT_EQ(layer_fresh("REST"), 1);
        double r = 0;
        EXPECT_EQ(contour_load_gcode("REST", &r), c.result) << c.text;
        EXPECT_EQ(g_pocket_state.pocket_last_error, c.error) << c.text;
        (void)layer_free("REST");
    }
    g_pocket_state.pocket_last_error = 0;
    dump_to("missing.nc");
    EXPECT_EQ(contour_load_gcode(nullptr, nullptr), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3251);
    // The file named is still missing, yet the result is now 0 and not -1: with the switch off,
    // the absent file does not matter.
    pocket_settings->eval_rif = 0;
    EXPECT_EQ(contour_load_gcode(nullptr, nullptr), 0);
}

TEST_F(PocketStages, RestDumpContourLongerThanTheWorkArraysIsRefused) {
    pocket_settings->eval_rif = 1;
    dump_to("rest.nc");
    std::string text = "G191 R1\nG41 X0 Y0\n";
    // G41 only sets the start point and each G1 adds one line, so this makes pocket_work_max + 1
    // elements, one more than fits.
    for (int i = 1; i <= pocket_work_max + 1; ++i) text += "G1 X" + std::to_string(i) + " Y0\n";
    text += "G40\n";
    testkit::write_file("rest.nc", text);
    ASSERT_EQ(layer_fresh("REST"), 1);
    EXPECT_EQ(contour_load_gcode("REST", nullptr), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3029);
    // The contour is refused as a whole; no shortened version of it reaches the layer.
    EXPECT_EQ(layer_count("REST"), 0);
}

TEST_F(PocketStages, RestDumpIntoALayerWritesNoFile) {
    // The dump name is also the name of the layer created below, and that is what sends the
    // contour to the layer instead of a file.
    dump_to("REST");
    pocket_settings->gen_rif = 1;
    ASSERT_EQ(layer_fresh("REST"), 1);
    EXPECT_EQ(contour_dump_radius(4), 1);
    const stage_contour c = stage_rect(0, 0, 4, 4);
    // The cast binds the temporary header to a const reference so that its address can be taken.
    // The temporary lives until the end of this statement, which covers the call.
    ASSERT_EQ(contour_dump_gcode(c.data(), &static_cast<const layer_entry&>(header_of(c))), 1);
    EXPECT_EQ(layer_count("REST"), 1);
    EXPECT_EQ(std::fopen("REST", "r"), nullptr);
}

// --- layer operations ----------------------------------------------------------------------

TEST_F(PocketStages, ReversingALayerTwiceRestoresItAndTagsAreEntryIndices) {
    put_stage("INPUT", stage_rect(0, 0, 10, 10), header_of(stage_rect(0, 0, 10, 10)));
    put_stage("INPUT", cw_stage(stage_rect(2, 2, 4, 4)), header_of(cw_stage(stage_rect(2, 2, 4, 4))));
    // Reversing turns the elements round and has to change the flags with them: entry 0 goes from
    // ccw 1 to 0, and entry 1 from left_side 1 to 0, because the region that lay on its left now
    // lies on its right.
    ASSERT_EQ(layer_reverse_all("INPUT"), 0);
    EXPECT_EQ(contour_orientation(header_at("INPUT", 0).elems, 4), -1);
    EXPECT_EQ(header_at("INPUT", 0).ccw, 0);
    EXPECT_EQ(header_at("INPUT", 1).left_side, 0);
    ASSERT_EQ(layer_reverse_all("INPUT"), 0);
    const layer_entry h1 = header_at("INPUT", 1);
    EXPECT_EQ(h1.ccw, 0);
    EXPECT_EQ(h1.left_side, 1);
    // For a line, cx and cy hold the start point and sx and sy the end point; for an arc, cx and
    // cy are the centre. This checks that the contour starts at (2, 2) again.
    EXPECT_DOUBLE_EQ(h1.elems[0].cx, 2);
    EXPECT_DOUBLE_EQ(h1.elems[0].cy, 2);
    EXPECT_EQ(h1.elems[0].tag, 1);
    EXPECT_EQ(header_at("INPUT", 0).elems[3].tag, 0);
}

TEST_F(PocketStages, InnerContoursCheck) {
    // An empty layer gives -1 with error 3024, which keeps it apart from 0, the answer for a
    // contour outside the outline.
    EXPECT_EQ(input_inner_contours_check("INPUT"), -1);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3024);
    put_stage("INPUT", stage_rect(0, 0, 10, 10), header_of(stage_rect(0, 0, 10, 10)));
    EXPECT_EQ(input_inner_contours_check("INPUT"), 1);
    // The header is measured on the rectangle before it is turned, so its ccw flag is 1 while the
    // stored elements run clockwise. The same holds for the two contours after it.
    put_stage("INPUT", cw_stage(stage_rect(2, 2, 4, 4)), header_of(stage_rect(2, 2, 4, 4)));
    put_stage("INPUT", cw_stage(stage_rect(8, 8, 12, 12)), header_of(stage_rect(8, 8, 12, 12)));  // crosses
    EXPECT_EQ(input_inner_contours_check("INPUT"), 1);
    // Lies wholly to the right of the outline, which ends at x 10. Lying partly outside, as the
    // square from 8 to 12 does, is still accepted.
    put_stage("INPUT", cw_stage(stage_rect(20, 2, 24, 4)), header_of(stage_rect(20, 2, 24, 4)));
    g_pocket_state.pocket_last_error = 0;
    EXPECT_EQ(input_inner_contours_check("INPUT"), 0);
    EXPECT_EQ(g_pocket_state.pocket_last_error, 3042);
}

TEST_F(PocketStages, ValidationAcceptsSmallGapsAndRepairsSmallArcErrors) {
    struct gap_case {
        double gap;
        int valid;
    };
    // The gaps are 0, 0.005 and 0.015; the middle one passes and the last is refused, so the limit
    // lies between 0.005 and 0.015.
    for (const gap_case& g : {gap_case{0, 1}, gap_case{50 * 1e-4, 1}, gap_case{150 * 1e-4, 0}}) {
        stage_contour c = stage_rect(0, 0, 10, 10);
        // Only the start of the second side moves, from (10, 0) to (10, gap). The first side still
        // ends at (10, 0), and the other joints stay closed.
        c[1] = elem_make_line(10, g.gap, 10, 10);
        EXPECT_EQ(contour_validate(c.data(), 4), g.valid) << g.gap;
    }
    // An arc whose end lies 0.005 off its radius is refitted; 0.05 off is refused.
    for (const gap_case& g : {gap_case{0.005, 1}, gap_case{0.05, 0}}) {
        // The arc starts 5 from its centre and ends 5 + gap from it. The closing line starts at
        // the same shifted point, so no joint is open and the radius error alone decides the
        // result.
        stage_contour c = {elem_make_line(0, 0, 10, 0), elem_make_arc(10, 5, 10, 0, 10, 10 + g.gap, 5, 1),
                     elem_make_line(10, 10 + g.gap, 0, 0)};
        EXPECT_EQ(contour_validate(c.data(), 3), g.valid) << g.gap;
        if (g.valid == 1) {
            // Validation changes the contour in place: start and end now lie equally far from the
            // centre, to within 1e-4.
            EXPECT_NEAR(std::hypot(c[1].sx - c[1].cx, c[1].sy - c[1].cy),
                        std::hypot(c[1].ex - c[1].cx, c[1].ey - c[1].cy), 1e-4);
        }
    }
}

// --- check stage ---------------------------------------------------------------------------

// A pocket record for one check-stage run with the tool text read.
struct check_cycle {
    pocket_class c;
    // The stage works on the global current cycle as well as on its argument, so the object must
    // live until the stage has returned.
    explicit check_cycle(double diameter, double step) {
        c.toolDiameter = diameter;
        c.step_over = step;
        c.clearancePlane = 10;
        // Set above the clearance plane on purpose, so that a test can see the stage lower it from
        // 20 to 10.
        c.retractPlane = 20;
        c.infeedDepth = 2;
        g_pocket_state.pocket_current_cycle = &c;
        char text[96];
        // The last value is the step as a share of the diameter: diameter 10 and step 5 give
        // "TI0.0 R5.0000 ZM0.500000".
        std::snprintf(text, sizeof text, "TI0.0 R%.4lf ZM%4lf", diameter / 2, step / diameter);
        (void)pocket_parse_tool_text(text);
    }
};

TEST_F(PocketStages, CheckStageOrientationModes) {
    struct ori_case {
        const char* what;
        int mode;
        bool second_ccw;
        int second_left;
        int want_ccw;  // the second entry's ccw after the stage
        int want_orientation;
    };
    // In mode 0 direction and side together decide: clockwise with the region on the left, or
    // counter-clockwise with it on the right, is an island. In mode 1 the second contour becomes
    // an island although its direction and side are those of an outer one.
    const ori_case cases[] = {
        {"mode 1 turns a later CCW contour into an island", 1, true, 1, 0, -1},
        {"mode 0 keeps a CCW leftOfContour contour outer", 0, true, 1, 1, 1},
        {"mode 0 takes a CW leftOfContour contour as island", 0, false, 1, 0, -1},
        {"mode 0 takes a CCW rightOfContour contour as island", 0, true, 0, 0, -1},
    };
    for (const ori_case& oc : cases) {
        SCOPED_TRACE(oc.what);
        ASSERT_EQ(layer_fresh("INPUT"), 1);
        put_stage("INPUT", stage_rect(0, 0, 100, 60), header_of(stage_rect(0, 0, 100, 60)));
        const stage_contour second = oc.second_ccw ? stage_rect(40, 20, 60, 40) : cw_stage(stage_rect(40, 20, 60, 40));
        put_stage("INPUT", second, header_of(second, oc.second_left));
        check_cycle k(10, 5);
        k.c.oriAutomatic = oc.mode;
        ASSERT_EQ(pocket_prepare(&k.c), 1);
        EXPECT_EQ(g_pocket_state.pocket_outer_orientation, 1);
        const layer_entry h = header_at("INPUT", 1);
        EXPECT_EQ(h.ccw, oc.want_ccw);
        // The stage leaves the side at 1 in each case, so afterwards direction alone tells outline
        // from island. In the last case side 0 becomes 1 and the elements are turned clockwise to
        // match.
        EXPECT_EQ(h.left_side, 1);
        EXPECT_EQ(contour_orientation(h.elems, h.count), oc.want_orientation);
        EXPECT_EQ(header_at("INPUT", 0).ccw, 1);
    }
}

TEST_F(PocketStages, CheckStageReversesAClockwiseFirstContourInModeOne) {
    put_stage("INPUT", cw_stage(stage_rect(0, 0, 100, 60)), header_of(cw_stage(stage_rect(0, 0, 100, 60))));
    check_cycle k(10, 5);
    k.c.oriAutomatic = 1;
    ASSERT_EQ(pocket_prepare(&k.c), 1);
    EXPECT_EQ(contour_orientation(header_at("INPUT", 0).elems, 4), 1);
    EXPECT_EQ(g_pocket_state.pocket_outer_orientation, 1);
    // Retract plane above the clearance plane is lowered to it; infeed stays.
    EXPECT_DOUBLE_EQ(k.c.retractPlane, 10);
    EXPECT_DOUBLE_EQ(k.c.infeedDepth, 2);
}

TEST_F(PocketStages, CheckStageScalesSmallToolsAndAdjustsTheStepForTheCuttingDiameter) {
    struct scale_case {
        const char* what;
        double diameter, step;
        int tool_type, consider;
        double want_scale, want_step, want_ratio;
    };
    // The expected step is the given step times scale times ratio. The ball mill's 0.01 gives 5 *
    // 0.01 = 0.05. The radius mill's 0.6 equals (10 - 2 * 2) / 10, the diameter less the corner
    // radius on both sides, and gives 5 * 0.6 = 3.
    const scale_case cases[] = {
        {"radius 0.5 scales by 25", 1.0, 0.5, 2, 0, 25, 0.5 * 25, 1.0},
        {"radius 0.003 scales by 500", 0.006, 0.003, 2, 0, 500, 0.003 * 500, 1.0},
        {"metric radius 5 keeps scale 1", 10, 5, 2, 0, 1, 5, 1.0},
        {"ball mill with considerToolType", 10, 5, 1, 1, 1, 0.05, 0.01},
        {"radius mill with considerToolType", 10, 5, 3, 1, 1, 3, 0.6},
    };
    for (const scale_case& sc : cases) {
        SCOPED_TRACE(sc.what);
        ASSERT_EQ(layer_fresh("INPUT"), 1);
        put_stage("INPUT", stage_rect(0, 0, 4, 2), header_of(stage_rect(0, 0, 4, 2)));
        // Set anew for each case because the stage scales the allowance in place: after the first
        // case 0.1 has become 2.5.
        g_pocket_state.pocket_contour_allowances[0] = 0.1;
        pocket_scale_reset();
        check_cycle k(sc.diameter, sc.step);
        k.c.oriAutomatic = 1;
        k.c.toolType = sc.tool_type;
        k.c.considerToolType = sc.consider;
        k.c.cornerRadius = 2;
        ASSERT_EQ(pocket_prepare(&k.c), 1);
        EXPECT_DOUBLE_EQ(g_pocket_state.pocket_scale, sc.want_scale);
        EXPECT_NEAR(k.c.step_over, sc.want_step, 1e-9);
        EXPECT_NEAR(g_pocket_state.pocket_cut_ratio, sc.want_ratio, 1e-12);
        // sx is the end of the bottom side, x 4 in the input, so this shows that the contours are
        // scaled along with the tool: 100 at scale 25.
        EXPECT_NEAR(header_at("INPUT", 0).elems[0].sx, 4 * sc.want_scale, 1e-9);
        EXPECT_NEAR(g_pocket_state.pocket_contour_allowances[0], 0.1 * sc.want_scale, 1e-9);
        pocket_scale_reset();
    }
}

TEST_F(PocketStages, CheckStageRefusals) {
    struct refusal {
        const char* what;
        int mode;
        std::vector<stage_contour> contours;
        int error;
    };
    stage_contour open = stage_rect(0, 0, 10, 10);
    // Without its closing side the contour ends at (0, 10) instead of returning to (0, 0).
    open.pop_back();
    const refusal cases[] = {
        {"unclosed contour", 0, {open}, 3011},
        {"gap of 150 epsilon", 0, {pocket_polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}, 0},
        {"island outside the outline in mode 1",
         1,
         {stage_rect(0, 0, 10, 10), cw_stage(stage_rect(20, 0, 30, 10))},
         3042},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(layer_fresh("INPUT"), 1);
        for (const stage_contour& c : r.contours) put_stage("INPUT", c, header_of(c));
        check_cycle k(2, 1);
        k.c.oriAutomatic = r.mode;
        g_pocket_state.pocket_last_error = 0;
        // An expected error of 0 stands for accepted input, where the stage returns 1; a refusal
        // returns 0 and leaves its reason in pocket_last_error.
        EXPECT_EQ(pocket_prepare(&k.c), r.error == 0 ? 1 : 0);
        EXPECT_EQ(g_pocket_state.pocket_last_error, r.error);
    }
}

TEST_F(PocketStages, CheckStageEndsEarlyForAFinishedReferenceDump) {
    // A G192 dump holds finished reference contours: the input is taken as it stands (even an
    // unclosed contour), the orientation mode becomes 0 and the outer orientation the cycle's.
    // A G191 dump goes through the whole stage and refuses the unclosed contour.
    dump_to("rest.nc");
    pocket_settings->eval_rif = 1;
    stage_contour open = stage_rect(0, 0, 10, 10);
    open.pop_back();
    struct dump_case {
        const char* text;
        int reference;
        int result;
        int mode;
    };
    // The third row has the same text as the first, but with reference_flag set the dump no longer
    // ends the stage early: the unclosed contour is refused and the mode stays 2.
    const dump_case cases[] = {
        {"G192 R3\n", 0, 1, 0},
        {"G191 R3\n", 0, 0, 2},
        {"G192 R3\n", 1, 0, 2},
    };
    for (const dump_case& d : cases) {
        SCOPED_TRACE(d.text);
        testkit::write_file("rest.nc", d.text);
        ASSERT_EQ(layer_fresh("INPUT"), 1);
        put_stage("INPUT", open, header_of(open));
        check_cycle k(2, 1);
        k.c.oriAutomatic = 2;
        // Opposite to the outer orientation of 1 set below, so that the change to -1 can only come
        // from the cycle's own value.
        k.c.orientation = -1;
        k.c.evaluateRif = 1;
        k.c.reference_flag = d.reference;
        g_pocket_state.pocket_outer_orientation = 1;
        EXPECT_EQ(pocket_prepare(&k.c), d.result);
        EXPECT_EQ(k.c.oriAutomatic, d.mode);
        if (d.result == 1) {
            EXPECT_EQ(g_pocket_state.pocket_outer_orientation, -1);
            EXPECT_EQ(layer_count("INPUT"), 1);
        }
    }
}

TEST_F(PocketStages, StartGroupIsTheGroupOfTheNearestContour) {
    EXPECT_EQ(pocket_start_group("INPUT", pt2{0, 0}), 0);
    put_stage("INPUT", stage_rect(0, 0, 10, 10), header_of(stage_rect(0, 0, 10, 10), 1, 1));
    put_stage("INPUT", stage_rect(20, 0, 30, 10), header_of(stage_rect(20, 0, 30, 10), 1, 2));
    put_stage("INPUT", stage_rect(40, 0, 50, 10), header_of(stage_rect(40, 0, 50, 10), 1, 0));
    // The point lies inside the second square, 4 from its left side and 14 from the first square,
    // so distance is measured to the contour itself.
    EXPECT_EQ(pocket_start_group("INPUT", pt2{24, 5}), 2);
    EXPECT_EQ(pocket_start_group("INPUT", pt2{-5, 5}), 1);
    // Entries of group 0 do not take part.
    EXPECT_EQ(pocket_start_group("INPUT", pt2{45, 5}), 2);
}

// --- run-stage bookkeeping -----------------------------------------------------------------

TEST_F(PocketStages, StockContoursComeFirstReversed) {
    ASSERT_EQ(layer_fresh("MAIN"), 1);
    layer_entry plain = header_of(stage_rect(0, 0, 1, 1));
    // A copy of the plain header in which the stock flag is the one difference, so any difference
    // in treatment comes from that flag.
    layer_entry stock = plain;
    stock.stock = 1;
    put_stage("MAIN", stage_rect(0, 0, 10, 10), plain);
    put_stage("MAIN", stage_rect(20, 0, 30, 10), stock);
    put_stage("MAIN", stage_rect(40, 0, 50, 10), stock);
    g_pocket_state.pocket_islands_moved = 0;
    EXPECT_EQ(pocket_stock_contours_first("MAIN"), 1);
    EXPECT_EQ(g_pocket_state.pocket_islands_moved, 1);
    EXPECT_DOUBLE_EQ(header_at("MAIN", 0).elems[0].cx, 20);
    EXPECT_EQ(contour_orientation(header_at("MAIN", 0).elems, 4), -1);
    // The middle entry alone still runs counter-clockwise. Both stock squares are reversed, but
    // they do not form one block at the front: one lies before this entry and one after it.
    EXPECT_EQ(contour_orientation(header_at("MAIN", 1).elems, 4), 1);
    EXPECT_EQ(contour_orientation(header_at("MAIN", 2).elems, 4), -1);
    ASSERT_EQ(layer_fresh("MAIN"), 1);
    put_stage("MAIN", stage_rect(0, 0, 10, 10), plain);
    EXPECT_EQ(pocket_stock_contours_first("MAIN"), 0);
}

TEST_F(PocketStages, CollectedPocketsAreSortedByTheirStartPoints) {
    ASSERT_EQ(layer_fresh("POCKET"), 1);
    ASSERT_EQ(layer_fresh("MAIN"), 1);
    g_pocket_state.pocket_level_counter = 0;
    // Level 1: pockets starting at (0,0) and (20,0); level 2: (50,0); level 3: (0,0) again.
    const double starts[3][2] = {{0, 20}, {50, -1}, {0, -1}};
    // MAIN is refilled for each level as a run would do it, while POCKET keeps collecting: 2 + 1 +
    // 1 gives the 4 entries checked below.
    for (const auto& level : starts) {
        ASSERT_EQ(layer_fresh("MAIN"), 1);
        for (double x : level) {
            // A negative start means that the level has no second pocket. The header of a unit
            // square will do, since the direction is the same and put_stage sets the count.
            if (x >= 0) put_stage("MAIN", stage_rect(x, 0, x + 5, 5), header_of(stage_rect(0, 0, 1, 1)));
        }
        g_pocket_state.pocket_level_top = 0;
        g_pocket_state.pocket_level_height = 2;
        ASSERT_EQ(pocket_collect_level("MAIN"), 1);
    }
    ASSERT_EQ(layer_count("POCKET"), 4);
    EXPECT_EQ(pocket_next_level_number(-1, "POCKET"), 0);
    EXPECT_EQ(pocket_next_level_number(0, "POCKET"), 2);
    EXPECT_EQ(pocket_next_level_number(3, "POCKET"), -1);
    // The level's top less its height: 0 - 2.
    EXPECT_DOUBLE_EQ(header_at("POCKET", 0).z_bottom, -2);
    ASSERT_EQ(pocket_sort_pockets("POCKET"), 1);
    std::vector<int> marks;
    for (int i = 0; i < 4; ++i) marks.push_back(header_at("POCKET", i).pocket_mark);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 3, 2}));
}

TEST_F(PocketStages, RestAreaIsCollectedForThePocketByPocketRun) {
    ASSERT_EQ(layer_fresh("POCKET"), 1);
    put_stage("INPUT", stage_rect(0, 0, 5, 5), header_of(stage_rect(0, 0, 5, 5)));
    g_pocket_state.pocket_level_counter = 0;
    g_pocket_state.pocket_level_top = -1;
    g_pocket_state.pocket_level_height = 2;
    const int kept = g_pocket_state.pocket_step_by_pocket;
    g_pocket_state.pocket_step_by_pocket = 1;
    EXPECT_EQ(g_rest_run_hooks.pocket_area(1), 1);
    EXPECT_EQ(g_rest_run_hooks.pocket_area(1), 1);
    // Put back before the next ASSERT, which could end the test and leave the switch on.
    g_pocket_state.pocket_step_by_pocket = kept;
    ASSERT_EQ(layer_count("POCKET"), 2);
    EXPECT_EQ(header_at("POCKET", 0).pocket_mark, 1);
    EXPECT_EQ(header_at("POCKET", 1).pocket_mark, 2);
    // With the top at -1 and a height of 2 the bottom is -1 - 2 = -3. Both calls add an entry of
    // their own, numbered 1 and 2.
    EXPECT_DOUBLE_EQ(header_at("POCKET", 1).z_bottom, -3);
}

TEST_F(PocketStages, CutLayersWantedTable) {
    struct want_case {
        int complete, consider;
        double d, w, fillet;
        int stock, wanted;
    };
    // Pairs of rows lie on either side of a limit at d 10: w 5 against 5.1 with complete, 3
    // against 3.1 with consider; reaching the limit is not enough. A fillet asks for the layers
    // even at w 4, but not in the row with stock. With both switches off, w 9 and a fillet change
    // nothing.
    const want_case cases[] = {
        {1, 0, 10, 5, 0, 0, 0},   {1, 0, 10, 5.1, 0, 0, 1}, {1, 0, 10, 4, 0.5, 0, 1},
        {0, 1, 10, 3, 0, 0, 0},   {0, 1, 10, 3.1, 0, 0, 1}, {1, 0, 10, 5.1, 0, 1, 1},
        {0, 1, 10, 1.9, 0, 1, 0}, {1, 0, 10, 1, 0.5, 1, 0}, {0, 0, 10, 9, 1, 0, 0},
    };
    for (const want_case& c : cases) {
        EXPECT_EQ(cut_layers_wanted(c.complete, c.consider, c.d, c.w, c.fillet, c.stock), c.wanted)
            << c.complete << c.consider << " w " << c.w << " fillet " << c.fillet << " stock " << c.stock;
    }
    // With the cut layers off every cut operation does nothing.
    cut_layers_free();
    const stage_contour r = stage_rect(0, 0, 10, 10);
    const layer_entry h = header_of(r);
    EXPECT_EQ(cut_offset_entry(r.data(), &h, "CUT_SPAN", 5, 1), 0);
    EXPECT_EQ(cut_offset_layer("INPUT", "CUT_GKT", 5), 0);
    EXPECT_EQ(cut_layers_process(), 0);
}

TEST_F(PocketStages, SingleCircleCentreAndLongestLineStart) {
    ASSERT_EQ(layer_fresh("MAIN"), 1);
    // Two half circles of radius 2 about (3, 4), from (5, 4) to (1, 4) and back, as one arc with
    // equal start and end would not show its extent.
    const stage_contour circle = {elem_make_arc(3, 4, 5, 4, 1, 4, 2, 1), elem_make_arc(3, 4, 1, 4, 5, 4, 2, 1)};
    put_stage("MAIN", circle, header_of(circle));
    pt2 c{};
    EXPECT_EQ(layer_single_circle_centre("MAIN", &c), 1);
    EXPECT_DOUBLE_EQ(c.x, 3);
    EXPECT_DOUBLE_EQ(c.y, 4);
    // With a second contour in the layer there is no longer a single circle, although entry 0 is
    // unchanged.
    put_stage("MAIN", stage_rect(0, 0, 1, 1), header_of(stage_rect(0, 0, 1, 1)));
    EXPECT_EQ(layer_single_circle_centre("MAIN", &c), 0);

    ASSERT_EQ(pocket_tree_init(1), 1);
    g_pocket_state.pocket_tool_radius = 2;
    const stage_contour r = stage_rect(0, 0, 10, 4);
    const int node = pocket_tree_add_contour(r.data(), &static_cast<const layer_entry&>(header_of(r)), 0);
    ASSERT_GE(node, 0);
    EXPECT_EQ(tree_node_start_at_longest_line(node), 1);
    stage_contour back(8);
    // Splitting the bottom side at its middle, (5, 0), makes five elements out of four.
    ASSERT_EQ(pocket_tree_read_contour(node, back.data()), 5);
    EXPECT_DOUBLE_EQ(back[0].cx, 5);  // starts at the middle of the first longest line
    EXPECT_DOUBLE_EQ(back[4].sx, 5);  // and ends there
    EXPECT_TRUE(contour_is_closed(back.data(), 5));
    // The longest line here is 10; a tool of radius 20 finds none long enough, and the start stays
    // where it is.
    g_pocket_state.pocket_tool_radius = 20;
    EXPECT_EQ(tree_node_start_at_longest_line(node), 0);
    (void)pocket_tree_free();
}

TEST_F(PocketStages, CrossLinkTiesIsolatedRingsToTheNeighbourWithinTheStep) {
    // Node 0: a ring with an inner ring (node 1). Node 2: an isolated ring 3 from node 0. Node
    // 3: an isolated ring far from every ring. The INPUT wall lies 5 outside node 0.
    const stage_contour rings[] = {stage_rect(5, 5, 95, 55), stage_rect(10, 10, 90, 50), stage_rect(8, 8, 20, 20),
                                   stage_rect(40, 25, 50, 35)};
    put_stage("INPUT", stage_rect(0, 0, 100, 60), header_of(stage_rect(0, 0, 100, 60)));
    struct link_case {
        const char* name;
        double clearance, distance;
        bool linked;
    };
    // Ring 2 lies 8 - 5 = 3 inside ring 0, so a step of 5 reaches it and 2.9 does not. The middle
    // of the gap is at 6.5 from the wall at 0, so a circle of radius 1 stays clear and one of 8
    // cuts the wall.
    for (const link_case& c : {link_case{"within the step", 1.0, 5.0, true},
                               link_case{"farther than the step", 1.0, 2.9, false},
                               // The circle about the middle of the nearest points reaches the wall.
                               link_case{"link circle cuts the wall", 8.0, 5.0, false}}) {
        // Linking changes the nodes, so each case builds its tree again.
        ASSERT_EQ(pocket_tree_init(1), 1);
        for (int level = 0; level < 4; ++level) {
            const stage_contour& r = rings[level];
            const layer_entry h = header_of(r);
            ASSERT_EQ(pocket_tree_add_contour(r.data(), &h, level == 1 ? 1 : 0), level);
        }
        ASSERT_EQ(pocket_tree_link(1, 0), 1);  // ring 1 was offset from ring 0
        EXPECT_EQ(tree_cross_link(c.clearance, c.distance), 1);
        EXPECT_EQ(pocket_tree_is_child(2, 0), c.linked ? 1 : 0) << c.name;
        EXPECT_EQ(pocket_tree_is_parent(0, 2), c.linked ? 1 : 0) << c.name;
        // Ring 3 is 15 from its nearest neighbour, ring 1 (y 10 to y 25), which is beyond the
        // largest step used here.
        EXPECT_EQ(pocket_tree_node_at(3)->child_count + pocket_tree_node_at(3)->parent_count, 0) << c.name;
        EXPECT_EQ(pocket_tree_node_at(1)->child_count, 1) << c.name;  // linked rings stay as they are
        (void)pocket_tree_free();
    }
}

}  // namespace
}  // namespace tarnwick
