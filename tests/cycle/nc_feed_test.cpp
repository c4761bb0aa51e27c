// The technology block and the feed-rate announcements of the NC output layer, written as POF
// lines: the block with the alias switch on and off, plunges, reduced and macro feeds, the
// feed stack, the restore after special moves, cutter compensation and the cycle function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cycle/base/nc_state.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "cycle/classes/cyc3d.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "testkit/nc_fixture.h"

namespace cycle_test {
namespace {

using feed_params = std::vector<std::pair<std::string, std::string>>;

// Feed 1000, plunge 250, spindle 3000 counter-clockwise, tool 7; plane 100 and distance 4 in
// computation units; two of the optional feed rates are 0.
nc_cycle_values technology(double reduced) {
    // Value-initialising leaves any field not set below at zero.
    nc_cycle_values v{};
    v.tool_number = 7;
    v.feed_rate = 1000;
    v.plunge_feed_rate = 250;
    v.spindle_speed = 3000;
    v.spindle_direction = 2;
    v.clearance_distance = 4;
    v.clearance_plane = 100;
    // Taken from the caller because 0 is a case of its own: the block then gives no aliasDef for
    // the reduced feed and the state falls back to the normal feed, 1000.
    v.reduced_feed_rate = reduced;
    // A rate of 0 gets no aliasDef line: neither this feed nor the retract feed appears in the
    // expected block.
    v.full_section_feed_rate = 0;
    v.approach_feed_rate = 300;
    v.retract_feed_rate = 0;
    v.infeed_feed_rate = 350;
    v.clearance_feed_rate = 2000;
    v.leading_edge_feed_rate = 410;
    v.trailing_edge_feed_rate = 420;
    v.final_path_feed_rate = 430;
    v.spring_path_feed_rate = 440;
    v.fast_retract_feed_rate = 5000;
    v.final_path_spindle_speed = 3100;
    v.spring_path_spindle_speed = 3200;
    v.full_section_spindle_speed = 3300;
    return v;
}

// Runs the parameter stage of the common 3D cycle on a record of its own so that the
// clearance-plane offset becomes clearancePlane - retractPlane.
void set_clearance_offset(double clearance, double retract) {
    // The record lives only for this call. The offset is read back after its parameter list is
    // freed, so it outlasts the list and is there for the technology block that follows.
    cyc3d_class c3;
    for (const auto& [name, value] :
         feed_params{{"polySource", "p.3df"}, {"toolDiameter", "10"},
                {"clearancePlane", std::to_string(clearance)}, {"retractPlane", std::to_string(retract)}})
        c3.params = param_set(c3.params, name.c_str(), value.c_str(), 21);
    // A failing ASSERT returns from this helper only; the calling test would run on with whatever
    // offset is in force.
    ASSERT_EQ(cyc3d_read_parameters(&c3), 1);
    param_list_free(c3.params);
    c3.params = nullptr;
    // The exact comparison holds because whole numbers such as 105 and 100 survive the six-decimal
    // text of std::to_string unchanged.
    ASSERT_EQ(clearance_plane_offset(), clearance - retract);
}

// Searching backwards from position 0 can match only at the start of the line, so this is a prefix
// test. Both kinds of line must be caught, since the switch removes definitions and uses alike.
bool is_alias_line(const std::string& l) {
    return l.rfind("10: aliasDef(", 0) == 0 || l.rfind("10: aliasUse(", 0) == 0;
}

// The planes follow from the test's inputs: with scale 2, plane 100 becomes RPLANE 100 / 2 = 50
// and distance 4 becomes CDIST 2. CPLANE is 50 plus the offset 105 - 100 = 5, so 55; the offset
// itself is not divided. The order of the lines matters, as the whole vector is compared.
const std::vector<std::string> technology_block_lines{
    "10: cycleFct(autoRestMachining)",
    "10: arg(F:clearancePlane:=55.0000)",
    "10: CPLANE(55)",
    "10: arg(F:retractPlane:=50.0000)",
    "10: RPLANE(50)",
    "10: arg(F:clearanceDistance:=2.0000)",
    "10: CDIST(2)",
    "10: T(7)",
    "10: arg(I:\"compRegisterChanged\":=0)",
    "10: aliasDef(FX,FX,1000,1)",
    "10: aliasDef(FZ,FZ,250,1)",
    "10: aliasDef(reducedFeedrate,FX,500,1)",
    "10: aliasDef(approachFeedrate,FX,300,1)",
    "10: aliasDef(infeedFeedrate,FX,350,1)",
    "10: aliasDef(clearanceFeedrate,FX,2000,1)",
    "10: aliasDef(leadingEdgeFeedrate,FX,410,1)",
    "10: aliasDef(trailingEdgeFeedrate,FX,420,1)",
    "10: aliasDef(finalPathFeedrate,FX,430,1)",
    "10: aliasDef(springPathFeedrate,FX,440,1)",
    "10: aliasDef(fastretractFeedrate,FX,5000,1)",
    "10: aliasDef(S,S,3000,1)",
    "10: aliasDef(finalPathSpindleSpeed,S,3100,1)",
    "10: aliasDef(springPathSpindleSpeed,S,3200,1)",
    "10: aliasDef(fullSectionSpindleSpeed,S,3300,1)",
    "10: aliasUse(S)",
    "10: S(3000)",
    "10: SR(counterClockwise)",
    "10: tr(S)",
    "10: tr(SR)",
    "10: FX(1000)",
    "10: FZ(250)",
    "10: aliasUse(FX)",
    "10: tr(FX)",
};

// The parameter is the value of writeAlias.
class TechnologyBlock : public ::testing::TestWithParam<bool> {};

TEST_P(TechnologyBlock, GoldenLines) {
    const bool alias = GetParam();
    // The short name kvRmat is what makes the first expected line cycleFct(autoRestMachining).
    nc_job job(feed_params{{"writeAlias", alias ? "true" : "false"}}, "kvRmat");
    set_clearance_offset(105, 100);
    comp_scale = 2.0;
    // A null record is accepted and must write nothing: any line from this call would show up in
    // the comparison below, which covers both calls.
    EXPECT_EQ(nc_set_cycle_values(nullptr), 0);
    const nc_cycle_values values = technology(500);
    EXPECT_EQ(nc_set_cycle_values(&values), 0);
    std::vector<std::string> expected = technology_block_lines;
    // remove_if keeps the order of the remaining lines, so one golden list serves both settings of
    // the switch.
    if (!alias) expected.erase(std::remove_if(expected.begin(), expected.end(), is_alias_line), expected.end());
    EXPECT_EQ(job.lines_since_mark(), expected);
    // These checks run with the switch off as well: the switch changes the written lines, not the
    // feed state. The alias index ends at FX because FX is the last feed the block selects.
    EXPECT_EQ(g_nc_state.normal_feed, 1000);
    EXPECT_EQ(g_nc_state.reduced_feed, 500);
    EXPECT_EQ(g_nc_state.buffer_feed, 1000);
    EXPECT_EQ(g_nc_state.alias_index, nc_alias_fx);
    EXPECT_STREQ(g_nc_state.spindle_direction.data(), "counterClockwise");
}

INSTANTIATE_TEST_SUITE_P(AliasSwitch, TechnologyBlock, ::testing::Bool(),
                         [](const auto& tc) { return tc.param ? "AliasOn" : "AliasOff"; });

TEST(TechnologyBlockValues, ReducedZeroSpindleDirectionsAndToolNumber) {
    // No short name is given here, and the block then names the cycle function kvCycle.
    nc_job job(feed_params{{"writeAlias", "true"}});
    nc_cycle_values v = technology(0);
    v.spindle_direction = 0;
    v.tool_number = -3;
    EXPECT_EQ(nc_set_cycle_values(&v), 0);
    // Without a reduced feed the normal feed of 1000 stands in for it, so later code can select
    // the reduced feed without testing for 0.
    EXPECT_EQ(g_nc_state.reduced_feed, 1000);
    const auto lines = job.lines_since_mark();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "10: SR(none)"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "10: T(-3)"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "10: cycleFct(kvCycle)"), lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("10: aliasDef(reducedFeedrate", 0) == 0; }),
              0);
    // Direction 0 gave none and 2 gives counterClockwise in the golden block; 5 shows that a value
    // outside that pair is written as clockwise.
    v.spindle_direction = 5;
    job.mark();
    EXPECT_EQ(nc_set_cycle_values(&v), 0);
    const auto again = job.lines_since_mark();
    EXPECT_NE(std::find(again.begin(), again.end(), "10: SR(clockwise)"), again.end());
}

