// Tool definitions at job begin, from keyword lists and parameter lists: type codes, values by
// type, contour lines from the tool exchange file, holder and head blocks, reference and
// coolant arguments; and the tool reference offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/nc_output.h"
#include "cycle/output/tool_defs.h"
#include "testkit/cycle_fixture.h"
#include "testkit/tool_cycle.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// Drives the tool definition output with small input lists and compares the text lines it records.
// A tool_cycle is built from name and value pairs, its first argument choosing keyword input
// (true) or parameter input (false), and run() returns the recorded lines. Some checks compare the
// whole sequence, some a contiguous stretch, and others only the presence or count of a line. The
// later tests call the contour storage, the reference reader and the list lookup directly, and
// look at return codes, g_out or memory instead of a run's result.
struct type_case {
    const char* frtyp;
    const char* name;
};

class ToolDefsFrtyp : public testing::TestWithParam<type_case> {};

TEST_P(ToolDefsFrtyp, TypeNameInTheToolLine) {
    // The tool number goes along so that the header has a fixed left part: number 7 with code 18
    // must give the complete line "L oTool[7]( type[ballMill] ) {", without a cmnt part because no
    // comment is given.
    tool_cycle t(true, {{"*WKZNUMMER", "7"}, {"*FRTYP", GetParam().frtyp}});
    EXPECT_TRUE(has(t.run(), "L oTool[7]( type[" + std::string(GetParam().name) + "] ) {"))
        << GetParam().frtyp;
}

// Several codes share one type name: 1, 6, 11 and 18 all give ballMill, while 2, 4, 7, 10 and 105
// give endMill. The names are compared letter by letter with the output, so a changed spelling has
// to be changed here as well.
INSTANTIATE_TEST_SUITE_P(
    Codes, ToolDefsFrtyp,
    testing::Values(type_case{"1", "ballMill"}, type_case{"18", "ballMill"},
                    type_case{"11", "ballMill"}, type_case{"2", "endMill"},
                    type_case{"4", "endMill"}, type_case{"7", "endMill"},
                    type_case{"3", "radiusMill"}, type_case{"5", "drilTool"},
                    type_case{"6", "ballMill"}, type_case{"12", "lollipop"},
                    type_case{"13", "woodruff"}, type_case{"14", "barrelcutter"},
                    type_case{"15", "lenscutter"}, type_case{"16", "chamferedcutter"},
                    type_case{"17", "Tslotcutter"}, type_case{"101", "insertTtool"},
                    type_case{"102", "threadTtool"}, type_case{"103", "recessingTtool"},
                    type_case{"104", "axialRecessingTtool"}, type_case{"105", "endMill"},
                    type_case{"10", "endMill"}));

TEST(ToolDefs, KeywordBallMillSequence) {
    tool_cycle t(true, {{"*WKZNUMMER", "3"},
                        {"*FRTYP", "1"},
                        {"*FRRADIUS", "4"},
                        {"*FRRADIUS", "5"},  // the last one wins
                        {"*WKZKOMMENTAR", "ball"},
                        {"*KUEHLMITTEL", "3"},
                        {"*DREHRICHT", "1"}});
    const auto& out = t.run();
    // The whole list is compared, so an extra line or a changed order fails: frame, comment, tool
    // block, reference, tool number, then coolant. The winning radius 5 gives the diameter 2 * 5 =
    // 10, and for a ball it is also the corner radius and the reference length. Coolant code 3
    // becomes the pair 0,1, and rotation code 1 becomes clockwise.
    const std::vector<std::string> expected = {
        "P toolCs_x=1.00000000,0.00000000,0.00000000",
        "P toolCs_y=0.00000000,1.00000000,0.00000000",
        "P toolCs_z=0.00000000,0.00000000,1.00000000",
        "P toolCs_o=0.00000000,0.00000000,0.00000000",
        "C ball",
        "L oTool[3]( type[ballMill] cmnt[ball] ) {",
        "V toolDiameter=10.000000",
        "V cornerRadius=5.000000",
        "V spindleRotation=clockwise",
        "L }",
        "A toolReference=center",  // no *TOOL_TIP: the block's 2, the ball's centre
        "A toolReferenceLength=5.000000",
        "A T=3",
        "A tr=TC",
        "A tr=toolReference",
        "A M8=0,1",
        "A M8add=0",
        "A tr=M8"};
    EXPECT_EQ(out, expected);
}

