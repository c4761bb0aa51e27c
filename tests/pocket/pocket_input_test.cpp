// The pocket's contour reader on hand-written exchange files: elements and their defaults,
// arc directions, the attributes of a contour and where they come from, the start point, the
// tags of clip and bnd values, dropped and reversed contours, and the error records of a
// missing name or file and of the work array and allowance table bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/pof_writer.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_input.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Counter-clockwise from the origin, with sides of 10. The first line must stay exactly "oContour(
// ) {", because the reversal test cuts it off by its length.
constexpr const char* square_input =
    "oContour( ) {\n oL( x[0/10] y[0/0] )\n oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/10] )\n"
    " oL( x[0/0] y[10/0] )\n}\n";

// The pocket class set to its starting values for the fields the reader reads, with
// channel 0 on the POF line output.
class PocketInput : public ::testing::Test {
protected:
    testkit::scratch_dir dir;
    pocket_class& c = pocket_cycle_class;
    // Taken when the fixture is constructed, before SetUp makes the pocket class the current
    // cycle.
    cycle_class* saved_current = g_pocket_state.pocket_current_cycle;

    // The class and the pocket state are global and keep what earlier tests left in them, so the
    // fields are set here one by one. Tests then change just the few they are about.
    void SetUp() override {
        c.planeAllowance = 0;
        c.depth = 1.0;
        c.depthOffset = 0;
        c.surface = 0;
        c.surfaceOffset = 0;
        c.inch = 0;
        c.stock = 0;
        c.strategy = 0;
        c.evaluateRif = 0;
        c.startExplicit = 0;
        c.startX = c.startY = 0;
        c.stockMovement = 0;
        c.toolType = 2;
        c.toolDiameter = 10;
        set_source("in.kvx");
        g_pocket_state.pocket_input_tag = 0;
        g_pocket_state.pocket_current_cycle = &c;
        ASSERT_EQ(cycle_channel_register(&c, 0, pof_line_handler(0), nullptr, 1), 1);
    }
    void TearDown() override {
        cycle_channels_free(&c);
        param_list_free(c.params);
        // The pointer is cleared after the free because the next param call hands it to param_set
        // as the list to extend.
        c.params = nullptr;
        g_pocket_state.pocket_current_cycle = saved_current;
        g_pocket_state.pocket_input_tag = 0;
        g_pocket_state.pocket_error_flag = 0;
        (void)layer_free("INPUT");
    }
    void set_source(const char* name) {
        // The old name is freed before the new one is stored, so the class has to own its string:
        // a literal is duplicated first. Null leaves the class without a name, which one of the
        // failure cases needs.
        sys_free(c.geometry_source);
        c.geometry_source = name != nullptr ? str_dup(name) : nullptr;
    }
    void param(const char* name, const char* value) {
        c.params = param_set(c.params, name, value, param_from_call_file);
    }
    // Reads the body as the geometry source; the records sent go to out.
    int read(const std::string& body) {
        // The body goes to in.kvx whatever source is set, so a test that calls set_source with
        // another name does not read what it passes here.
        testkit::write_file("in.kvx", testkit::kvx_file(body));
        (void)layer_free("INPUT");  // opening a layer again drops its entries without freeing them
        int result = -1;
        out = testkit::capture_stdout([&] { result = pocket_read_geometry(&c, pocket_read_input); });
        return result;
    }
    // The header is fetched first because its count sizes the buffer that layer_get fills. A
    // position without an entry gives an empty vector, so tests check the size before they index.
    std::vector<pocket_element> elems(int pos) {
        layer_entry h{};
        if (layer_get_header("INPUT", &h, pos) < 0) return {};
        std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
        (void)layer_get("INPUT", e.data(), &h, pos);
        return e;
    }
    // A missing entry is reported as a failure but does not stop the test; the caller then
    // compares a zeroed header.
    layer_entry header(int pos) {
        layer_entry h{};
        EXPECT_GE(layer_get_header("INPUT", &h, pos), 0);
        return h;
    }
    std::string out;
};