// A feed scenario after the technology block: the reduced feed, the plunge angle, the moves,
// and the announcements ("aliasUse" and "tr" lines) they must give.
struct feed_case {
    const char* name;
    double reduced;
    double plunge_angle;  // 0: the default cosine 0.99999
    // Run after the mark, so that only the lines caused by these calls are compared.
    std::function<void()> moves;
    // Written without the leading channel number, which the test strips from the lines it
    // collects.
    std::vector<std::string> announcements;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// feed_case. A failure then shows the case name instead of the raw bytes of the struct.
void PrintTo(const feed_case& c, std::ostream* os) { *os << c.name; }

void feed(double x, double y, double z) {
    // A local copy is needed because nc_output_move takes a pointer and can change the point, as
    // it does when a Z offset is set.
    vec3 p{x, y, z};
    (void)nc_output_move(&p, 1);
}

void rapid(double x, double y, double z) {
    vec3 p{x, y, z};
    (void)nc_output_move(&p, 0);
}

class FeedAnnouncements : public ::testing::TestWithParam<feed_case> {};

TEST_P(FeedAnnouncements, Lines) {
    const feed_case& c = GetParam();
    nc_job job(feed_params{{"writeAlias", "true"}});
    nc_job::warm_up();
    const nc_cycle_values values = technology(c.reduced);
    (void)nc_set_cycle_values(&values);
    if (c.plunge_angle != 0) nc_set_plunge_angle(c.plunge_angle);
    // The technology block writes aliasUse and tr lines itself, so the mark has to come after it.
    job.mark();
    c.moves();
    std::vector<std::string> got;
    for (const std::string& l : job.lines_since_mark()) {
        // Dropping four characters removes the "10: " prefix.
        if (l.rfind("10: aliasUse(", 0) == 0 || l.rfind("10: tr(", 0) == 0) got.push_back(l.substr(4));
    }
    EXPECT_EQ(got, c.announcements);
}

const feed_case feed_cases[] = {
    {"VerticalPlungeOnce", 500, 0,
     [] {
         feed(0, 0, 10);
         // Straight down, so the plunge feed FZ is announced here. The next descent keeps it
         // without a new line, and the level move after that brings FX back.
         feed(0, 0, 5);
         feed(0, 0, 2);
         feed(5, 0, 2);
     },
     {"aliasUse(FZ)", "tr(FZ)", "aliasUse(FX)", "tr(FX)"}},
    {"InclinedPlungeWithoutReducedFeedIsNormal", 0, 45,
     [] {
         // Both descents below go 5 down for 1 across, a vertical share of 5 / sqrt(26) = 0.98,
         // which is above cos 45 = 0.71 and so steep enough. With reduced feed 0 there is no
         // separate feed to change to, and nothing is announced.
         feed(0, 0, 10);
         feed(1, 0, 5);
         feed(2, 0, 0);
     },
     {}},
    {"InclinedPlungeAtTheReducedFeed", 500, 45,
     [] {
         // The same slopes as in the case before, now with a reduced feed of 500: announced once
         // as 500 / 1000 = 0.5 for both descents, until the level move returns to FX.
         feed(0, 0, 10);
         feed(1, 0, 5);
         feed(2, 0, 0);
         feed(3, 0, 0);
     },
     {"aliasUse(reducedFeedrate)", "tr(FX*0.5)", "aliasUse(FX)", "tr(FX)"}},
    {"ShallowDescentWithTheDefaultAngleIsNormal", 500, 0, [] {
         feed(0, 0, 10);
         // The vertical share is 5 / sqrt(25.25) = 0.995, below the default 0.99999, so this steep
         // descent still runs at the normal feed.
         feed(0.5, 0, 5);
     },
     {}},
    {"MacroFeedEndsAtTheNextFeedMove", 500, 0,
     [] {
         // The arguments are the start, end and link feeds, in that order. The start feed is
         // announced relative to FX: 300 / 1000 = 0.3.
         nc_set_macro_feedrates(300, 400, 500);
         feed(0, 0, 10);
         EXPECT_EQ(nc_use_macro_start_feed(1), 0);
         EXPECT_EQ(nc_feed_changed(), 1);
         feed(5, 0, 10);
         EXPECT_EQ(nc_use_macro_start_feed(0), 0);
         EXPECT_EQ(nc_feed_changed(), 0);
         // A rapid between the macro and the next feed move adds no feed line; FX is announced
         // once, and the last feed move adds nothing.
         rapid(5, 0, 20);
         feed(10, 0, 20);
         feed(15, 0, 20);
     },
     {"aliasUse(approachFeedrate)", "tr(FX*0.3)", "aliasUse(FX)", "tr(FX)"}},
    {"LeaveAndLinkMacroFeeds", 500, 0,
     [] {
         nc_set_macro_feedrates(0, 400, 1500);
         feed(0, 0, 10);
         EXPECT_EQ(nc_use_macro_start_feed(1), 0);  // no approach feed: nothing
         EXPECT_EQ(nc_use_macro_end_feed(1), 0);
         EXPECT_EQ(nc_use_macro_end_feed(1), 0);  // already in force
         feed(5, 0, 10);
         EXPECT_EQ(nc_use_macro_end_feed(0), 0);
         // The link feed takes over before another feed move is made, so no FX pair comes between
         // the factors 0.4 and 1.5.
         EXPECT_EQ(nc_use_macro_link_feed(1), 0);
         // Unlike the start feed in the case above, a selected link feed is not reported as a
         // changed feed.
         EXPECT_EQ(nc_feed_changed(), 0);
         feed(10, 0, 10);
         EXPECT_EQ(nc_use_macro_link_feed(0), 0);
         feed(15, 0, 10);
     },
     {"aliasUse(retractFeedrate)", "tr(FX*0.4)", "aliasUse(infeedFeedrate)", "tr(FX*1.5)",
      "aliasUse(FX)", "tr(FX)"}},
    {"ReducedFeedSelectedForOneMove", 500, 0,
     [] {
         feed(0, 0, 10);
         // This selection is used up by one feed move: the flag reads 0 after it, and the
         // following move goes back to FX.
         nc_select_reduced_feed(1);
         EXPECT_EQ(nc_reduced_feed_selected(), 1);
         feed(5, 0, 10);
         EXPECT_EQ(nc_reduced_feed_selected(), 0);
         feed(10, 0, 10);
     },
     {"aliasUse(reducedFeedrate)", "tr(FX*0.5)", "aliasUse(FX)", "tr(FX)"}},
    {"ReducedFeedSelectedNowLasts", 500, 0,
     [] {
         feed(0, 0, 10);
         // This variant is not used up by a move; it holds over both moves below until it is
         // switched off explicitly.
         nc_select_reduced_feed_now(1);
         feed(5, 0, 10);
         feed(10, 0, 10);
         EXPECT_EQ(nc_reduced_feed_selected(), 1);
         nc_select_reduced_feed_now(0);
         feed(15, 0, 10);
     },
     {"aliasUse(reducedFeedrate)", "tr(FX*0.5)", "aliasUse(FX)", "tr(FX)"}},
    {"RestoreAfterTheResetAnnouncesOnce", 500, 0,
     [] {
         EXPECT_EQ(nc_restore_feedrate(), 0);
         // The normal feed is already announced, so the second restore writes nothing.
         EXPECT_EQ(nc_restore_feedrate(), 0);
         nc_select_reduced_feed(1);
         EXPECT_EQ(nc_restore_feedrate(), 0);
         // State 1 is the reduced feed; level moves at normal feed leave 0 and plunges leave 2.
         EXPECT_EQ(g_nc_state.feed_state, 1);
     },
     {"aliasUse(FX)", "tr(FX)", "aliasUse(reducedFeedrate)", "tr(FX*0.5)"}},
    {"FeedStackSavesTheCurrentFeed", 500, 0,
     [] {
         // Mode 2 saves the feed in force before each set, so one restore leads back to the normal
         // feed. Mode 1 saves the new value instead, as the FeedStack test shows.
         EXPECT_EQ(nc_set_feed_mode(2), 2);
         feed(0, 0, 10);
         // The alias name follows the second argument, not the value: 250 is also the plunge feed,
         // yet 6 gives fullSectionFeedrate. The factor is 250 / 1000 = 0.25.
         EXPECT_EQ(nc_feed_set(250, 6), 1);
         feed(0, 0, 5);  // no feed selection in stack mode: the set feed is announced
         EXPECT_EQ(nc_feed_restore(), 1);
         feed(5, 0, 5);
         // The one saved feed is already taken back, so the empty stack answers -1.
         EXPECT_EQ(nc_feed_restore(), -1);
         EXPECT_EQ(nc_set_feed_mode(0), 0);
     },
     {"aliasUse(fullSectionFeedrate)", "tr(FX*0.25)", "aliasUse(FX)", "tr(FX)"}},
};

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, FeedAnnouncements, ::testing::ValuesIn(feed_cases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(FeedMoves, ZeroLengthFeedMoveProducesNothing) {
    nc_job job;
    nc_job::warm_up();
    feed(1, 2, 3);
    job.mark();
    // The mark covers only the written lines; the captured records are a separate list and need
    // clearing themselves.
    job.records().clear();
    feed(1, 2, 3);
    // Each axis moves by 0.000005, a length of about 0.0000087, which still counts as no move.
    feed(1 + 0.000005, 2 - 0.000005, 3 + 0.000005);
    EXPECT_TRUE(job.lines_since_mark().empty());
    EXPECT_TRUE(job.records().empty());
    // Dropped moves are not counted: only the first feed move is.
    EXPECT_EQ(g_nc_state.move_count, 1);
    // A rapid to the same point still goes out.
    rapid(1, 2, 3);
    // One record goes to the object channel and one to the NC channel.
    EXPECT_EQ(job.records().size(), 2u);
}

TEST(FeedStack, FullStackAndModeOne) {
    nc_job job;
    EXPECT_EQ(nc_set_feed_mode(1), 1);
    // The stack holds 100 entries, filled here with 100 to 199.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(nc_feed_set(100.0 + i, 2), 1) << i;
    EXPECT_EQ(nc_feed_set(999, 2), -1);
    // The refused set must leave the current feed alone, so it is still 199 and not 999.
    EXPECT_EQ(g_nc_state.current_feed, 199.0);
    // Mode 1 saved the given values: the last restore target is the value just set.
    EXPECT_EQ(nc_feed_restore(), 1);
    EXPECT_EQ(g_nc_state.current_feed, 199.0);
    EXPECT_EQ(nc_feed_restore(), 1);
    EXPECT_EQ(g_nc_state.current_feed, 198.0);
}

TEST(FeedPlungeAngle, CosineCappedBelowOne) {
    // The cosine of 0 degrees is 1, which is capped so that a vertical move, whose own cosine is
    // 1, still lies above the limit.
    nc_set_plunge_angle(0);
    EXPECT_EQ(g_nc_state.plunge_cosine, 0.99999);
    // The degree factor is the module's own, a little short of pi / 180.
    nc_set_plunge_angle(60);
    // Exact equality needs the same factor as the module. It is about 3.3e-12 short of pi / 180,
    // which lifts the cosine of 60 degrees some 1.7e-10 above 0.5; the next check would fail with
    // the exact factor.
    EXPECT_EQ(g_nc_state.plunge_cosine, std::cos(60 * 0.017453292516666667));
    EXPECT_GT(g_nc_state.plunge_cosine, 0.5 + 1e-10);
}

TEST(CutterCompensation, SideDirectionAndOff) {
    nc_job job;
    EXPECT_EQ(nc_set_cc_side(1), 0);
    EXPECT_EQ(nc_set_cc_side(0), 0);
    // The direction is the unit vector in the XY plane: (3, 4) has length 5 and gives 0.6 and 0.8,
    // while the Z difference of 9 is ignored. The last argument supplies the sign in front.
    EXPECT_EQ(nc_set_cc_direction({0, 0, 0}, {3, 4, 9}, 1), 0);
    EXPECT_EQ(nc_set_cc_direction({1, 1, 0}, {1, -1, 0}, -1), 0);
    // The points differ by only 0.0000005 in X and Y, too little for a direction, so no line is
    // written despite the Z difference of 5. The call still returns 0.
    EXPECT_EQ(nc_set_cc_direction({1, 1, 0}, {1.0000005, 1.0000005, 5}, 1), 0);
    EXPECT_EQ(nc_cc_off(), 0);
    EXPECT_EQ(nc_tool_change(5), 0);
    EXPECT_EQ(job.lines_since_mark(), (std::vector<std::string>{
                                          "10: CCX(leftOfContour)",
                                          "10: tr(CCX)",
                                          "10: CCX(rightOfContour)",
                                          "10: tr(CCX)",
                                          "10: CCdirX(+1;0.6;0.8)",
                                          "10: CCdirX(-1;0;-1)",
                                          "10: tr(CC0X)",
                                          "10: T(5)",
                                          "10: arg(I:\"compRegisterChanged\":=0)",
                                          "10: tr(TC)",
                                      }));
}

TEST(CycleTypeName, ByShortName) {
    // The last row shows the fallback: names outside the mapping, a name in the wrong case such as
    // kvrmat, and a null name give kvCycle.
    const std::vector<std::pair<const char*, const char*>> table{
        {"kvProf", "profileFinishing"}, {"kvScal", "profileFinishing"}, {"kvRupp", "zlevelRoughing"},
        {"kvCast", "zlevelRoughing"},   {"kvZres", "zlevelRoughing"},   {"kvZfin", "zlevelFinishing"},
        {"kvRmat", "autoRestMachining"}, {"kvPecl", "pencilMilling"},   {"kvCurve", "curveMilling"},
        {"kvCCP", "kvCycle"},           {"kvrmat", "kvCycle"},          {nullptr, "kvCycle"}};
    cycle_class c = make_test_class();
    nc_set_context(&c);
    for (const auto& [short_name, function] : table) {
        // The context keeps pointing at this object, so changing the name in place is enough; it
        // is read again at each call.
        c.short_name = short_name;
        EXPECT_STREQ(cycle_type_name(), function) << (short_name ? short_name : "null");
    }
    // The context points at a local object and must be cleared before that object goes out of
    // scope.
    nc_set_context(nullptr);
}

}  // namespace
}  // namespace cycle_test
