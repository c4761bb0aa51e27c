// The pocket cycle class run in-process: the opening records and the channels of the init
// stage, the parameter echo, the required keys, the parameter-file readers with and without
// the definitions file, the end stage's signal, and the message numbers of kernel errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/output/pof_writer.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/run_start.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// code stays -1 when cycle_start returns zero, so a run that never began can be told from one that
// ended with a stage's code.
struct cycle_run_result {
    int code = -1;
    std::string out;
};

// The geometry source "in.kvx" of the parameter files below: one square.
void write_geometry() {
    testkit::write_file("in.kvx", testkit::kvx_file("oContour( ) {\n oL( x[0/10] y[0/0] )\n"
                                                    " oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/10] )\n"
                                                    " oL( x[0/0] y[10/0] )\n}\n"));
}

// Runs the pocket class as the runners do, on a parameter file of the given text.
cycle_run_result run_cycle_pocket(const std::string& pcf, const std::string& name = "tmp",
                      const std::string& file = "tmp.pcf") {
    // Both files get relative names, so a testkit::scratch_dir has to exist before the call; the
    // tests below construct one first.
    testkit::write_file(file, pcf);
    write_geometry();
    // The name follows "-s" without a blank, and without an extension by default: "tmp" gives
    // "-stmp" for the file tmp.pcf. Name and file are separate parameters so that a test can also
    // pass a name that carries its extension.
    const std::string file_arg = "-s" + name;
    const char* argv[] = {"kvCCP", file_arg.c_str(), "-POF"};
    cycle_run_result r;
    r.out = testkit::capture_stdout([&] {
        if (cycle_start(&pocket_cycle_class, argv, 3, cycle_start_full) != 0) {
            r.code = cycle_run(&pocket_cycle_class);
        }
        // The class is one global object, so its channels are freed after a failed start too.
        // Otherwise the registrations of this run would still be there when the next one starts.
        cycle_channels_free(&pocket_cycle_class);
    });
    return r;
}

// The added newline ties the match to the end of an output line, so "0: layers(12)" is not found
// in "0: layers(12,30)". What stands before the match on its line is not compared.
bool has_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

// The answer depends on the channel list at the time of the call, so ask between the run and
// cycle_channels_free.
bool is_registered(const cycle_class& c, int channel) {
    for (const cycle_channel& ch : c.channels) {
        if (ch.number == channel) return true;
    }
    return false;
}

// The smallest parameter text with which a run ends with code 0. It ends in a newline so that
// tests can append further keys directly.
constexpr const char* cycle_base_pcf = "geoSource := in.kvx\ntoolDiameter := 10\n";

TEST(PocketCycle, ClassHead) {
    EXPECT_EQ(pocket_cycle_class.cycle_code, 1100);
    EXPECT_EQ(pocket_cycle_class.version_major, 6);
    EXPECT_EQ(pocket_cycle_class.version_year, 2001);
    EXPECT_STREQ(pocket_cycle_class.short_name, "kvCCP");
    EXPECT_STREQ(pocket_cycle_class.default_message_file, "cvpocktl.loc");
}

// One set of extra keys and what the init stage makes of it. A channel that stands in neither list
// is not checked, so an empty list means no claim, not an empty class.
struct layer_case {
    const char* name;
    const char* extra;
    const char* layers_line;
    std::vector<int> registered;
    std::vector<int> unregistered;
};

class PocketCycleLayers : public ::testing::TestWithParam<layer_case> {};