TEST(ToolDefs, TaperHeightPrefersTheLastTipLengthElseTheFirstTaperHeight) {
    tool_cycle a(true, {{"*WKZNUMMER", "1"}, {"*TAPER_HEIGHT", "4"}, {"*TAPER_HEIGHT", "9"}});
    EXPECT_TRUE(has(a.run(), "V taperHeight=4"));
    // A tip length beats a taper height wherever both are given. The two keywords treat duplicates
    // in opposite ways: of the heights 4 and 9 above the first counts, of the tip lengths 2 and 3
    // here the last.
    tool_cycle b(true, {{"*WKZNUMMER", "1"}, {"*TAPER_HEIGHT", "4"}, {"*TIP_LENGTH", "2"},
                        {"*TIP_LENGTH", "3"}});
    EXPECT_TRUE(has(b.run(), "V taperHeight=3"));
}

// Three contours whose names differ in letter case, one for each contour array. A number before
// the slash is the element's start and the one after it the end, so the holder's x[0/1] y[0/2]
// runs from (0,0) to (1,2) although the contour has no oM of its own. The tool's oL has no start
// and continues from the oM before it.
const char* tool_file =
    "oContour[Tool]( )\n{\noM( x[/0] y[/0] )\noL( x[/5] y[/0] )\n"
    "oA( o[-] x[/10/5] y[/5/5] )\n}\n"
    "oContour[holder]( )\n{\noL( x[0/1] y[0/2] )\n}\n"
    "oContour[Head]( )\n{\noM( x[/1] y[/1] )\n}\n";

TEST(ToolDefs, ContoursAndHolderBlock) {
    tool_cycle t(true, {{"*WKZNUMMER", "1"}, {"*FRTYP", "2"}, {"*TOOL_CONTOUR", "tool.kvx"},
                        {"*HOLDERTYP", "HSK 63"}});
    // The contour is read during run() through the relative name given in *TOOL_CONTOUR, so the
    // file has to be in place before that call.
    testkit::write_file("tool.kvx", testkit::kvx_file(tool_file));
    const auto& out = t.run();
    // The definitions stay attached to the cycle after the run, which lets the test look at the
    // arrays behind the output. The null check has to be an ASSERT, because the next lines
    // dereference the pointer.
    const tool_defs* d = t.c.tool_definitions;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->tool.count, 3);
    EXPECT_EQ(d->tool.capacity, tool_contour_grow);
    EXPECT_EQ(d->holder.count, 2);  // the line brought its start point
    EXPECT_EQ(d->head.count, 1);
    // Tool contour of three elements, holder of two (block on by its contour), head of one
    // (no size, so no head block).
    const std::vector<std::string> contour = {
        "L  oContour( )  {", "L   oM( x[/0] y[/0] )", "L   oL( x[/5] y[/0] )",
        "L   oA( o[-] x[/10/5] y[/5/5] )  }"};
    // std::search wants the lines next to each other, so this also proves that nothing is sent
    // between them. The closing brace of the contour shares the line of the last element.
    auto it = std::search(out.begin(), out.end(), contour.begin(), contour.end());
    EXPECT_NE(it, out.end());
    const std::vector<std::string> holder = {"L oToolHolder( type[HSK 63] ) {",
                                             "L   oContour( )  {", "L    oM( x[/0] y[/0] )",
                                             "L    oL( x[/1] y[/2] )  }", "L   }", "L }"};
    EXPECT_NE(std::search(out.begin(), out.end(), holder.begin(), holder.end()), out.end());
    EXPECT_FALSE(has(out, "L oToolHead( ) {"));
}

TEST(ToolDefs, HolderSizeZeroKeepsTheBlockOff) {
    tool_cycle off(true, {{"*WKZNUMMER", "1"}, {"*LENGTH1", "0"}});
    EXPECT_EQ(count_prefix(off.run(), "L oToolHolder"), 0);
    // Holder and head are switched on separately, each by a size of its own: 40 for the holder's
    // length, 8 for the head's diameter. No contour file is needed for either. In the output the
    // head's value loses its prefix and becomes diameter2, since the enclosing block already says
    // which part it belongs to.
    tool_cycle on(true, {{"*WKZNUMMER", "1"}, {"*LENGTH1", "40"}, {"*HEAD_DIAMETER2", "8"}});
    const auto& out = on.run();
    EXPECT_TRUE(has(out, "L oToolHolder( ) {"));
    EXPECT_TRUE(has(out, "V length1=40"));
    EXPECT_TRUE(has(out, "L oToolHead( ) {"));
    EXPECT_TRUE(has(out, "V diameter2=8"));
}