// The top is surface plus its offset, 5 + 0.5 = 5.5. The bottom is the top less the depth, raised
// by the depth offset: 5.5 - 3 + 1 = 3.5. The allowance appears twice, in the entry and in the
// first place of the allowance table.
TEST_F(PocketInput, SquareBecomesOneEntryWithTheCycleLevels) {
    c.surface = 5;
    c.depth = 3;
    c.depthOffset = 1;
    c.surfaceOffset = 0.5;
    c.planeAllowance = 0.25;
    ASSERT_EQ(read(square_input), 1) << out;
    ASSERT_EQ(layer_count("INPUT"), 1);
    const layer_entry h = header(0);
    EXPECT_EQ(h.count, 4);
    EXPECT_EQ(h.group, 1);
    EXPECT_EQ(h.ccw, 1);
    EXPECT_EQ(h.link, 1);
    EXPECT_EQ(h.left_side, 0);
    EXPECT_DOUBLE_EQ(h.z_top, 5.5);
    EXPECT_DOUBLE_EQ(h.z_bottom, 3.5);
    EXPECT_DOUBLE_EQ(h.allowance, 0.25);
    EXPECT_DOUBLE_EQ(g_pocket_state.pocket_contour_allowances[0], 0.25);
    EXPECT_EQ(g_pocket_state.pocket_allowance_counter, 1);
}

// With the reference at the ball centre, half the diameter, 5, is added to the levels. The first
// contour has its own surface and depth: 4 + 5 = 9 and 9 - 1.5 = 7.5. The second falls back to the
// cycle's 0 and 1, which gives 5 and 4. Its allowance is 0, so neither the 2 before the first
// brace nor the 0.5 inside the first contour carries over.
TEST_F(PocketInput, ContourValuesSetTheEntryAndValuesBeforeTheBraceDoNot) {
    param("toolReference", "center");
    c.toolType = 1;  // ball mill: the reference lies half the diameter up
    ASSERT_EQ(read("vplaneAllowance(2)\nvsideOfCompensation(leftOfContour)\n"
                   "oContour( ) {\n vsurface(4)\n vdepth(1.5)\n vstock(true)\n vpocket(true)\n"
                   " vplaneAllowance(0.5)\n oL( x[0/10] y[0/0] )\n oL( x[10/10] y[0/10] )\n"
                   " oL( x[10/0] y[10/0] )\n}\n"
                   "vsideOfCompensation(leftOfContour)\noContour( ) {\n oL( x[0/10] y[20/20] )\n"
                   " oL( x[10/10] y[20/30] )\n oL( x[10/0] y[30/20] )\n}\n"),
              1);
    ASSERT_EQ(layer_count("INPUT"), 2);
    const layer_entry a = header(0);
    EXPECT_DOUBLE_EQ(a.z_top, 9.0);
    EXPECT_DOUBLE_EQ(a.z_bottom, 7.5);
    EXPECT_EQ(a.stock, 1);
    EXPECT_EQ(a.pocket_mark, 1);
    EXPECT_DOUBLE_EQ(a.allowance, 0.5);
    const layer_entry b = header(1);
    EXPECT_EQ(b.left_side, 0);  // the brace reset the side
    EXPECT_EQ(b.stock, 0);
    EXPECT_EQ(b.pocket_mark, 1);  // the pocket mark is kept
    EXPECT_DOUBLE_EQ(b.allowance, 0.0);
    EXPECT_DOUBLE_EQ(b.z_top, 5.0);
    EXPECT_DOUBLE_EQ(b.z_bottom, 4.0);
}

TEST_F(PocketInput, ElementsTakeMissingPartsFromThePreviousEnd) {
    param("currentX", "2");
    param("currentY", "3");
    // The first line has no start and takes (2,3) from the current position. The second gives y
    // alone, so x stays at 10. The arcs start where the element before them ended, (10,10) and
    // (2,10).
    ASSERT_EQ(read("oContour( ) {\n oL( x[/10] y[/3] )\n oL( y[/10] )\n"
                   " oA( x[/2/6] y[/10/6.5] o[-] )\n oA( x[/2/2] y[/3/6.5] )\n}\n"),
              1)
        << out;
    const std::vector<pocket_element> e = elems(0);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(elem_start(e[0]).x, 2);
    EXPECT_EQ(elem_start(e[0]).y, 3);
    EXPECT_EQ(elem_start(e[1]).x, 10);
    EXPECT_EQ(elem_end(e[1]).x, 10);
    EXPECT_EQ(elem_end(e[1]).y, 10);
    ASSERT_TRUE(elem_is_arc(e[2]));
    EXPECT_EQ(e[2].dir, -1);
    // The radius is not in the input; it is the distance from the arc's centre (6,6.5) to its end
    // (2,10).
    EXPECT_DOUBLE_EQ(e[2].r, std::hypot(4.0, 3.5));
    ASSERT_TRUE(elem_is_arc(e[3]));
    // An arc without the o part runs counter-clockwise.
    EXPECT_EQ(e[3].dir, 1);
}

