// The pocket's parameters stage run in-process on parameter files: the keys of each table
// and their word forms, pairs where the later key wins, the word record of unknown move
// words, the tool text handed to the kernel (radius, step ratio, start point) and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_params.h"
#include "pocket/cycle/pocket_prepare.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// A closed 10 by 10 square, counter-clockwise from the origin. Each bracket holds start and end
// value, so the first line runs from (0, 0) to (10, 0). It is the geometry of the runs that give
// none of their own.
constexpr const char* square_body =
    "oContour( ) {\n oL( x[0/10] y[0/0] )\n oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/10] )\n"
    " oL( x[0/0] y[10/0] )\n}\n";

// The code stays -1 when the cycle does not start, which keeps a failed start apart from the
// result 0 of a good run.
struct params_run_result {
    int code = -1;
    std::string out;
};

// Writes the parameter file and its geometry under relative names, then starts and runs the cycle
// in this process while its output is captured. The caller needs a scratch_dir beforehand. The run
// leaves its results in pocket_cycle_class, pocket_settings and g_pocket_state, where the tests
// read them.
params_run_result run_params_pocket(const std::string& keys, const std::string& geometry = square_body,
                      const char* m_arg = nullptr) {
    testkit::write_file("tmp.pcf", "geoSource := in.kvx\n" + keys);
    testkit::write_file("in.kvx", testkit::kvx_file(geometry));
    const char* argv[] = {"kvCCP", "-stmp", "-POF", m_arg};
    params_run_result r;
    r.out = testkit::capture_stdout([&] {
        // A non-zero result means the cycle started. Without m_arg the count is 3, so the null
        // pointer in the fourth place is not passed as an argument. The channels are freed whether
        // or not the start succeeded.
        if (cycle_start(&pocket_cycle_class, argv, m_arg != nullptr ? 4 : 3, cycle_start_full) != 0) {
            r.code = cycle_run(&pocket_cycle_class);
        }
        cycle_channels_free(&pocket_cycle_class);
    });
    return r;
}

// Fields that the cases below read, back to the class's starting values.
void reset_fields() {
    // The class object is global and lives through all runs of the test program, so a value set by
    // one case would look like a default in the next. Several starting values are not 0, for
    // example plungeType 2 and oriAutomatic 2, and must be kept in step with the class.
    pocket_class& c = pocket_cycle_class;
    c.reference_flag = 0;
    c.reference_radius = 10;
    // The frame text is owned by the class, so it is freed before the pointer is cleared.
    sys_free(c.frame);
    c.frame = nullptr;
    c.frameOn = c.frameOff = 0;
    c.leavingType = c.approachType = c.stockMovement = 0;
    c.strategy = 0;
    c.plungeType = 2;
    c.retractEachPlane = 1;
    c.stock = 0;
    c.filletCorners = 0;
    c.plungeAtLastPosition = 1;
    c.approachLength = c.leavingLength = 0;
    c.orientation = 1;
    c.oriAutomatic = 2;
    c.edgeMovement = 0;
    c.generateRif = c.evaluateRif = 0;
    c.startExplicit = 0;
    c.inch = 0;
    g_pocket_state.pocket_reduce_contours = 1;
    g_pocket_state.pocket_spiral = 0;
    g_pocket_state.pocket_infeed_radius = 0;
    g_pocket_state.pocket_fillet_radius = 0;
    pocket_settings->gen_rif = 0;
}

// The keys are parameter lines in file order, which matters where two of them set the same field.
// The check runs after the cycle, and the name becomes part of the gtest name, so it may hold only
// letters and digits.
struct field_case {
    const char* name;
    const char* keys;
    std::function<void(const pocket_class&)> check;
};

class PocketParameterFields : public ::testing::TestWithParam<field_case> {};

