// The pocket's keyword-file input: the keyword table and its parse kinds, the parameter file
// "tmp.pcf" written from the settings (golden texts, the date line masked), the parameters it
// sets, the tool reference entries, and a whole run from a keyword file.
#include <gtest/gtest.h>

#include <string>

#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "cycle/output/pof_writer.h"
#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "testkit/kvx_kit.h"
#include "testkit/pcf_text.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Feeds keyword text through the loader into the global settings, has the parameter file written
// from them, and checks both the file's text and the parameters set on the pocket cycle. The
// smaller tests do this in two steps, applying keywords and then writing, while the last ones
// drive a complete cycle start and run. Settings and parameter list are global and survive between
// calls, so the fixture clears them around each test, and a test that applies keywords twice
// builds on its own earlier values.
class PocketCfg : public ::testing::Test {
protected:
    testkit::scratch_dir dir;
    void SetUp() override {
        g_pocket_state.pocket_settings_data = pocket_settings_record{};
        g_pocket_state.pocket_stock_forced = 0;
        // The pointer is cleared right after the list is freed, since TearDown frees the same
        // pointer again and param() looks names up in it.
        param_list_free(pocket_cycle_class.params);
        pocket_cycle_class.params = nullptr;
    }
    void TearDown() override {
        param_list_free(pocket_cycle_class.params);
        pocket_cycle_class.params = nullptr;
        g_pocket_state.pocket_settings_data = pocket_settings_record{};
        // A run with a tool reference entry leaves its offset here, and SetUp does not clear it,
        // so it has to be reset at this end.
        g_pocket_state.pocket_tool_reference_offset = 0;
    }
    // Loads the text as a keyword file and copies it into the settings. Nothing is reset first, so
    // fields without a keyword keep their values, be they defaults or those of an earlier call in
    // the same test. Unknown keywords do not make it fail.
    void apply(const std::string& text) {
        cfg_list* list = nullptr;
        testkit::write_file("k.CFG", text);
        list = cfg_file_load(list, "k.CFG", param_from_call_file);
        EXPECT_EQ(pocket_settings_from_cfg(list), 1);
        // The settings hold their own text arrays, so the list can go as soon as it has been
        // applied.
        param_list_free(list);
    }
    std::string param(const char* name) {
        char* v = param_get(pocket_cycle_class.params, name);
        std::string s = v != nullptr ? v : "<none>";
        sys_free(v);
        return s;
    }
};

// The date changes from day to day, so the file's text is masked to this same placeholder before
// the comparison.
const std::string head =
    "; ----------------------------------------------------------------------\n"
    "; PCF cvpocktl - <date>\n"
    "; ----------------------------------------------------------------------\n"
    "\n";
// The default frame: origin at zero and the three unit axes. It closes the written file.
const std::string frames =
    "  frameCs_o       := 0.000000,0.000000,0.000000\n"
    "  frameCs_x       := 1.000000,0.000000,0.000000\n"
    "  frameCs_y       := 0.000000,1.000000,0.000000\n"
    "  frameCs_z       := 0.000000,0.000000,1.000000\n"
    "\n"
    "; ----------------------------------------------------------------------\n";

TEST_F(PocketCfg, DefaultSettingsGiveTheGoldenFile) {
    // Only the geometry name is given, so every other value in the expected text is a default of
    // the settings record. A changed default, a moved line or a different number of decimals shows
    // up here.
    apply("*KVX in.kvx\n");
    ASSERT_EQ(pocket_write_pcf("tmp.pcf"), 1);
    const std::string expected = head +
        "  geoSource         :=  \"in.kvx\"\n"
        "  clearancePlane    :=  20.0000\n"
        "  clearanceDistance :=  5.0000\n"
        "  toolReference       :=  tip\n"
        "  toolType          :=  endMill\n"
        "  toolDiameter      :=  8.0000\n"
        "  spindleSpeed      :=  2000.000\n"
        "  planeFeedrate     :=  2000.000\n"
        "  zFeedrate         :=  500.000\n"
        "  planeAllowance    :=  0.000\n"
        "  infeedDepth       :=  10000.0000\n"
        "  epsilon           :=  0.0010000\n"
        "  infeedFactor      :=  0.5000000\n"
        "\n"
        "  oriAutomatic       :=  full\n"
        "  orientation        :=  counterClockwise\n"
        "\n"
        "  spindleRotation     :=  counterClockwise\n"
        "\n"
        "  NCOutp             :=  true\n"
        "  infeedRadius       :=  0.0000\n"
        "  filletRadius       :=  0.0000\n"
        "  completePocket     := true\n"
        "  edgeMovement      := false\n"
        "\n" + frames;
    EXPECT_EQ(testkit::pcf_date_masked(testkit::read_file("tmp.pcf")), expected);
    EXPECT_EQ(param("geoSource"), "in.kvx");
    // The file has 8.0000 but the parameter list has 8: the two are formatted separately, so
    // neither can stand in for the other in a check.
    EXPECT_EQ(param("toolDiameter"), "8");
    EXPECT_EQ(param("frameCs_x"), "1.000000,0.000000,0.000000");
    EXPECT_EQ(param("orientation"), "counterClockwise");
    EXPECT_EQ(g_pocket_state.pocket_current_cycle, &pocket_cycle_class);
}

