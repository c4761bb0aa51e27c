// The earlier release's tool definitions: its *FRTYP codes and tool line, the corner radius
// rules of both inputs, the values by type of three cutters only, the keys it does not read,
// no extrusion contour, and of the closing arguments only the tool change and the coolant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/kvx_kit.h"
#include "testkit/tool_cycle.h"

namespace cycle_test {
namespace {

// Pairs an *FRTYP code with the type name that the tool line must carry for it.
struct type_case {
    const char* frtyp;
    const char* name;
};

// A leading 1 gives ballMill, as 1, 11, 15, 17 and 101 show, but 12, 13 and 14 are exceptions with
// names of their own. Code 6 is a ballMill without the leading 1, and 2 and 7 both end as endMill.
TEST(EarlierToolDefs, TypeCodesAndToolLine) {
    for (const type_case& c : {type_case{"1", "ballMill"}, type_case{"11", "ballMill"},
                               type_case{"12", "lollipop"}, type_case{"13", "woodruff"},
                               type_case{"14", "barrelcutter"}, type_case{"15", "ballMill"},
                               type_case{"17", "ballMill"}, type_case{"101", "ballMill"},
                               type_case{"2", "endMill"}, type_case{"3", "radiusMill"},
                               type_case{"5", "drilTool"}, type_case{"6", "ballMill"},
                               type_case{"7", "endMill"}}) {
        // Without a comment key the type part stands alone between the parentheses, so the
        // expected text closes right after it.
        tool_cycle t(true, {{"*WKZNUMMER", "7"}, {"*FRTYP", c.frtyp}});
        EXPECT_TRUE(has(t.run(), "L oTool[7]( type[" + std::string(c.name) + "] ) {")) << c.frtyp;
    }
    // Without *FRTYP the type part is left out.
    tool_cycle none(true, {{"*WKZNUMMER", "7"}, {"*WKZKOMMENTAR", "x"}});
    EXPECT_TRUE(has(none.run(), "L oTool[7]( cmnt[x] ) {"));
}

// One full keyword tool, with keys mixed in that must leave no trace: *TOOL_REFERENCE,
// *TREF_Gauge, *INITIAL_SPINDLE_SPEED and *TOOL_RADIUS_ALLOWANCE. The speed written is the 800 of
// *DREHZAHL, not the initial 900.
TEST(EarlierToolDefs, KeywordBallMillSequence) {
    tool_cycle t(true, {{"*WKZNUMMER", "3"},
                        {"*FRTYP", "1"},
                        {"*FRRADIUS", "5"},
                        {"*WKZKOMMENTAR", "ball"},
                        {"*KUEHLMITTEL", "3"},
                        {"*DREHRICHT", "1"},
                        {"*NC_STOP", "1"},
                        {"*TOOL_TIP", "3"},
                        {"*TOOL_REFERENCE", "Gauge"},
                        {"*TREF_Gauge", "12"},
                        {"*INITIAL_SPINDLE_SPEED", "900"},
                        {"*DREHZAHL", "800"},
                        {"*TOOL_RADIUS_ALLOWANCE", "0.1"}});
    // *FRRADIUS 5 gives the diameter 2 * 5 = 10, and the ball's corner is half of that, 5. The
    // comment text appears twice, as a line of its own and inside the tool line.
    const std::vector<std::string> expected = {
        "P toolCs_x=1.00000000,0.00000000,0.00000000",
        "P toolCs_y=0.00000000,1.00000000,0.00000000",
        "P toolCs_z=0.00000000,0.00000000,1.00000000",
        "P toolCs_o=0.00000000,0.00000000,0.00000000",
        "C ball",
        "L oTool[3]( type[ballMill] cmnt[ball] ) {",
        "V toolDiameter=10.000000",
        "V cornerRadius=5.000000",
        "V spindleSpeed=800",
        "V spindleRotation=clockwise",
        "V toolReference=center",  // from *TOOL_TIP alone: "1" tip, anything else centre
        "L }",
        "A tr=M0",
        "A T=3",
        "A tr=TC",
        "A M8=0,1",
        "A M8add=0",
        "A tr=M8"};
    // Comparing the whole list also pins the order and catches any extra line, which single has()
    // checks would let through.
    EXPECT_EQ(t.run(), expected);
}

struct corner_case {
    // Selects the input form: true uses the starred keywords, false the parameter names.
    bool keyword;
    const char* type;
    const char* corner;  // expected "cornerRadius", or null for none
};

// A computed corner is written with six decimals, a given one keeps its text. Type 15 with radius
// 4 therefore shows 4.000000 and drops the 1.5, while type 13 shows 1.5 unchanged.
TEST(EarlierToolDefs, CornerRadiusRules) {
    for (const corner_case& c : {
             corner_case{true, "15", "4.000000"},  // half the diameter for "1..." but 13, 14
             corner_case{true, "13", "1.5"},
             corner_case{true, "14", "1.5"},
             corner_case{true, "2", "1.5"},  // *FRBOGEN otherwise, an end mill too
             corner_case{false, "ballMill", "1.5"},  // the parameter input: as given
             corner_case{false, "endMill", "1.5"},
         }) {
        // Both lists describe the same cutter, radius 4 being diameter 8, with corner 1.5. A
        // parameter ballMill that followed the half-diameter rule would show 4, so its 1.5 tells
        // the two rules apart.
        const entries list = c.keyword
                                 ? entries{{"*WKZNUMMER", "1"}, {"*FRTYP", c.type}, {"*FRRADIUS", "4"},
                                           {"*FRBOGEN", "1.5"}}
                                 : entries{{"toolName", "1"}, {"toolType", c.type}, {"toolDiameter", "8"},
                                           {"cornerRadius", "1.5"}};
        tool_cycle t(c.keyword, list);
        const auto& out = t.run();
        EXPECT_TRUE(has(out, "V cornerRadius=" + std::string(c.corner))) << c.type;
        // The count rules out a second corner line with another value beside the expected one.
        EXPECT_EQ(count_prefix(out, "V cornerRadius="), 1) << c.type;
    }
}

// tipDiameter 2 goes to both cutters, so its absence for the lenscutter and presence for the
// woodruff come from the type, not from the key.
TEST(EarlierToolDefs, ValuesByTypeOnlyForThreeCutters) {
    tool_cycle lens(false, {{"toolName", "1"}, {"toolType", "lenscutter"}, {"lensRadius", "9"},
                            {"tipDiameter", "2"}, {"TRef.Gauge", "4"}, {"toolOrientation", "1"}});
    const auto& out = lens.run();
    EXPECT_FALSE(has(out, "V lensRadius=9"));
    EXPECT_FALSE(has(out, "V tipDiameter=2"));
    EXPECT_FALSE(has(out, "V TRef.Gauge=4"));
    // The prefix is counted instead of a full line, so an argument with any value would fail here.
    EXPECT_EQ(count_prefix(out, "A toolOrientation"), 0);
    EXPECT_EQ(count_prefix(out, "A toolReference"), 0);
    tool_cycle woodruff(false, {{"toolName", "1"}, {"toolType", "woodruff"}, {"tipDiameter", "2"},
                                {"discHeight", "3"}});
    const auto& w = woodruff.run();
    EXPECT_TRUE(has(w, "V tipDiameter=2"));
    EXPECT_TRUE(has(w, "V discHeight=3"));
}

TEST(EarlierToolDefs, NoExtrusionSectionAndNoArgumentsWithoutAName) {
    // *KUEHLMITTEL is set but *WKZNUMMER is not, so even the coolant argument must stay out. The
    // contour file is written before run(), so that the zero count below does not merely reflect
    // an absent file.
    tool_cycle t(true, {{"*TOOL_CONTOUR", "tool.kvx"}, {"*KUEHLMITTEL", "1"}});
    testkit::write_file("tool.kvx", testkit::kvx_file("oContour[Extrusion]( )\n{\noM( x[/0] y[/0] )\n"
                                                      "oL( x[/5] y[/0] )\n}\n"));
    const auto& out = t.run();
    // Stops the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(t.c.tool_definitions, nullptr);
    EXPECT_EQ(t.c.tool_definitions->extrusion.count, 0);
    EXPECT_EQ(count_prefix(out, "A "), 0);
}

}  // namespace
}  // namespace cycle_test