// The tool diameter of 10 precedes the keys of each case, and the expected factors and limits are
// worked out from it. The run must end with 0 before the fields mean anything, and its output is
// shown if it does not.
TEST_P(PocketParameterFields, KeySetsItsField) {
    testkit::scratch_dir dir;
    reset_fields();
    const field_case& fc = GetParam();
    const params_run_result r = run_params_pocket(std::string("toolDiameter := 10\n") + fc.keys);
    EXPECT_EQ(r.code, 0) << r.out;
    fc.check(pocket_cycle_class);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PocketParameterFields,
    ::testing::Values(
        field_case{"ReferenceDiameterSetsTheFlagWhateverTheSwitchSays",
                   "useReferenceToolDiameter := false\nreferenceToolDiameter := 8\n",
                   [](const pocket_class& c) {
                       // The reference diameter sets the flag because it stands after the switch
                       // in the file. Diameter 8 is stored as radius 4.
                       EXPECT_EQ(c.reference_flag, 1);
                       EXPECT_EQ(c.reference_radius, 4);
                   }},
        field_case{"LaterUseReferenceDiameterClearsIt", "referenceToolDiameter := 8\nuseReferenceDiameter := yes\n",
                   [](const pocket_class& c) { EXPECT_EQ(c.reference_flag, 0); }},
        field_case{"FrameOfSixValues", "frame := \"1,2,3,4,5,6\"\nframeOn := true\n",
                   [](const pocket_class& c) {
                       // The frame text and its switch are released at the end of the
                       // last level.
                       EXPECT_EQ(c.frame, nullptr);
                       // Cleared by the run, not by a rejected key: six values are a valid frame.
                       EXPECT_EQ(c.frameOn, 0);
                   }},
        field_case{"FrameOfThreeValuesIsDroppedWithItsSwitch", "frame := \"1,2,3\"\nframeOn := true\n",
                   [](const pocket_class& c) {
                       // Here the text is refused for having three values. Its switch goes with
                       // it, even though frameOn := true comes later in the file.
                       EXPECT_EQ(c.frame, nullptr);
                       EXPECT_EQ(c.frameOn, 0);
                   }},
        field_case{"TrueWithTrailingBlankUnquoted", "filletCorners := true \n",
                   [](const pocket_class& c) { EXPECT_EQ(c.filletCorners, 1); }},
        field_case{"RetractEachPlaneOnlyFalseClears", "retractEachPlane := no\n",
                   [](const pocket_class& c) { EXPECT_EQ(c.retractEachPlane, 1); }},
        field_case{"RetractEachPlaneFalseButStockSetsItAgain", "retractEachPlane := false\nstock := true\n",
                   [](const pocket_class& c) {
                       // The stock key comes second and turns the retract on again. The class
                       // field and the kernel's copy have to agree.
                       EXPECT_EQ(c.retractEachPlane, 1);
                       EXPECT_EQ(g_pocket_state.pocket_retract_each_plane, 1);
                   }},
        field_case{"RetractEachPlaneFalse", "retractEachPlane := false\n",
                   [](const pocket_class& c) {
                       // Only the word "false" clears this field. The word "no" in the earlier
                       // case leaves it at 1.
                       EXPECT_EQ(c.retractEachPlane, 0);
                       EXPECT_EQ(g_pocket_state.pocket_retract_each_plane, 0);
                   }},
        field_case{"FactorsScaleByTheDiameter", "approachLength := 3\napproachFactor := 0.2\nleavingFactor := 0.3\n",
                   [](const pocket_class& c) {
                       // A factor is multiplied by the tool diameter: 0.2 * 10 = 2 replaces the
                       // approach length of 3 given before it, and 0.3 * 10 = 3 gives the leaving
                       // length.
                       EXPECT_DOUBLE_EQ(c.approachLength, 2);
                       EXPECT_DOUBLE_EQ(c.leavingLength, 3);
                   }},
        field_case{"MoveWords", "leavingType := quarterCircle\napproachType := halfCircle\nstockMovement := rapid\n",
                   [](const pocket_class& c) {
                       // Leaving and approach types have separate word lists. halfCircle is valid
                       // for the approach, and the next case shows that it gives 0 as a leaving
                       // type.
                       EXPECT_EQ(c.leavingType, 3);
                       EXPECT_EQ(c.approachType, 4);
                       EXPECT_EQ(c.stockMovement, 1);
                       // The run stage sets the kernel's stock movement per level (0 for a
                       // level of one contour), so only the field is checked here.
                   }},
        field_case{"HalfCircleIsNoLeavingType", "leavingType := halfCircle\n",
                   [](const pocket_class& c) { EXPECT_EQ(c.leavingType, 0); }},
        field_case{"StrategyAndPlunge", "strategy := openPocket\nplungeType := ramp\n",
                   [](const pocket_class& c) {
                       // The strategy is held in three places, the class, a kernel switch and the
                       // settings record, and one key has to reach them all.
                       EXPECT_EQ(c.strategy, 5);
                       EXPECT_EQ(g_pocket_state.pocket_open_pocket_on, 1);
                       EXPECT_EQ(c.plungeType, 3);
                       EXPECT_EQ(pocket_settings->strategy, 5);
                       EXPECT_EQ(pocket_settings->macro_tmode, 3);
                   }},
        field_case{"WordsAreCaseSensitive", "strategy := OutsideIn\norientation := Clockwise\noriAutomatic := Single\n",
                   [](const pocket_class& c) {
                       // Words with a capital first letter do not match. For strategy and
                       // orientation the result equals the starting value, but oriAutomatic falls
                       // from its starting value 2 to 0, so there an unknown word does change the
                       // field.
                       EXPECT_EQ(c.strategy, 0);
                       EXPECT_EQ(c.orientation, 1);
                       EXPECT_EQ(c.oriAutomatic, 0);
                   }},
        field_case{"EdgeMovementOtherWordKeepsTheField", "edgeMovement := maybe\n",
                   [](const pocket_class& c) { EXPECT_EQ(c.edgeMovement, 0); }},
        // With the reference tool given the run does not need a rest dump file.
        field_case{"EvaluateRifSwitchesGenerationOff",
                   "generateRif := true\nevaluateRif := true\nreferenceToolDiameter := 8\n",
                   [](const pocket_class& c) {
                       // Evaluating wins over generating, although both keys are true. The
                       // settings copy must be switched off as well.
                       EXPECT_EQ(c.generateRif, 0);
                       EXPECT_EQ(c.evaluateRif, 1);
                       EXPECT_EQ(pocket_settings->gen_rif, 0);
                   }},
        field_case{"FalseTests", "reduceContours := no\nplungeAtLastPosition := false\n",
                   [](const pocket_class& c) {
                       // For this key "no" does not count as false, so the contours are still
                       // reduced.
                       EXPECT_EQ(g_pocket_state.pocket_reduce_contours, 1);
                       EXPECT_EQ(c.plungeAtLastPosition, 0);
                   }},
        // Single cuts are shortened by the tool radius unless the job says "false".
        field_case{"OptimizeSingleCutIsOnWithoutTheKey", "",
                   [](const pocket_class&) { EXPECT_EQ(g_pocket_state.pocket_optimize_single_cut, 1); }},
        field_case{"OptimizeSingleCutFalse", "optimizeSingleCut := false\n",
                   [](const pocket_class&) { EXPECT_EQ(g_pocket_state.pocket_optimize_single_cut, 0); }},
        field_case{"ReduceContoursFalse", "reduceContours := false\nspiral := true\n",
                   [](const pocket_class&) {
                       EXPECT_EQ(g_pocket_state.pocket_reduce_contours, 0);
                       EXPECT_EQ(g_pocket_state.pocket_spiral, 1);
                   }},
        field_case{"RadiiLimitedToAQuarterStep", "infeedLength := 4\ninfeedRadius := 3\nfilletRadius := 0.5\n",
                   [](const pocket_class& c) {
                       // With an infeed length of 4 the limit is 4 / 4 = 1. The radius 3 is cut to
                       // 1 for the kernel while the class field keeps the 3 that was given. The
                       // fillet radius 0.5 is below the limit and passes unchanged.
                       EXPECT_DOUBLE_EQ(c.infeedRadius, 3);
                       EXPECT_DOUBLE_EQ(g_pocket_state.pocket_infeed_radius, 1);
                       EXPECT_DOUBLE_EQ(g_pocket_state.pocket_fillet_radius, 0.5);
                   }},
        field_case{"RestFileNamePointsIntoTheSettings", "rifSource := rest.rif\n",
                   [](const pocket_class& c) {
                       // Fatal, because the text comparison below reads through the pointer.
                       ASSERT_NE(c.rifSource, nullptr);
                       EXPECT_STREQ(c.rifSource, "rest.rif");
                       // Compares addresses, not text. The field points into the settings' own
                       // buffer, so unlike the frame text it must not be freed through the class.
                       EXPECT_EQ(c.rifSource, pocket_settings->rif_name.data());
                   }}),
    [](const ::testing::TestParamInfo<field_case>& pi) { return std::string(pi.param.name); });