struct golden_case {
    const char* name;
    const char* keywords;
    const char* present;  // lines (each ending "\n") that appear in this order
    const char* absent;   // a text that must not appear, or ""
};

// Joins the fixture with the table's parameter, so each row starts from default settings just as a
// single test does.
class PocketCfgLines : public PocketCfg, public ::testing::WithParamInterface<golden_case> {};

// The row's keywords follow the geometry name, and the listed lines need only appear in the given
// order. Rows therefore name just the lines they are about and stay valid when unrelated lines
// change.
TEST_P(PocketCfgLines, WrittenLines) {
    const golden_case& gc = GetParam();
    apply(std::string("*KVX in.kvx\n") + gc.keywords);
    ASSERT_EQ(pocket_write_pcf("tmp.pcf"), 1);
    testkit::expect_pcf_lines(testkit::read_file("tmp.pcf"), gc.present, gc.absent);
}

// Several rows pin down which keyword wins or when a line is left out. Helix and Ramp both give
// *MACRO_HWIN 12 and *MACRO_IWIN 7, yet helixAngleResolution comes out as 12 for the helix and 7
// for the ramp. A tool type of 7 falls back to endMill, and approach lines appear only together
// with stock. Values near zero, such as a reduced feedrate of 0.000001, are dropped, while the
// negative surface offset -0.5 is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, PocketCfgLines,
    ::testing::Values(
        golden_case{"OpenPocket", "*OPEN_POCKET 1\n*OVERLAP 0.25\n*OPEN_INOUT 1\n",
                    "  strategy          :=  openPocket\n  overlap           :=  0.250000\n"
                    "  openInsideOut     :=  true\n  clearancePlane    :=  20.0000\n", ""},
        golden_case{"OpenPocketNoOverlap", "*OPEN_POCKET 1\n",
                    "  strategy          :=  openPocket\n", "overlap"},
        golden_case{"BallMill", "*FRTYP 1\n", "  toolType          :=  ballMill\n", "cornerRadius"},
        golden_case{"RadiusMill", "*FRTYP 3\n*FRBOGEN 1.5\n",
                    "  toolType          :=  radiusMill\n  toolDiameter      :=  8.0000\n"
                    "  cornerRadius      :=  1.5000\n", ""},
        golden_case{"OtherTool", "*FRTYP 7\n", "  toolType          :=  endMill\n", ""},
        golden_case{"CenterReference", "*TOOL_TIP 0\n", "  toolReference       :=  center\n", ""},
        golden_case{"ExplicitStart", "*ZUSTELL_OK 1\n*STARTPT 3 4 100\n",
                    "  infeedFactor      :=  0.5000000\n  startExplicit     :=  true\n"
                    "  startX            :=  3.0000\n  startY            :=  4.0000\n\n", ""},
        golden_case{"Helix", "*MACRO_TMODE 2\n*MACRO_TRAD 3\n*MACRO_TSWIN 15\n*MACRO_HWIN 12\n*MACRO_IWIN 7\n",
                    "  plungeType         :=  helical\n  helixRadius        :=  3.0000\n"
                    "  helixPlungeAngle   :=  15.0000\n  helixAngleResolution :=  12.0000\n", ""},
        golden_case{"Ramp", "*MACRO_TMODE 3\n*MACRO_TSWIN 15\n*MACRO_HWIN 12\n*MACRO_IWIN 7\n",
                    "  plungeType         :=  ramp\n  rampAngle          :=  15.0000\n"
                    "  helixAngleResolution :=  7.0000\n", "helixRadius"},
        golden_case{"Stock", "*STOCK 1\n*MACRO_START 3\n*MACRO_SRAD 2\n*MACRO_END 1\n*MACRO_ERAD 4\n",
                    "  leavingType         :=  perpendicular\n  leavingLength       :=  4.0000\n"
                    "  approachType         :=  quarterCircle\n  approachLength       :=  2.0000\n"
                    "  stock              :=  force\n\n  NCOutp             :=  true\n"
                    "  completePocket     := false\n", ""},
        golden_case{"StockOnly", "*STOCK 1\n*STOCKONLY 1\n", "  stock              :=  stockOnly\n", ""},
        golden_case{"NoApproachWithoutStock", "*MACRO_START 3\n", "  NCOutp             :=  true\n",
                    "approachType"},
        golden_case{"Switches",
                    "*CONSIDER_TOOLTYPE 1\n*FILLET_CORNERS 1\n*EDGE_MOVEMENT 1\n*TROCH_COUNT 3\n"
                    "*INCH 1\n*PLANE_RETRACT 0\n*PLUNGE_LAST 0\n*UMLAUF -1\n*SPIRAL 1\n*DREHRICHT 1\n",
                    "  orientation        :=  clockwise\n  spiral             :=  true\n"
                    "  spiralTolerance    :=  0.010000\n\n  spindleRotation     :=  clockwise\n"
                    "  retractEachPlane    :=  false\n  plungeAtLastPosition :=  false\n\n"
                    "  NCOutp             :=  true\n  lengthOfUnit      :=  inch\n"
                    "  infeedRadius       :=  0.0000\n  trochoidSteps      :=  3\n"
                    "  edgeMovement      := true\n  filletCorners     := true\n"
                    "  considerToolType  := true\n", ""},
        golden_case{"SmallValuesLeftOut", "*RVORSCHUB 0.000001\n*MACRO_TABST 0\n*WALL_ANGLE 0.000001\n",
                    "  zFeedrate         :=  500.000\n", "Feedrate   :=  0.000"},
        golden_case{"OptionalValues", "*RVORSCHUB 150\n*MACRO_TABST 2\n*SURFACE_OFFSET -0.5\n*WALL_ANGLE 3\n",
                    "  reducedFeedrate   :=  150.000\n  planeAllowance    :=  0.000\n"
                    "  rampAddClearance  :=  2.000\n  surfaceOffset     :=  -0.5000\n"
                    "  wallAngle          :=  3.0000\n", ""}),
    [](const ::testing::TestParamInfo<golden_case>& pi) { return std::string(pi.param.name); });

