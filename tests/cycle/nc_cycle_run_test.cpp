// A 3D test cycle whose run stage is a small fake computation that drives the NC output layer:
// run through the stage runner with the real init and end stages, once with POF lines into
// pofFilename and once with -PCF into the exchange file geoOut.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/nc_state.h"
#include "cycle/classes/cyc3d.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "testkit/nc_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// The fake computation: technology block, one 3D path with a plunge and an arc, then a rapid
// held in a link block until the closing link move.
int fake_computation(cycle_class* cycle) {
    // The calls below name no cycle and work on the current one, so it has to be set before the
    // first of them.
    nc_set_context(cycle);
    (void)nc_reset();
    nc_cycle_values v{};
    v.tool_number = 3;
    v.feed_rate = 800;
    v.plunge_feed_rate = 200;
    v.spindle_speed = 5000;
    v.spindle_direction = 1;
    v.clearance_distance = 2;
    // The expected lines give 50 for the retract plane as well, although only the clearance plane
    // is set here.
    v.clearance_plane = 50;
    (void)nc_set_cycle_values(&v);
    (void)nc_begin_part(nc_part_3d_path);
    (void)nc_mark_approach();
    nc_move(0, 0, 50, 0);
    // No expected line carries Z45: the output goes from Z50 and X0 Y0 straight to the feed to Z5.
    nc_move(0, 0, 45, 0);
    // A feed that moves Z alone downwards uses the plunge feed, so FZ is selected here; the X move
    // after it selects FX again.
    nc_move(0, 0, 5, 1);
    nc_move(10, 0, 5, 1);
    arc2 arc{};
    // The path stands at X10 Y0, so this is a half circle of radius 5 around (10, 5). Direction 1
    // comes out as G3, and I10 J5 is the centre in absolute coordinates, not an offset from the
    // start.
    arc.end = {10, 10};
    arc.centre = {10, 5};
    arc.direction = 1;
    (void)nc_output_arc(arc);
    (void)nc_end_part(nc_part_3d_path);
    (void)nc_begin_part(nc_part_link_block);
    // The expected line repeats Y10, where the arc ended, but leaves X out.
    nc_move(10, 10, 50, 0);
    (void)nc_end_part(nc_part_link_block);
    (void)nc_link_move();
    return 1;
}

constexpr cycle_stage_fn no_stage = nullptr;

cyc3d_class make_class() {
    cyc3d_class c;
    // The assignment through the base reference fills the common head and leaves the other members
    // of c as constructed. In the stage table the position decides which stage a function serves,
    // so the empty slots before fake_computation must keep their number.
    static_cast<cycle_class&>(c) = cycle_class_head(
        &g_cyc3d_class, 77, 1, 0, 1, 1, 2024, "NC Layer Test Cycle", "kvTest",
        {no_stage, no_stage, no_stage, no_stage, no_stage, no_stage, no_stage, no_stage, no_stage, no_stage, no_stage, no_stage, no_stage,
         fake_computation, no_stage, no_stage});
    return c;
}

std::vector<std::string> run(const std::string& pcf, const std::vector<std::string>& extra,
                             const char* output) {
    testkit::write_file("job.pcf", pcf);
    // The modal state is global, and without the reset the second run would leave out words that
    // the first had already written.
    g_nc_state = nc_state{};  // the modal state of a fresh process
    cyc3d_class c = make_class();
    std::vector<std::string> args{"kvTest", "-Sjob.pcf"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(start_and_run(&c, args), 0);
    // The context still points at c, which ends with this function.
    nc_set_context(nullptr);
    std::vector<std::string> lines;
    // Object numbers depend on how many objects came before, so "oM[12](" becomes "oM[#](".
    // Exchange file lines such as "oM( z[/50] )" have no number there and pass unchanged.
    const std::regex number(R"((o[MLAP])\[\d+\]\()");
    std::istringstream in(testkit::read_file(output));
    for (std::string l; std::getline(in, l);) lines.push_back(std::regex_replace(l, number, "$1[#]("));
    return lines;
}

// The lines from the first one that starts with the given text.
std::vector<std::string> from(const std::vector<std::string>& lines, const std::string& start) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(start, 0) == 0) return std::vector<std::string>(lines.begin() + static_cast<long>(i), lines.end());
    }
    // An empty result makes the size assertion in the caller fail when the start line is absent.
    return {};
}

// Both tests append their own output parameter to this text, so the last line needs its newline.
const char* const base_pcf =
    "  polySource    :=  \"part.3df\"\n"
    "  toolDiameter  :=  10\n"
    "  NCOutp        :=  true\n"
    "  writeAlias    :=  true\n";