TEST(PocketParameterWords, UnknownMoveWordGivesZeroAndTheWordRecordOnChannelFour) {
    testkit::scratch_dir dir;
    reset_fields();
    const std::string keys = "toolDiameter := 10\nleavingType := sideways\nstockMovement := fast\n";
    // Counts the records by their line in the captured output, resuming the search one character
    // after each hit.
    auto rule_lines = [](const std::string& out) {
        int n = 0;
        for (std::size_t at = out.find("4: ---\n"); at != std::string::npos; at = out.find("4: ---\n", at + 1)) ++n;
        return n;
    };
    params_run_result r = run_params_pocket(keys, square_body, "-M1");
    // An unknown word is not an error: the run goes on with type 0 and ends normally.
    EXPECT_EQ(r.code, 0);
    // The line output shows a channel-4 record as a rule: one for each word.
    EXPECT_EQ(rule_lines(r.out), 2) << r.out;
    // Type 0 is the same value that a missing key gives, so the record is the only sign that a
    // word was not understood.
    EXPECT_EQ(pocket_cycle_class.leavingType, 0);
    EXPECT_EQ(pocket_cycle_class.stockMovement, 0);
    // Channel 4 is only registered with -M 1 or more.
    r = run_params_pocket(keys);
    EXPECT_EQ(r.code, 0);
    // The same keys without -M1 leave no trace in the output, though the fields are set in the
    // same way.
    EXPECT_EQ(rule_lines(r.out), 0) << r.out;
    // Known words give no record.
    r = run_params_pocket("toolDiameter := 10\nleavingType := none\nstockMovement := contour\n", square_body, "-M1");
    EXPECT_EQ(rule_lines(r.out), 0) << r.out;
}