TEST_F(PocketCfg, StockForcesCompletePocketOff) {
    apply("*STOCK 1\n*COMPLETE_POCKET 1\n");
    ASSERT_EQ(pocket_write_pcf("tmp.pcf"), 1);
    // The keyword asked for 1, but stock overrides it in the settings record itself, not just in
    // the written text, and the forced flag records that this happened.
    EXPECT_EQ(pocket_settings->complete_pocket, 0);
    EXPECT_EQ(g_pocket_state.pocket_stock_forced, 1);
    EXPECT_EQ(param("completePocket"), "false");
}

TEST_F(PocketCfg, KeywordParsing) {
    apply("*CAD_MODE DXF\n*ORI_AUTO KVX\n*FRRADIUS 2.75\n*WKZNUMMER 12.9\n*NCKO_O 1 2 3\n"
          "*NCKO_X 5\n*RIF_NAME    rest.rif\n*TMP_DIR  work\n*KVX_DATEI part.kvx\n*START 7 8 9\n"
          "*UNKNOWN 4\n*frradius 9\n");
    // A reference into the live settings, not a copy, so it also follows later calls of apply().
    const pocket_settings_record& s = *pocket_settings;
    EXPECT_EQ(s.cad_mode, 0);
    EXPECT_EQ(s.ori_auto, 1);
    EXPECT_EQ(s.frradius, 2.75);
    // An integer field cuts off the fraction instead of rounding: 12.9 becomes 12.
    EXPECT_EQ(s.wkznummer, 12);
    EXPECT_EQ(s.ncko_o, (pocket_triple{1, 2, 3}));
    // Fewer than three numbers keep those of the previous three-number keyword.
    EXPECT_EQ(s.ncko_x, (pocket_triple{5, 2, 3}));
    EXPECT_STREQ(s.kvx.data(), "part.kvx");
    // Here *START fills the same field that *STARTPT fills in the table above.
    EXPECT_EQ(s.startpt, (pocket_triple{7, 8, 9}));
    // Keywords are case-sensitive, so the line "*frradius 9" was ignored and frradius is still
    // 2.75.
    EXPECT_EQ(pocket_keyword_index("*frradius"), -1);
    // A word outside the enumeration leaves the field alone.
    apply("*CAD_MODE KVX\n*CAD_MODE IGES\n");
    EXPECT_EQ(pocket_settings->cad_mode, 1);
    pocket_parsed p;
    // The parser reports an unknown word with -1, which is how the caller knows to leave the field
    // as it is. A successful parse of these kinds returns 0.
    EXPECT_EQ(pocket_keyword_parse(pocket_parse_enum, "IGES", &p), -1);
    EXPECT_EQ(pocket_keyword_parse(pocket_parse_no_leading_blanks, "   ", &p), 0);
    // A text of blanks only is kept whole; stripping applies when something follows the blanks,
    // and blanks inside the text stay.
    EXPECT_STREQ(p.text, "   ");
    EXPECT_EQ(pocket_keyword_parse(pocket_parse_no_leading_blanks, "  a b", &p), 0);
    EXPECT_STREQ(p.text, "a b");
}