TEST_F(PocketInput, CollinearLinesMergeAndOutAndBackIsDropped) {
    ASSERT_EQ(read("oContour( ) {\n oL( x[0/5] y[0/0] )\n oL( x[5/10] y[0/0] )\n"
                   " oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/0] )\n}\n"
                   "oContour( ) {\n oL( x[0/5] y[0/5] )\n oL( x[5/0] y[5/0] )\n}\n"),
              1);
    ASSERT_EQ(layer_count("INPUT"), 1);
    const std::vector<pocket_element> e = elems(0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(elem_end(e[0]).x, 10);
}

struct reverse_case {
    const char* value;
    bool reversed;
};

TEST_F(PocketInput, OnlyFalseKeepsTheDirection) {
    for (const reverse_case rc : {reverse_case{"no", true}, reverse_case{"true", true},
                                  reverse_case{"false", false}}) {
        // The opening line of the square is cut off and written again in front of vreverse, so
        // that the value stands inside the braces, where it applies to the contour.
        ASSERT_EQ(read(std::string("oContour( ) {\n vreverse(") + rc.value + ")\n" +
                       std::string(square_input).substr(std::string("oContour( ) {\n").size())),
                  1);
        const std::vector<pocket_element> e = elems(0);
        ASSERT_FALSE(e.empty());
        // One element is enough to tell the direction: the original first side lies on y = 0,
        // while the reversed one leaves that line.
        const pt2 first = elem_start(e[0]);
        const pt2 second = elem_end(e[0]);
        // The square runs (0,0) -> (10,0) first; reversed it runs (0,0) -> (0,10).
        EXPECT_EQ(second.y != 0.0 || first.y != 0.0, rc.reversed) << rc.value;
    }
}

// The two reads share the class on purpose: startExplicit stays 1 from the first, so the point
// (7,8) of the second read does not replace (3,4).
TEST_F(PocketInput, StartPointObject) {
    // Alone in a contour: the start point, no entry.
    ASSERT_EQ(read("oContour( ) {\n oP( x[3] y[4] )\n}\n"), 1);
    EXPECT_EQ(layer_count("INPUT"), 0);
    EXPECT_EQ(c.startExplicit, 1);
    EXPECT_EQ(c.startX, 3);
    EXPECT_EQ(c.startY, 4);
    // With elements the contour is still stored, and an explicit start stays.
    ASSERT_EQ(read("oContour( ) {\n oP( x[7] y[8] )\n oL( x[0/10] y[0/0] )\n"
                   " oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/0] )\n}\n" +
                   std::string(square_input)),
              1);
    EXPECT_EQ(layer_count("INPUT"), 2);
    EXPECT_EQ(c.startX, 3);
}

// clip true tags the elements after it with -1 until clip false returns them to 0. bnd true gives
// -2 to the next element alone, after which the clip tag is back.
TEST_F(PocketInput, ClipAndBndTags) {
    c.strategy = 2;
    ASSERT_EQ(read("oContour( ) {\n vclip(true)\n oL( x[0/10] y[0/0] )\n vbnd(true)\n"
                   " oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/0] )\n vclip(false)\n"
                   " oL( x[0/0] y[0/-5] )\n}\n"),
              1);
    const std::vector<pocket_element> e = elems(0);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].tag, -1);
    EXPECT_EQ(e[1].tag, -2);
    EXPECT_EQ(e[2].tag, -1);
    EXPECT_EQ(e[3].tag, 0);
    EXPECT_EQ(c.stockMovement, 1);  // open edges without stock pass at rapid
    // Without a clip strategy the value sets nothing.
    c.strategy = 0;
    c.stockMovement = 0;
    ASSERT_EQ(read("oContour( ) {\n vclip(true)\n oL( x[0/10] y[0/0] )\n"
                   " oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/0] )\n}\n"),
              1);
    EXPECT_EQ(elems(0)[0].tag, 0);
    EXPECT_EQ(c.stockMovement, 0);
}