// Start and run are written out here instead of using run_cycle_pocket, because that helper frees
// the channels before it returns and the registrations could no longer be looked at.
TEST_P(PocketCycleLayers, InitListsLayersAndRegistersChannels) {
    testkit::scratch_dir dir;
    const layer_case& lc = GetParam();
    std::vector<int> seen_registered;
    testkit::write_file("tmp.pcf", std::string(cycle_base_pcf) + lc.extra);
    write_geometry();
    const char* argv[] = {"kvCCP", "-stmp", "-POF"};
    int code = -1;
    const std::string out = testkit::capture_stdout([&] {
        // A fatal assertion inside the lambda leaves just the lambda. The checks after the capture
        // still run and then find code at -1.
        ASSERT_NE(cycle_start(&pocket_cycle_class, argv, 3, cycle_start_full), 0);
        code = cycle_run(&pocket_cycle_class);
        // The channels are looked up after the run, when the init stage has registered them, and
        // before the free below.
        for (int ch : lc.registered) EXPECT_TRUE(is_registered(pocket_cycle_class, ch)) << ch;
        for (int ch : lc.unregistered) EXPECT_FALSE(is_registered(pocket_cycle_class, ch)) << ch;
        cycle_channels_free(&pocket_cycle_class);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(has_line(out, lc.layers_line)) << out;
    EXPECT_TRUE(has_line(out, "0: cycle(Varnholt 2D Contour Parallel Pocket Cycle)"));
    EXPECT_TRUE(has_line(out, "0: msgFile(cvpocktl.loc)"));
    EXPECT_TRUE(has_line(out, "0: cycleEnd(Varnholt 2D Contour Parallel Pocket Cycle)"));
}

// The layers record names fewer channels than are registered: the plain run has 0, 1, 2, 10, 11,
// 12 and 31 but lists 12 alone. NCOutp adds 3 and 32, and the two further keys of the last case
// together add 30 and 33. The list is in ascending order, and "True" with a capital leaves the
// output off.
INSTANTIATE_TEST_SUITE_P(
    Cases, PocketCycleLayers,
    ::testing::Values(
        layer_case{"Plain", "", "0: layers(12)", {0, 1, 2, 10, 11, 12, 31}, {3, 4, 30, 32, 33, 35, 36, 41, 42}},
        layer_case{"NcOutput", "NCOutp := true\n", "0: layers(3,12,32)", {3, 32}, {30, 33}},
        layer_case{"NcOutputNotExactlyTrue", "NCOutp := True\n", "0: layers(12)", {}, {3, 32}},
        layer_case{"AllLayers", "NCOutp := true\ndrillPointsOutp := true\noriginalOutp := true\n",
                   "0: layers(3,12,30,32,33)", {3, 30, 32, 33}, {}}),
    [](const ::testing::TestParamInfo<layer_case>& pi) { return std::string(pi.param.name); });

// The geometry source is given and the tool diameter is not, so the error record names just the
// missing key. The cycleEnd record must still follow, since it closes the job that the cycle
// record opened.
TEST(PocketCycle, MissingRequiredKeysFailTheParametersStageAndStillEnd) {
    testkit::scratch_dir dir;
    const cycle_run_result r = run_cycle_pocket("geoSource := in.kvx\n");
    EXPECT_EQ(r.code, 21);
    EXPECT_TRUE(has_line(r.out, "0: error(1,(toolDiameter))")) << r.out;
    EXPECT_TRUE(has_line(r.out, "0: cycleEnd(Varnholt 2D Contour Parallel Pocket Cycle)"));
}

// The helper writes in.kvx, so other.kvx does not exist in the scratch directory. Both required
// keys are present, yet the run fails with the same code 21 as for a missing key; the record
// number, 6 instead of 1, tells the two apart.
TEST(PocketCycle, MissingGeometryFileFailsTheParametersStage) {
    testkit::scratch_dir dir;
    const cycle_run_result r = run_cycle_pocket("geoSource := other.kvx\ntoolDiameter := 10\n");
    EXPECT_EQ(r.code, 21);
    EXPECT_TRUE(has_line(r.out, "0: error(6,(other.kvx))")) << r.out;
    EXPECT_TRUE(has_line(r.out, "0: cycleEnd(Varnholt 2D Contour Parallel Pocket Cycle)"));
}

// An outer job is opened by hand and a failing pocket run is nested in it. If before is 0, the
// outer cycle record makes the level 1, and the failed run has to come back to 1. A second close
// by that run would take the level to 0 and end the outer job too early.
TEST(PocketCycle, FailedParametersCloseTheNestedJobOnce) {
    testkit::scratch_dir dir;
    cycle_class outer;
    outer.long_name = "Outer";
    // The level moves with the cycle and cycleEnd records that reach the POF line handler, so the
    // outer class needs that handler on channel 0 before it emits them.
    ASSERT_EQ(cycle_channel_register(&outer, 0, pof_line_handler(0), nullptr, 1), 1);
    // The level belongs to the process and not to a class, so the test compares with the value
    // found here instead of assuming 0.
    const int before = pof_job_level();
    (void)testkit::capture_stdout([&] { (void)emit_text_pair(&outer, 0, 103, "cycle", "Outer"); });
    ASSERT_EQ(pof_job_level(), before + 1);
    const cycle_run_result r = run_cycle_pocket("geoSource := in.kvx\n");
    EXPECT_EQ(r.code, 21);
    // The outer job stays open.
    EXPECT_EQ(pof_job_level(), before + 1) << r.out;
    (void)testkit::capture_stdout([&] { (void)emit_text_pair(&outer, 0, 104, "cycleEnd", "Outer"); });
    EXPECT_EQ(pof_job_level(), before);
    cycle_channels_free(&outer);
}

// Expected values in the units of the parameter file: step_over is the length before the check
// stage scales it, and the plunge angle is in degrees although the class holds radians. The keys
// come without geoSource, which the test puts in front.
struct parameter_case {
    const char* name;
    const char* keys;
    double step_over;
    int inch;
    double plunge_angle_deg;
    int stock;
    double depth;
};

class PocketParameters : public ::testing::TestWithParam<parameter_case> {};

TEST_P(PocketParameters, StageSetsTheFields) {
    testkit::scratch_dir dir;
    const parameter_case& pc = GetParam();
    const cycle_run_result r = run_cycle_pocket(std::string("geoSource := in.kvx\n") + pc.keys);
    EXPECT_EQ(r.code, 0) << r.out;
    // The check stage scales the lengths of small tools up.
    EXPECT_NEAR(pocket_cycle_class.step_over / g_pocket_state.pocket_scale, pc.step_over, 1e-12);
    EXPECT_EQ(pocket_cycle_class.inch, pc.inch);
    // The factor is pi/180, so the default of 20 degrees is compared as about 0.349 radians.
    EXPECT_NEAR(pocket_cycle_class.plunge_angle, pc.plunge_angle_deg * 0.017453292519943295, 1e-12);
    EXPECT_EQ(pocket_cycle_class.stock, pc.stock);
    EXPECT_EQ(pocket_cycle_class.depth, pc.depth);
    // Both stock modes, 1 and 2, count here: with stock on, the tool has to retract at each plane.
    // With stock off the field is left unchecked.
    if (pc.stock != 0) {
        EXPECT_EQ(pocket_cycle_class.retractEachPlane, 1);
    }
}

// The step-over is half the diameter unless a key sets it. A factor is multiplied by the diameter
// and beats a length: 0.2 * 10 = 2, although infeedLength says 3. A length of 12 with diameter 10
// is cut to 9.9, just under the full width. Signs are dropped, so diameter -8 gives 8 / 2 = 4 and
// depth -4 gives 4. Diameter 1.2 turns inch on without a key. Text values must match exactly:
// "Inch" and "true " with its blank have no effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, PocketParameters,
    ::testing::Values(
        parameter_case{"HalfDiameterByDefault", "toolDiameter := 10\n", 5, 0, 20, 0, 1},
        parameter_case{"InfeedFactor", "toolDiameter := 10\ninfeedFactor := 0.5\n", 5, 0, 20, 0, 1},
        parameter_case{"FactorOverridesLength", "toolDiameter := 10\ninfeedLength := 3\ninfeedFactor := 0.2\n", 2, 0,
                       20, 0, 1},
        parameter_case{"StepOverCapped", "toolDiameter := 10\ninfeedLength := 12\n", 9.9, 0, 20, 0, 1},
        parameter_case{"NegativeDiameterTakenAbsolute", "toolDiameter := -8\n", 4, 0, 20, 0, 1},
        parameter_case{"SmallToolIsInch", "toolDiameter := 1.2\n", 0.6, 1, 20, 0, 1},
        parameter_case{"InchByKey", "toolDiameter := 10\nlengthOfUnit := inch\n", 5, 1, 20, 0, 1},
        parameter_case{"InchKeyIsCaseSensitive", "toolDiameter := 10\nlengthOfUnit := Inch\n", 5, 0, 20, 0, 1},
        parameter_case{"RampAngleWins", "toolDiameter := 10\nhelixPlungeAngle := 30\nrampAngle := 10\n", 5, 0, 10, 0,
                       1},
        parameter_case{"StockForce", "toolDiameter := 10\nstock := force\ndepth := -4\n", 5, 0, 20, 2, 4},
        parameter_case{"StockTrailingBlankIsOff", "toolDiameter := 10\nstock := \"true \"\n", 5, 0, 20, 0, 1}),
    [](const ::testing::TestParamInfo<parameter_case>& pi) { return std::string(pi.param.name); });

// The file sets geoSource first and strategy last, and the echo has to show them the other way
// round. Comparing the two positions is enough; keys in between may change freely.
TEST(PocketCycle, ParameterEchoRunsNewestFirst) {
    testkit::scratch_dir dir;
    const cycle_run_result r = run_cycle_pocket("geoSource := in.kvx\ntoolDiameter := 10\nstrategy := outsideIn\n");
    const auto first = r.out.find("\"strategy\"");
    const auto last = r.out.find("\"geoSource\"");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
}

TEST(PocketCycle, DefinitionsFileReadUntilTheReaderIsSwitched) {
    testkit::scratch_dir dir;
    // The class's own reader, as at the start of a whole run (a level run before may have
    // switched it).
    pocketsub_run_start();
    // The definitions file carries the class's short name. It stays in place for all four runs, so
    // whether fromDef appears in the echo depends on the reader alone.
    testkit::write_file("kvCCP.def", "fromDef := yes\n");
    cycle_run_result r = run_cycle_pocket(cycle_base_pcf);
    EXPECT_NE(r.out.find("\"fromDef\""), std::string::npos) << r.out;
    // The switch hands back the class it was given. It is made between two runs of the same
    // parameter text, so the runs differ in nothing but the reader.
    EXPECT_EQ(pocket_set_file_reader(&pocket_cycle_class), &pocket_cycle_class);
    r = run_cycle_pocket(cycle_base_pcf);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find("\"fromDef\""), std::string::npos) << r.out;
    // The switch lasts: a name given with its extension in any case is read as it stands.
    r = run_cycle_pocket(cycle_base_pcf, "Job.PcF", "Job.PcF");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find("\"fromDef\""), std::string::npos);
    // The echo of toolDiameter shows that Job.PcF itself was opened; code 0 together with the
    // missing fromDef would not say which file supplied the keys.
    EXPECT_NE(r.out.find("\"toolDiameter\""), std::string::npos);
    // The start of a whole run puts the class's own reader back.
    pocketsub_run_start();
    r = run_cycle_pocket(cycle_base_pcf);
    EXPECT_NE(r.out.find("\"fromDef\""), std::string::npos);
}