TEST_F(PocketCfg, WorkFilePathJoinsTheTemporaryDirectory) {
    char out[64];
    ASSERT_EQ(pocket_work_file_path(out, sizeof out, "tmp.pcf"), 1);
    EXPECT_STREQ(out, "./tmp.pcf");
    // Without a directory the name stands alone. Putting a slash in front would turn it into a
    // path from the root.
    g_pocket_state.pocket_settings_data.tmp_dir[0] = '\0';
    ASSERT_EQ(pocket_work_file_path(out, sizeof out, "tmp.pcf"), 1);
    EXPECT_STREQ(out, "tmp.pcf");
    // "tmp.pcf" has seven characters and needs an eighth byte for the terminator, so this buffer
    // is one too short, and the call must report that instead of returning a cut-off path.
    char small[7];
    EXPECT_EQ(pocket_work_file_path(small, sizeof small, "tmp.pcf"), 0);
}

TEST_F(PocketCfg, UnsafeGeometryNameIsRefused) {
    for (const char* name : {"in\".kvx", "in\nx := 1"}) {
        // Written straight into the settings, because a line break could not come through the
        // line-based keyword file. In the parameter file the name stands between double quotes on
        // one line: a quote would end the value early, and a line break would let "x := 1" pass as
        // a parameter of its own.
        std::snprintf(g_pocket_state.pocket_settings_data.kvx.data(), pocket_text_size, "%s", name);
        EXPECT_EQ(pocket_write_pcf("tmp.pcf"), 0) << name;
        // The refusal also has to come before any parameter is set, so nothing of the name reaches
        // the cycle.
        EXPECT_EQ(param("geoSource"), "<none>");
    }
    EXPECT_EQ(pocket_write_pcf("no_dir/tmp.pcf"), 0);
}

// A whole run from a keyword file, with the keyword list as the framework reads it.
struct cfg_run {
    // Stays -1 when the start fails and the run is not reached, which keeps that case apart from a
    // result code of the run.
    int code = -1;
    std::string out;
};

// Writes the keyword file and a closed 10 x 10 square as geometry, then starts the pocket cycle as
// if from the command line. It resets nothing, so several calls in one test share the global
// state, which the test of the default angles depends on.
cfg_run run_cfg(const std::string& keywords) {
    testkit::write_file("job.CFG", keywords);
    testkit::write_file("in.kvx", testkit::kvx_file("oContour( ) {\n oL( x[0/10] y[0/0] )\n"
                                                    " oL( x[10/10] y[0/10] )\n oL( x[10/0] y[10/10] )\n"
                                                    " oL( x[0/0] y[10/0] )\n}\n"));
    const char* argv[] = {"kvCCP", "-sjob.CFG", "-POF"};
    cfg_run r;
    r.out = testkit::capture_stdout([&] {
        // A start result of 0 means failure, and the run is then skipped. The channels are freed
        // in either case, still inside the capture, so that output written while closing them
        // would be caught too.
        if (cycle_start(&pocket_cycle_class, argv, 3, cycle_start_full) != 0) {
            r.code = cycle_run(&pocket_cycle_class);
        }
        cycle_channels_free(&pocket_cycle_class);
    });
    return r;
}