TEST(ToolDefs, KeywordReferenceValuesAndLength) {
    tool_cycle t(true, {{"*WKZNUMMER", "1"},
                        {"*FRTYP", "14"},
                        {"*CENTER_HEIGHT", "6.5"},
                        {"*tref_Gauge", "12"},
                        {"*TOOL_REFERENCE", "Gauge"}});
    const auto& out = t.run();
    EXPECT_TRUE(has(out, "V Tref.Gauge=12"));
    EXPECT_TRUE(has(out, "V toolReference=Gauge"));
    // The length comes from the entry that *TOOL_REFERENCE names, here 12 from *tref_Gauge, and
    // not from the centre height 6.5. It appears as 12, in the form it was given, whereas a ball's
    // radius is sent with six decimals.
    EXPECT_TRUE(has(out, "A toolReferenceLength=12"));
    tool_cycle center(true, {{"*WKZNUMMER", "1"}, {"*FRTYP", "14"}, {"*CENTER_HEIGHT", "6.5"},
                             {"*TOOL_TIP", "2"}});
    const auto& c2 = center.run();
    // Tip code 2 selects the centre, and for type 14 the distance to it is the given
    // *CENTER_HEIGHT, 6.5.
    EXPECT_TRUE(has(c2, "V toolReference=center"));
    EXPECT_TRUE(has(c2, "A toolReference=center"));
    EXPECT_TRUE(has(c2, "A toolReferenceLength=6.5"));
}

// The header's reference for keyword input follows *TOOL_TIP as the output does: only 1 puts the
// points at the tip; without the keyword the block's value 2 gives the centre, and so does any
// other value. The reference length of a centre is the ball's radius.
TEST(ToolDefs, KeywordHeaderReferenceFollowsToolTip) {
    struct tip_case {
        const char* tip;  // null: no *TOOL_TIP
        const char* reference;
        const char* length;
    };
    const tip_case cases[] = {
        {nullptr, "center", "4.000000"}, {"2", "center", "4.000000"}, {"1", "tip", "0"},
        {"0", "center", "4.000000"},     {"3", "center", "4.000000"},
    };
    for (const tip_case& c : cases) {
        entries keys = {{"*WKZNUMMER", "2"}, {"*FRTYP", "1"}, {"*FRRADIUS", "4"}};
        // In the null case the keyword is left out of the list altogether, which is a different
        // input from a keyword with the value 0. Both end at the centre, but only the second gives
        // the tool block a toolReference value.
        if (c.tip != nullptr) keys.emplace_back("*TOOL_TIP", c.tip);
        tool_cycle t(true, keys);
        const auto& out = t.run();
        const char* name = c.tip != nullptr ? c.tip : "none";
        EXPECT_TRUE(has(out, std::string("A toolReference=") + c.reference)) << name;
        EXPECT_TRUE(has(out, std::string("A toolReferenceLength=") + c.length)) << name;
        // The tool block names a reference only when the keyword gives one.
        EXPECT_EQ(count_prefix(out, "V toolReference"), c.tip != nullptr ? 1 : 0) << name;
    }
}

TEST(ToolDefs, TurningToolReferenceArguments) {
    // On a turning tool the codes read differently than on a mill: tip code 3, which means the
    // centre for a ball, is left here. Insert type 2 is triangular and side -1 is right. Neither a
    // diameter nor a reference length may be sent.
    tool_cycle t(true, {{"*WKZNUMMER", "2"}, {"*FRTYP", "101"}, {"*INSERT_TYPE", "2"},
                        {"*SIDE_OF_INSERT", "-1"}, {"*INSERT_LENGTH", "11"},
                        {"*INSERT_ANGLE", "35"}, {"*TOOL_TIP", "3"},
                        {"*REFERENCE_OFFSET_Z", "1"}, {"*SHAFT_LENGTH2", "30"}});
    const auto& out = t.run();
    EXPECT_TRUE(has(out, "V insertType=triangular"));
    EXPECT_TRUE(has(out, "V sideOfInsert=right"));
    EXPECT_TRUE(has(out, "V insertLength=11"));
    EXPECT_FALSE(has(out, "V insertAngle=35"));  // only rhombic inserts carry the angle
    EXPECT_TRUE(has(out, "V toolShaftLength2=30"));
    EXPECT_EQ(count_prefix(out, "V toolDiameter"), 0);
    // Only one of the two offsets: both are sent as 0.
    EXPECT_TRUE(has(out, "A referenceOffsetZ=0"));
    EXPECT_TRUE(has(out, "A toolReference=left"));
    EXPECT_TRUE(has(out, "A tr=toolReference"));
    EXPECT_EQ(count_prefix(out, "A toolReferenceLength"), 0);
}