// The first read stores precision as a parameter and sends a record. The second finds the
// parameter present, so the value 5 changes nothing and no record is sent.
TEST_F(PocketInput, PrecisionValueSetsTheParameterOnce) {
    ASSERT_EQ(read(std::string("vprecision(3)\n") + square_input), 1);
    EXPECT_NE(out.find("0: precision(3)\n"), std::string::npos) << out;
    char* v = param_get(c.params, "precision");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "3");
    // The string from param_get belongs to the caller and has to be freed here.
    sys_free(v);
    ASSERT_EQ(read(std::string("vprecision(5)\n") + square_input), 1);
    EXPECT_EQ(out.find("precision"), std::string::npos) << out;
    // The precision applies to number output in general, so the default is restored for later
    // tests.
    num_precision_set(num_precision_default);
}

struct failure_case {
    const char* name;
    const char* source;  // null: no file name
    bool write;
    const char* record;
};

// A file that exists but lacks the exchange header gives the same record as a file that is not
// there. A missing name has a record of its own, number 5, without a name in it. In all three
// cases the read returns 0.
TEST_F(PocketInput, MissingNameOrFileIsAnErrorRecord) {
    for (const failure_case fc : {failure_case{"NoName", nullptr, false, "0: error(5)\n"},
                                  failure_case{"NoFile", "gone.kvx", false, "0: error(6,(gone.kvx))\n"},
                                  failure_case{"NotKvx", "plain.txt", true, "0: error(6,(plain.txt))\n"}}) {
        set_source(fc.source);
        if (fc.write) testkit::write_file(fc.source, "no header\n");
        int result = -1;
        out = testkit::capture_stdout([&] { result = pocket_read_geometry(&c, pocket_read_input); });
        EXPECT_EQ(result, 0) << fc.name;
        EXPECT_EQ(out, fc.record) << fc.name;
    }
}

TEST_F(PocketInput, ContourLongerThanTheWorkArrayFailsTheRead) {
    std::string body = "oContour( ) {\n";
    // The bound is inclusive, so the contour has one element more than pocket_work_max. The lines
    // continue along the x axis from the current position 0, each giving just its end: 1, 2, 3 and
    // so on.
    for (int i = 0; i <= pocket_work_max; ++i) body += " oL( x[/" + std::to_string(i + 1) + "] y[0/0] )\n";
    body += "}\n";
    param("currentX", "0");
    EXPECT_EQ(read(body), 0);
    EXPECT_EQ(out, "0: error(1500)\n");
    // The contour that is too long is not stored in part.
    EXPECT_EQ(layer_count("INPUT"), 0);
}

// The first read uses all places of the allowance table but one. Of the two clamp contours the
// first takes the last place, and the second finds none and ends the read with record 103. The
// clamp already stored stays in its layer.
TEST_F(PocketInput, AllowanceTableBoundFailsTheRead) {
    // INPUT fills the table to one short of its end; the clamps read then shares the counter.
    std::string body;
    for (int i = 0; i < pocket_allowances_max - 1; ++i) body += square_input;
    ASSERT_EQ(read(body), 1);
    EXPECT_EQ(g_pocket_state.pocket_allowance_counter, pocket_allowances_max - 1);
    testkit::write_file("clamps.kvx", testkit::kvx_file(std::string(square_input) + square_input));
    sys_free(c.clamps);
    c.clamps = str_dup("clamps.kvx");
    // The clamps layer is opened by the test before the read, so the count below covers this read
    // alone.
    ASSERT_EQ(layer_open("CLAMPS"), 1);
    int result = -1;
    out = testkit::capture_stdout([&] { result = pocket_read_geometry(&c, pocket_read_clamps); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "0: error(103)\n");
    EXPECT_EQ(g_pocket_state.pocket_allowance_counter, pocket_allowances_max);
    EXPECT_EQ(layer_count("CLAMPS"), 1);
    layer_entry h{};
    ASSERT_GE(layer_get_header("CLAMPS", &h, 0), 0);
    // Clamps are stored with group 0, whereas a contour of the INPUT layer gets 1.
    EXPECT_EQ(h.group, 0);
    (void)layer_free("CLAMPS");
    // TearDown does not touch the clamps name, so the global class is put back to having none
    // here.
    sys_free(c.clamps);
    c.clamps = nullptr;
}

}  // namespace
}  // namespace tarnwick