// Two runs that differ in the retract plane alone, 5 and 50, under a clearance plane of 50. The
// length comparison holds because the first run has more moves to write.
TEST(PocketCycle, FinishReturnsToTheClearancePlaneWhenTheRetractPlaneIsLower) {
    testkit::scratch_dir dir;
    const std::string planes = std::string(cycle_base_pcf) + "clearancePlane := 50\n";
    cycle_run_result r = run_cycle_pocket(planes + "retractPlane := 5\n");
    const std::string with_lower = r.out;
    r = run_cycle_pocket(planes + "retractPlane := 50\n");
    // The run with the lower retract plane leaves the part at z 5, and the finish stage adds
    // the rapid to the clearance plane; with both planes at 50 the part ends there already.
    EXPECT_LT(r.out.size(), with_lower.size());
    const auto lowered = with_lower.find("]( z[/5] )\n");
    ASSERT_NE(lowered, std::string::npos) << with_lower;
    // The search starts at the move to z 5, because a move to z 50 earlier in the output would
    // otherwise satisfy it. What counts is that the tool goes up again after having been at 5.
    EXPECT_NE(with_lower.find("]( z[/50] )\n", lowered), std::string::npos) << with_lower;
    EXPECT_EQ(r.out.find("]( z[/5] )\n"), std::string::npos) << r.out;
}