TEST(NcCycleRun, PofLines) {
    testkit::scratch_dir dir;
    const auto lines = run(std::string(base_pcf) + "  pofFilename := \"out.pof\"\n", {}, "out.pof");
    auto body = from(lines, "10: cycleFct(");
    // The size is unsigned, so cutting six lines from a shorter body would wrap to a huge length.
    // The assertion has to stop the test first.
    ASSERT_GE(body.size(), 6u);
    body.resize(body.size() - 6);  // time, elapsed, sigstat, EOC frame, cycleEnd
    // The first-position frame opens before "G0 Z50" and closes after "G0 X0 Y0", since the
    // approach is split into Z first and then X and Y. The FX and FZ words are defined once with
    // 800 and 200, and later feed changes just select one of them.
    EXPECT_EQ(body, (std::vector<std::string>{
                        "10: cycleFct(kvCycle)",
                        "10: arg(F:clearancePlane:=50.0000)",
                        "10: CPLANE(50)",
                        "10: arg(F:retractPlane:=50.0000)",
                        "10: RPLANE(50)",
                        "10: arg(F:clearanceDistance:=2.0000)",
                        "10: CDIST(2)",
                        "10: T(3)",
                        "10: arg(I:\"compRegisterChanged\":=0)",
                        "10: aliasDef(FX,FX,800,1)",
                        "10: aliasDef(FZ,FZ,200,1)",
                        "10: aliasDef(S,S,5000,1)",
                        "10: aliasUse(S)",
                        "10: S(5000)",
                        "10: SR(clockwise)",
                        "10: tr(S)",
                        "10: tr(SR)",
                        "10: FX(800)",
                        "10: FZ(200)",
                        "10: aliasUse(FX)",
                        "10: tr(FX)",
                        "12: beg ctx 3dPath usg(poly)",
                        "12: G 1 apprch",
                        "31: oM[#]( z[/50] )",
                        "10: nctx(BFP)",
                        "10: nctx(0)",
                        "10: arg(I:firstPosition:=1)",
                        "32: G0 Z50",
                        "31: oM[#]( x[/0] y[/0] )",
                        "10: arg(I:firstPosition:=0)",
                        "32: G0 X0 Y0",
                        "10: arg(I:firstPosition:=0)",
                        "10: proc(firstPosition3D)",
                        "10: nctx(AFP)",
                        "10: nctx(0)",
                        "10: aliasUse(FZ)",
                        "10: tr(FZ)",
                        "31: oL[#]( z[/5] )",
                        "32: G1 Z5",
                        "10: aliasUse(FX)",
                        "10: tr(FX)",
                        "31: oL[#]( x[/10] )",
                        "32: G1 X10",
                        "31: oA[#]( o[+] x[/10/10] y[/10/5] )",
                        "32: G3 X10 Y10 I10 J5",
                        "12: end ctx 3dPath usg(poly)",
                        "12: beg ctx link",
                        "31: oM[#]( y[/10] z[/50] )",
                        "32: G0 Y10 Z50",
                        "12: end ctx link",
                        "12: clr all",
                    }));
}

TEST(NcCycleRun, ExchangeFile) {
    testkit::scratch_dir dir;
    const auto lines = run(std::string(base_pcf) + "  geoOut := \"out.kvx\"\n", {"-PCF"}, "out.kvx");
    const auto body = from(lines, " oPOF( L10[ cycleFct(");
    // The exchange file wraps text lines as L followed by the channel number and writes objects
    // without a number. The context lines of channel 12 and the first-position frame do not appear
    // between these moves. The entries before this tail are not compared, except for the opening
    // cycleFct line.
    const std::vector<std::string> expected_tail{
        " oPOF( L10[ aliasUse(FX) ] )",
        " oPOF( L10[ tr(FX) ] )",
        "   oM( z[/50] )",
        " oPOF( L32[ G0 Z50 ] )",
        "   oM( x[/0] y[/0] )",
        " oPOF( L32[ G0 X0 Y0 ] )",
        " oPOF( L10[ aliasUse(FZ) ] )",
        " oPOF( L10[ tr(FZ) ] )",
        "   oL( z[/5] )",
        " oPOF( L32[ G1 Z5 ] )",
        " oPOF( L10[ aliasUse(FX) ] )",
        " oPOF( L10[ tr(FX) ] )",
        "   oL( x[/10] )",
        " oPOF( L32[ G1 X10 ] )",
        "   oA( o[+] x[/10/10] y[/10/5] )",
        " oPOF( L32[ G3 X10 Y10 I10 J5 ] )",
        "   oM( y[/10] z[/50] )",
        " oPOF( L32[ G0 Y10 Z50 ] )",
        " oPOF( L0[ cycleEnd(NC Layer Test Cycle) ] )",
    };
    // Stepping back from the end by the tail length is valid only if the body is at least that
    // long.
    ASSERT_GE(body.size(), expected_tail.size());
    EXPECT_EQ(body.front(), " oPOF( L10[ cycleFct(kvCycle) ] )");
    EXPECT_EQ(std::vector<std::string>(body.end() - static_cast<long>(expected_tail.size()), body.end()),
              expected_tail);
}

}  // namespace
}  // namespace cycle_test