TEST_F(PocketCfg, KeywordFileRunWritesTheParameterFileAndReadsIt) {
    const cfg_run r = run_cfg("*KVX in.kvx\n*FRRADIUS 5\n*HORIZUSTEL 0.4\n*TOOL_REFERENCE ABC\n*TREF_ABC 2.5\n");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string pcf = testkit::read_file("tmp.pcf");
    EXPECT_NE(pcf.find("  toolDiameter      :=  10.0000\n"), std::string::npos) << pcf;
    EXPECT_NE(pcf.find("  infeedFactor      :=  0.4000000\n"), std::string::npos);
    // These values are read back from the cycle, so they show that the written file was also read:
    // radius 5 gives diameter 10, and the factor 0.4 of that gives a step-over of 4.
    EXPECT_DOUBLE_EQ(pocket_cycle_class.toolDiameter, 10);
    EXPECT_DOUBLE_EQ(pocket_cycle_class.step_over, 4);
    // Message 771 reports a reference entry that was found and applied. Despite its form it does
    // not fail the run, whose code is still 0.
    EXPECT_NE(r.out.find("0: error(771,ABC)\n"), std::string::npos) << r.out;
    EXPECT_DOUBLE_EQ(g_pocket_state.pocket_tool_reference_offset, 2.5);
    EXPECT_EQ(pocket_settings->tool_tip, 1);
}

TEST_F(PocketCfg, LaterRunsWithoutAnglesWriteTheDefaultAnglesInDegrees) {
    const std::string ramp = "*KVX in.kvx\n*MACRO_TMODE 3\n";
    // Leaves angles of 15 and 12 degrees behind, which the later runs must not pick up.
    ASSERT_EQ(run_cfg(ramp + "*MACRO_TSWIN 15\n*MACRO_IWIN 12\n").code, 0);
    testkit::expect_pcf_lines(testkit::read_file("tmp.pcf"),
                              "  rampAngle          :=  15.0000\n  helixAngleResolution :=  12.0000\n", "");
    // Later runs whose keyword files name no angle start from the defaults, not from the first
    // run's angles, and convert them to radians once.
    for (int run = 0; run < 2; ++run) {
        const cfg_run r = run_cfg(ramp);
        ASSERT_EQ(r.code, 0) << r.out;
        testkit::expect_pcf_lines(testkit::read_file("tmp.pcf"),
                                  "  rampAngle          :=  20.0000\n  helixAngleResolution :=  10.0000\n", "");
        // The file carries degrees and the cycle radians, so 20 in the text corresponds to about
        // 0.349 here.
        EXPECT_NEAR(pocket_cycle_class.plunge_angle, 20 * pocket_degree, 1e-15) << run;
        EXPECT_NEAR(pocket_cycle_class.helixAngleResolution, 10 * pocket_degree, 1e-15) << run;
    }
}

TEST_F(PocketCfg, MissingToolReferenceEntryIsReported) {
    const cfg_run r = run_cfg("*KVX in.kvx\n*TOOL_REFERENCE XYZ\n");
    EXPECT_EQ(r.code, 0) << r.out;
    // The name XYZ has no *TREF_XYZ line, which gives message 770 in place of 771. The run goes on
    // with an offset of 0 and still ends with code 0.
    EXPECT_NE(r.out.find("0: error(770,XYZ)\n"), std::string::npos) << r.out;
    EXPECT_EQ(g_pocket_state.pocket_tool_reference_offset, 0);
}

TEST_F(PocketCfg, UnwritableParameterFileFailsForTheMissingDiameter) {
    const cfg_run r = run_cfg("*KVX in.kvx\n*TMP_DIR no_such_dir\n");
    // The file that cannot be written does not stop the run by itself. It shows one step later,
    // when the required tool diameter is found missing and the run ends with code 21.
    EXPECT_EQ(r.code, 21) << r.out;
    EXPECT_NE(r.out.find("0: error(1,(toolDiameter))\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tarnwick