// The parameters reach the kernel through the tool text, so this test covers both its writing and
// its reading. Diameter 10 arrives as radius 5 and the infeed factor 0.4 as 0.4 * 0.99 = 0.396.
TEST(PocketToolText, RadiusStepRatioAndStartReachTheKernel) {
    testkit::scratch_dir dir;
    reset_fields();
    params_run_result r = run_params_pocket("toolDiameter := 10\ninfeedFactor := 0.4\nstartExplicit := true\n"
                              "startX := 3\nstartY := -4\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_DOUBLE_EQ(g_pocket_state.pocket_tool_radius, 5.0);
    EXPECT_NEAR(g_pocket_state.pocket_step_ratio, 0.4 * 0.99, 1e-12);
    EXPECT_EQ(g_pocket_state.pocket_start_given, 1);
    EXPECT_EQ(g_pocket_state.pocket_start_point.x, 3);
    EXPECT_EQ(g_pocket_state.pocket_start_point.y, -4);
    EXPECT_EQ(pocket_settings->zustell_ok, 1);
    // A start point object of the input gives the start when the parameters do not.
    reset_fields();
    // No start keys this time. The oP point (6, 7) placed ahead of the square supplies the start,
    // and the run itself sets startExplicit, which reset_fields had cleared.
    r = run_params_pocket("toolDiameter := 10\n",
                   std::string("oContour( ) {\n oP( x[6] y[7] )\n}\n") + square_body);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(pocket_cycle_class.startExplicit, 1);
    EXPECT_EQ(g_pocket_state.pocket_start_given, 1);
    EXPECT_EQ(g_pocket_state.pocket_start_point.x, 6);
    EXPECT_EQ(g_pocket_state.pocket_start_point.y, 7);
    // The kernel has to work with the same tolerance as the cycle class.
    EXPECT_DOUBLE_EQ(g_pocket_state.pocket_epsilon, pocket_cycle_class.epsilon);
}

// A step_ratio of 0 means that the ratio is not checked, for a run whose tool is refused.
struct tool_text_case {
    const char* name;
    const char* keys;
    const char* record;  // the error record sent
    double step_ratio;
};

class PocketToolTextErrors : public ::testing::TestWithParam<tool_text_case> {};

// Looks for the error record in the captured output. The exit code is not part of the check.
TEST_P(PocketToolTextErrors, Message) {
    testkit::scratch_dir dir;
    reset_fields();
    const tool_text_case& tc = GetParam();
    const params_run_result r = run_params_pocket(tc.keys);
    EXPECT_NE(r.out.find(tc.record), std::string::npos) << r.out;
    if (tc.step_ratio > 0) {
        EXPECT_NEAR(g_pocket_state.pocket_step_ratio, tc.step_ratio, 1e-12);
    }
    // The error flag and the signal are global and outlast the run, so they are cleared for the
    // tests that follow in this process.
    g_pocket_state.pocket_error_flag = 0;
    pocket_cycle_class.signal_in = 0;
}

// The first tool has a radius of 0.000005 and is refused. In the second the negative factor is
// reported and the ratio 0.5 takes its place, giving 0.5 * 0.99 = 0.495.
INSTANTIATE_TEST_SUITE_P(
    Table, PocketToolTextErrors,
    ::testing::Values(tool_text_case{"TinyTool", "toolDiameter := 0.00001\n", "0: error(1511)\n", 0},
                      tool_text_case{"NegativeStep", "toolDiameter := 10\ninfeedFactor := -0.2\n",
                                     "0: error(1502)\n", 0.5 * 0.99}),
    [](const ::testing::TestParamInfo<tool_text_case>& pi) { return std::string(pi.param.name); });

// The class holds angles in radians and the settings in degrees. Helix angle 30 becomes about
// 0.5236 once. If a run converted the value left by the run before, it would shrink with each
// repetition, so two further runs without the keys must both give the defaults of 20 and 10
// degrees.
TEST(PocketAngles, AnAngleIsConvertedOnceAndLaterRunsWithoutTheKeyStartFromTheDefault) {
    testkit::scratch_dir dir;
    reset_fields();
    // References to the globals, so the checks below see what the latest run wrote.
    const pocket_class& c = pocket_cycle_class;
    const pocket_settings_record& s = *pocket_settings;
    ASSERT_EQ(run_params_pocket("toolDiameter := 10\nhelixPlungeAngle := 30\nhelixAngleResolution := 12\n").code, 0);
    EXPECT_NEAR(c.plunge_angle, 30 * pocket_degree, 1e-15);
    EXPECT_NEAR(c.helixAngleResolution, 12 * pocket_degree, 1e-15);
    // The settings copies keep the degrees that the parameter-file writer writes back.
    EXPECT_EQ(s.macro_tswin, 30.0);
    EXPECT_EQ(s.macro_iwin, 12.0);
    for (int run = 1; run < 3; ++run) {
        ASSERT_EQ(run_params_pocket("toolDiameter := 10\n").code, 0) << run;
        EXPECT_NEAR(c.plunge_angle, 20 * pocket_degree, 1e-15) << run;
        EXPECT_NEAR(c.helixAngleResolution, 10 * pocket_degree, 1e-15) << run;
    }
}

// Calls the reader directly, without a parameter file, so each form of the text can be tried on
// its own.
TEST(PocketToolText, ReaderTable) {
    struct row {
        const char* text;
        int result;
        double radius, ratio;
        int start;
    };
    // A missing ZM and a ZM of 1 both end at 0.5 * 0.99 = 0.495, while 0.25 gives 0.2475. The
    // fourth row has no blank between ZM and XA, so values must end where the number ends. A start
    // needs both XA and YA: the last row gives one of them and gets no start.
    for (const row& t : {row{"TI0.0 R5.0000 ZM0.500000", 0, 5, 0.495, 0},
                         row{"TI0.0 R2.5000", 0, 2.5, 0.495, 0},
                         row{"TI0.0 R2.5000 ZM1.000000", 0, 2.5, 0.495, 0},
                         row{"TI0.0 R2.5000 ZM0.250000XA1.0000 YA2.0000", 0, 2.5, 0.2475, 1},
                         row{"TI0.0 R2.5000 XA1.0000", 0, 2.5, 0.495, 0}}) {
        // What a previous run left: the reader starts the kernel's start search and the outer
        // orientation afresh.
        g_pocket_state.pocket_start_given = 1;
        g_pocket_state.pocket_start_switch = 1;
        g_pocket_state.pocket_start_node = 5;
        g_pocket_state.pocket_outer_orientation = -1;
        EXPECT_EQ(pocket_parse_tool_text(t.text), t.result) << t.text;
        EXPECT_DOUBLE_EQ(g_pocket_state.pocket_tool_radius, t.radius) << t.text;
        EXPECT_NEAR(g_pocket_state.pocket_step_ratio, t.ratio, 1e-12) << t.text;
        EXPECT_EQ(g_pocket_state.pocket_start_given, t.start) << t.text;
        EXPECT_EQ(g_pocket_state.pocket_start_switch, 0) << t.text;
        EXPECT_EQ(g_pocket_state.pocket_start_node, -1) << t.text;
        EXPECT_EQ(g_pocket_state.pocket_outer_orientation, 0) << t.text;
    }
    // A radius this small is refused with -1, while the rows above return 0. The refusal leaves
    // the error flag set, so it is cleared afterwards.
    EXPECT_EQ(pocket_parse_tool_text("TI0.0 R0.00005"), -1);
    g_pocket_state.pocket_error_flag = 0;
}

}  // namespace
}  // namespace tarnwick