// A run stage that reports a kernel error, put in place of the class's run stage.
int run_with_error(cycle_class* cycle) {
    (void)cycle;
    // Code 3020 is sent as message 1103, while the flag keeps the kernel's own number. The test
    // below checks both.
    pocket_error_message_number(3020);
    return 1;
}

// Three runs on the one global class: a normal one to initialise it, one with the failing stage,
// and a normal one again. The last shows that neither the flag nor the signal is carried over.
TEST(PocketCycle, KernelErrorSignalsOnlyTheRunThatRaisedIt) {
    testkit::scratch_dir dir;
    // signal_in is a field of the global class and may hold a value from an earlier test, so it is
    // cleared before the runs whose effect on it is checked.
    pocket_cycle_class.signal_in = 0;
    (void)run_cycle_pocket(cycle_base_pcf);  // the class is initialised from here on
    // This has to be a reference: assigning to a copy would leave the class's own stage table as
    // it was, and the normal run stage would be called.
    auto& slot = pocket_cycle_class.slots[static_cast<std::size_t>(cycle_slot::run)];
    const cycle_stage_fn saved = slot;
    slot = run_with_error;
    cycle_run_result r = run_cycle_pocket(cycle_base_pcf);
    // The real stage goes back right after the run, before anything is checked, so later tests do
    // not meet the failing one.
    slot = saved;
    EXPECT_TRUE(has_line(r.out, "0: error(1103)")) << r.out;
    EXPECT_EQ(pocket_cycle_class.signal_in, 1);
    EXPECT_EQ(g_pocket_state.pocket_error_flag, 3020);
    // The next run starts with a clear flag and ends without the signal.
    pocket_cycle_class.signal_in = 0;
    r = run_cycle_pocket(cycle_base_pcf);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(g_pocket_state.pocket_error_flag, 0);
    EXPECT_EQ(pocket_cycle_class.signal_in, 0);
}