TEST(ToolDefs, ParameterInput) {
    tool_cycle t(false, {{"toolName", "5"},
                         {"toolType", "DRILLTOOL"},
                         {"toolDiameter", "6"},
                         {"toolComment", std::string(300, 'c')},
                         {"TRef.Top", "3"},
                         {"coolant", "1,1"}});
    const auto& out = t.run();
    // The type name is recognised in capitals and sent in the output's own spelling. Of the 300
    // comment characters 230 remain, and the closing brackets still follow them.
    const std::string line = "L oTool[5]( type[drilTool] cmnt[" + std::string(230, 'c') + "] ) {";
    EXPECT_TRUE(has(out, line));
    EXPECT_TRUE(has(out, "V toolDiameter=6.000000"));
    EXPECT_EQ(count_prefix(out, "V cornerRadius"), 0);
    // A reference parameter keeps its name as given, "TRef.", while the keyword path writes
    // "Tref.".
    EXPECT_TRUE(has(out, "V TRef.Top=3"));
    EXPECT_TRUE(has(out, "A toolReference=tip"));
    EXPECT_TRUE(has(out, "A M8=1,1"));
    // A type name of another letter case gets no corner radius.
    tool_cycle ball(false, {{"toolName", "5"}, {"toolType", "ballmill"}, {"toolDiameter", "6"}});
    EXPECT_EQ(count_prefix(ball.run(), "V cornerRadius"), 0);
}

TEST(ToolDefs, ParameterInputWithOrientationSendsSideReferences) {
    tool_cycle t(false, {{"toolName", "9"}, {"toolOrientation", "2"}, {"toolReference", "LEFT"},
                         {"referenceOffsetZ", "4"}, {"referenceOffsetX", "5"}});
    const auto& out = t.run();
    // With an orientation the side reference replaces the reference length, and toolOrientation
    // joins the tr list at the end. Both offsets are given, so they keep their values 4 and 5. The
    // reference name is sent in lower case.
    const std::vector<std::string> args = {
        "A referenceOffsetZ=4", "A referenceOffsetX=5", "A toolReference=left",
        "A toolOrientation=2",  "A T=9",                "A tr=TC",
        "A tr=toolReference",   "A tr=toolOrientation"};
    EXPECT_NE(std::search(out.begin(), out.end(), args.begin(), args.end()), out.end());
    EXPECT_EQ(count_prefix(out, "A toolReferenceLength"), 0);
}

TEST(ToolDefs, ParameterInputWithoutNameSendsFrameCommentAndReferenceOnly) {
    // Diameter and coolant are given on purpose: without a toolName neither may reach the output.
    // What remains is the frame of three axes and an origin, the comment, and the reference, which
    // must then be the last line.
    tool_cycle t(false, {{"toolComment", "x"}, {"toolDiameter", "6"}, {"coolant", "1"}});
    const auto& out = t.run();
    EXPECT_EQ(count_prefix(out, "P toolCs_"), 4);
    EXPECT_TRUE(has(out, "C x"));
    EXPECT_EQ(count_prefix(out, "L "), 0);
    EXPECT_EQ(count_prefix(out, "V "), 0);
    EXPECT_EQ(count_prefix(out, "A M8"), 0);
    EXPECT_EQ(out.back(), "A tr=toolReference");
}

TEST(ToolDefs, EscapedCommentIsCutInsideItsBrackets) {
    // 100 bytes are fewer than the 230 that plain text may have, so the limit that applies here is
    // the one after escaping, which makes each control character longer. The type brackets are
    // empty because no *FRTYP is given.
    tool_cycle t(true, {{"*WKZNUMMER", "1"}, {"*WKZKOMMENTAR", std::string(100, '\x01')}});
    const auto& out = t.run();
    const std::string prefix = "L oTool[1]( type[] cmnt[";
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const std::string& s) { return s.starts_with(prefix); });
    ASSERT_NE(it, out.end());
    // The exact size proves that only the comment was shortened and that the text closing the
    // header is still complete.
    EXPECT_EQ(it->size(), prefix.size() + tool_comment_escaped_max + std::string("] ) {").size());
}