// One kernel code with the message number it is sent as. flag_after tells the codes that mark the
// run as failed from those that are merely reported.
struct error_case {
    int code;
    const char* text;  // null: nothing sent
    int flag_after;    // the flag after sending from a clear flag
};

class PocketErrorNumbers : public ::testing::TestWithParam<error_case> {};

// The code goes to a cycle made just for this test, with a single channel, so the captured text is
// exactly the one record or nothing.
TEST_P(PocketErrorNumbers, MessageAndFlag) {
    const error_case& ec = GetParam();
    cycle_class c;
    ASSERT_EQ(cycle_channel_register(&c, 0, pof_line_handler(0), nullptr, 1), 1);
    cycle_class* const saved = g_pocket_state.pocket_current_cycle;
    g_pocket_state.pocket_current_cycle = &c;
    // Starting from zero lets flag_after 0 mean that the code left the flag alone.
    g_pocket_state.pocket_error_flag = 0;
    const std::string out = testkit::capture_stdout([&] { pocket_error_message_number(ec.code); });
    // The global pointer is put back before c goes out of scope; otherwise it would point to a
    // destroyed object.
    g_pocket_state.pocket_current_cycle = saved;
    cycle_channels_free(&c);
    if (ec.text == nullptr) {
        EXPECT_EQ(out, "");
    } else {
        EXPECT_EQ(out, std::string("0: error(") + ec.text + ")\n");
    }
    EXPECT_EQ(g_pocket_state.pocket_error_flag, ec.flag_after);
    g_pocket_state.pocket_error_flag = 0;
}

// The codes tried from 3001 to 3199 set the flag, while those from 3201 up and those below 3001
// leave it clear. Sending is a separate matter: 3210, 3298 and 0 send nothing, and 2999 sends 1511
// without setting the flag although 3199 sends the same number and does. Different codes may share
// a message, as 3023 and 3024 share 1106. In the last case 68556 - 65536 = 3020, so it behaves as
// 3020.
INSTANTIATE_TEST_SUITE_P(
    Table, PocketErrorNumbers,
    ::testing::Values(error_case{3001, "1101", 3001}, error_case{3023, "1106", 3023},
                      error_case{3024, "1106", 3024}, error_case{3029, "1500", 3029},
                      error_case{3040, "1511", 3040}, error_case{3123, "1522", 3123},
                      error_case{3030, "1522", 3030}, error_case{3250, "1510", 0},
                      error_case{3201, "1502", 0}, error_case{3255, "1518", 0},
                      error_case{3210, nullptr, 0}, error_case{3298, nullptr, 0},
                      error_case{0, nullptr, 0}, error_case{2999, "1511", 0},
                      error_case{3199, "1511", 3199},
                      // The code is taken as a 16-bit number.
                      error_case{3020 + 65536, "1103", 3020}),
    [](const ::testing::TestParamInfo<error_case>& pi) {
        // GoogleTest needs a different name for each case of a suite, so a code can stand in the
        // table once. The last one is named from the full value, Code68556.
        return "Code" + std::to_string(pi.param.code);
    });

// Five calls give four records, since 3210 has no message. 3042 is sent twice, so equal codes are
// not merged. 3021 then replaces 3042 in the flag, and 3254 sends 1513 but leaves the flag at
// 3021.
TEST(PocketErrorNumbers, RepeatedCodesAreSentEachTimeAndTheFlagKeepsTheLatest) {
    cycle_class c;
    ASSERT_EQ(cycle_channel_register(&c, 0, pof_line_handler(0), nullptr, 1), 1);
    cycle_class* const saved = g_pocket_state.pocket_current_cycle;
    g_pocket_state.pocket_current_cycle = &c;
    const std::string out = testkit::capture_stdout([&] {
        pocket_error_message_number(3042);
        pocket_error_message_number(3042);
        pocket_error_message_number(3021);
        pocket_error_message_number(3210);
        pocket_error_message_number(3254);
    });
    g_pocket_state.pocket_current_cycle = saved;
    cycle_channels_free(&c);
    EXPECT_EQ(out, "0: error(1115)\n0: error(1115)\n0: error(1104)\n0: error(1513)\n");
    EXPECT_EQ(g_pocket_state.pocket_error_flag, 3021);
    // The flag is global, so it is cleared for the tests that follow.
    g_pocket_state.pocket_error_flag = 0;
}

// The flag is set even when there is no current cycle to send a message through, so a kernel error
// raised outside a run still leaves its mark.
TEST(PocketErrorNumbers, NoCycleSendsNothingButKeepsTheFlag) {
    cycle_class* const saved = g_pocket_state.pocket_current_cycle;
    g_pocket_state.pocket_current_cycle = nullptr;
    pocket_error_message_number(3011);
    EXPECT_EQ(g_pocket_state.pocket_error_flag, 3011);
    g_pocket_state.pocket_current_cycle = saved;
    g_pocket_state.pocket_error_flag = 0;
}

}  // namespace
}  // namespace tarnwick