TEST(ToolDefs, SwitchOffOrNoStreamSendsNothing) {
    tool_cycle t(true, {{"*WKZNUMMER", "1"}});
    t.c.keyword_output = 0;
    EXPECT_TRUE(t.run().empty());
    // The switch stops the sending only; the definitions are still built and attached to the
    // cycle.
    EXPECT_NE(t.c.tool_definitions, nullptr);
    // Switched on again, so that the null stream is the only reason left for sending nothing.
    t.c.keyword_output = 1;
    tool_defs_output(nullptr, &t.c);
    EXPECT_TRUE(g_out.empty());
}

TEST(ToolDefs, ReadingEmptiesAndMissingFileLeavesEmpty) {
    testkit::scratch_dir dir;
    testkit::write_file("tool.kvx", testkit::kvx_file(tool_file));
    tool_defs d{};
    tool_defs_read_kvx("tool.kvx", &d);
    EXPECT_EQ(d.tool.count, 3);
    // A read empties the arrays before it opens the file, so a missing file cannot leave the
    // previous tool's contour behind.
    tool_defs_read_kvx("missing.kvx", &d);
    EXPECT_EQ(d.tool.count, 0);
    EXPECT_EQ(d.tool.capacity, tool_contour_grow);  // memory kept
    // Lines need a start; a start only fits an empty array; growth by 32.
    EXPECT_EQ(tool_contour_add(&d.head, tool_elem_line, 1, 1, 0, 0), 0);
    EXPECT_EQ(tool_contour_add(&d.head, tool_elem_start, 0, 0, 0, 0), 1);
    EXPECT_EQ(tool_contour_add(&d.head, tool_elem_start, 0, 0, 0, 0), 0);
    // With the start already stored this makes 1 + 40 = 41 elements, one growth step past 32, so
    // the capacity becomes 64.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(tool_contour_add(&d.head, tool_elem_line, i, 0, 0, 0), 1);
    EXPECT_EQ(d.head.capacity, 64);
    // Freeing also resets count and pointer, unlike a new read, which empties the arrays but keeps
    // their memory.
    tool_defs_free(&d);
    EXPECT_EQ(d.head.count, 0);
    EXPECT_EQ(d.head.items, nullptr);
}

TEST(ToolReference, OffsetFromTheNamedEntry) {
    tool_cycle missing(true, {{"*TOOL_REFERENCE", "Top"}});
    EXPECT_EQ(tool_reference_read(&missing.c), 0);
    EXPECT_EQ(g_out, std::vector<std::string>{"E 770,Top"});
    // The last *TOOL_REFERENCE counts, so Top is looked up and not x. A found entry returns 1 with
    // message 771, a missing one 0 with message 770.
    tool_cycle found(true, {{"*TOOL_REFERENCE", "x"}, {"*TOOL_REFERENCE", "Top"},
                            {"*TREF_Top", "2.5"}});
    g_out.clear();
    EXPECT_EQ(tool_reference_read(&found.c), 1);
    EXPECT_EQ(g_out, std::vector<std::string>{"E 771,Top"});
    // Puts the Z offset back to 0 after the read that found an entry.
    nc_set_z_offset(0);
    tool_cycle none(true, {{"*TOOL_REFERENCE", ""}});
    g_out.clear();
    EXPECT_EQ(tool_reference_read(&none.c), 0);
    EXPECT_TRUE(g_out.empty());
}

TEST(CfgListGet, LastExactMatch) {
    // The "*a" entry is a decoy: this lookup respects letter case, so 2 is never a candidate and
    // the later of the two "*A" entries gives 3.
    tool_cycle t(true, {{"*A", "1"}, {"*a", "2"}, {"*A", "3"}});
    // The caller owns the returned text, hence the mem_owner; a keyword that is not in the list
    // gives null.
    mem_owner<char> v{cfg_list_get(t.c.cfg, "*A")};
    ASSERT_TRUE(v);
    EXPECT_STREQ(v.get(), "3");
    EXPECT_EQ(cfg_list_get(t.c.cfg, "*B"), nullptr);
}

}  // namespace
}  // namespace cycle_test
