// The level pocket runner: the work-file paths, the parameter file written from the Z-level
// settings (golden text, the date line masked, and a table of settings), a whole in-process
// run on "tmp.kvx", the refused and failed attempts, and the relaxed retries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/cycle_class.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/base/zlevel_start.h"
#include "cycle/output/pof_reader.h"
#include "geom/plist.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_hooks.h"
#include "pocket/cycle/pocket_level_run.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "testkit/kvx_kit.h"
#include "testkit/message_sink.h"
#include "testkit/pcf_text.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Z-level settings back to their starting values around each test.
class LevelRun : public ::testing::Test {
protected:
    testkit::scratch_dir dir;
    // The copy is taken while the fixture is constructed, before SetUp and the test body can
    // change a setting, and TearDown writes it back.
    zfin_settings saved = *zfin_settings_get();
    void SetUp() override {
        // The mode and the level start point are kept outside the settings structure, so restoring
        // the settings does not reset them.
        pocketsub_set_mode(0);
        zlevel_level_start = {};
    }
    void TearDown() override {
        *zfin_settings_get() = saved;
        pocketsub_set_mode(0);
    }
    // This refers to the live settings and is not a copy, so a change through it is what the
    // runner sees.
    zfin_settings& z = *zfin_settings_get();
};

TEST(PocketsubPath, JoinsLikeTheOtherWorkFiles) {
    struct row {
        const char* dir;
        const char* expected;
    };
    // An empty directory adds nothing, not even a separator. A slash is inserted when the
    // directory does not already end in a slash or backslash, and an existing backslash is kept as
    // it is.
    for (const row& r : {row{"", "tmp.pcf"}, row{".", "./tmp.pcf"}, row{"work/", "work/tmp.pcf"},
                         row{"work\\", "work\\tmp.pcf"}, row{"/a/b", "/a/b/tmp.pcf"}}) {
        char out[64];
        EXPECT_EQ(pocketsub_path(out, sizeof out, r.dir, "tmp.pcf"), 1) << r.dir;
        EXPECT_STREQ(out, r.expected);
    }
    char small[6];
    // The joined path needs 12 characters and the terminator, which do not fit into 6 bytes. The
    // call refuses with 0 instead of cutting the name short.
    EXPECT_EQ(pocketsub_path(small, sizeof small, "work", "tmp.pcf"), 0);
    // The slashes are changed in place, so the path has to be a writable array and not a string
    // literal.
    char path[] = "a\\b\\c.kvx";
    pocketsub_slashes(path);
    EXPECT_STREQ(path, "a/b/c.kvx");
}

TEST_F(LevelRun, DefaultSettingsGiveTheGoldenFile) {
    z.horizustel = 2.5;
    z.frradius = 4;
    // The radius of 4.0 appears as a tool diameter of 8. The level -3.0 becomes a surface at -2
    // with a depth of 1, so the cut ends exactly on the level.
    ASSERT_EQ(pocketsub_write_pcf("tmp.pcf", 4.0, -3.0, 0), 1);
    const std::string expected =
        "; ----------------------------------------------------------------------\n"
        "; PCF cvpocktl - <date>\n"
        "; ----------------------------------------------------------------------\n"
        "\n"
        "  geoSource         :=  \"./tmp.kvx\"\n"
        "  edgeMovement      :=  true\n"
        "  completePocket    :=  false\n"
        "  clearancePlane    :=  10.0000\n"
        "  clearanceDistance :=  1.0000\n"
        "  toolDiameter      :=  8.0000\n"
        "  infeedLength      :=  2.500\n"
        "  surface           :=  -2.0000\n"
        "  infeedDepth       :=  1.0000\n"
        "  depth             :=  1.0000\n"
        "  epsilon           :=  0.0010000\n"
        "  orientation       :=  counterClockwise\n"
        "  oriAutomatic      :=  full\n"
        "  planeAllowance    :=  -4.0000\n"
        "  generateRif       :=  false\n"
        "  stock             :=  false\n"
        "  stockMovement     :=  contour\n"
        "  NCOutp            :=  false\n"
        "\n"
        "; ----------------------------------------------------------------------\n";
    // The header carries the date of the run, so that part is masked before the whole text is
    // compared.
    EXPECT_EQ(testkit::pcf_date_masked(testkit::read_file("tmp.pcf")), expected);
}

struct pcf_case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; they
    // work on the settings passed to them.
    void (*setup)(zfin_settings&);
    int mode;
    int stock;
    const char* present;  // lines in this order
    const char* absent;
};

// The parameter interface is added to the existing fixture, so each row also starts from fresh
// settings and has them restored.
class LevelRunLines : public LevelRun, public ::testing::WithParamInterface<pcf_case> {};

TEST_P(LevelRunLines, WrittenLines) {
    const pcf_case& pc = GetParam();
    z.horizustel = 2.5;
    z.frradius = 4;
    // The row's own setup runs after the common step and radius, so it can override them, as the
    // stock rows do with a step of 6.
    pc.setup(z);
    pocketsub_set_mode(pc.mode);
    ASSERT_EQ(pocketsub_write_pcf("tmp.pcf", 4.0, 0.0, pc.stock), 1);
    testkit::expect_pcf_lines(testkit::read_file("tmp.pcf"), pc.present, pc.absent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LevelRunLines,
    ::testing::Values(
        pcf_case{"CompletePocket", [](zfin_settings& s) { s.complete_pocket = 1; }, 0, 0,
                 "  completePocket    :=  true\n", "edgeMovement"},
        pcf_case{"OutsideIn", [](zfin_settings& s) { s.outside_in = 1; }, 0, 0,
                 "  toolDiameter      :=  8.0000\n  strategy          :=  outsideIn\n", ""},
        pcf_case{"StockOutin",
                 [](zfin_settings& s) {
                     // The value 2 selects the stock strategy, and the offset of 0.25 is written
                     // out with four decimals.
                     s.outside_in = 2;
                     s.macro_tmode = 3;
                     s.ramp_inside = 1;
                     s.stock_xyoffset = 0.25;
                 },
                 0, 0,
                 "  strategy          :=  stockOutin\n  forceInside       :=  true\n"
                 "  stockOffset       :=  0.2500\n",
                 ""},
        pcf_case{"AxisParallel", [](zfin_settings& s) { s.outside_in = 3; }, 0, 0,
                 "  strategy          :=  axisParallel\n", "forceInside"},
        pcf_case{"ModeOneWritesTheStrategyTwice", [](zfin_settings& s) { s.outside_in = 1; }, 1, 0,
                 "  strategy          :=  outsideIn\n  oriAutomatic      :=  full\n"
                 "  planeAllowance    :=  -1.5000\n  strategy          :=  outsideInDirect\n"
                 "  pocketContour     :=  true\n",
                 ""},
        pcf_case{"ModeTwoInvertsTheSequence", [](zfin_settings&) {}, 2, 0,
                 "  generateRif       :=  false\n  invertSequence     := true\n", "outsideInDirect"},
        pcf_case{"StockFlag",
                 [](zfin_settings& s) {
                     s.resolution = 0.02;
                     // A step of 6 is larger than the tool radius of 4, so with the stock flag it
                     // is written as 4.000.
                     s.horizustel = 6;
                 },
                 0, 1,
                 "  infeedLength      :=  4.000\n  stock             :=  true \n"
                 "  stockTolerance    := 0.020\n",
                 "stock             :=  false"},
        pcf_case{"StockFlagWithBigSteps",
                 [](zfin_settings& s) {
                     s.horizustel = 6;
                     // This setting lifts the limit of the row above, and the step of 6 is written
                     // unchanged.
                     s.big_stepfactor_outin = 1;
                 },
                 0, 1, "  infeedLength      :=  6.000\n", ""},
        pcf_case{"ExplicitStart",
                 [](zfin_settings& s) {
                     s.zustell_ok = 1;
                     // The start point is a global, not part of the settings passed in. The
                     // fixture clears it again before the next test.
                     zlevel_level_start = {1.5, -2.0};
                 },
                 0, 0,
                 "  stockMovement     :=  contour\n\n  startExplicit     :=  true\n"
                 "  startX            :=  1.5000\n  startY            :=  -2.0000\n\n"
                 "  NCOutp            :=  false\n",
                 ""},
        pcf_case{"BallMill",
                 [](zfin_settings& s) {
                     // Type 1 is written as a ball mill, together with the line that says the tool
                     // type is considered. The fillet radius and the corner switch have to appear
                     // ahead of it.
                     s.consider_tooltype = 1;
                     s.frtyp = 1;
                     s.bearbeitricht = 3;
                     s.fillet_radius = 0.5;
                     s.fillet_pocket = 1;
                     s.fillet_corners = 1;
                 },
                 0, 0,
                 "  filletRadius      :=  0.500\n  filletCorners     :=  true\n"
                 "  considerToolType  :=  true\n  toolType          :=  ballMill\n",
                 "infeedRadius"},
        pcf_case{"RadiusMillWritesItsOwnStep",
                 [](zfin_settings& s) {
                     s.consider_tooltype = 1;
                     s.frtyp = 3;
                     // The corner radius makes the file carry the step a second time: first 2.500,
                     // then 1.875, three quarters of it. The later line belongs to the radius mill
                     // and must follow the corner radius.
                     s.frbogen = 1;
                 },
                 0, 0,
                 "  infeedLength      :=  2.500\n  toolType          :=  radiusMill\n"
                 "  cornerRadius      :=  1.000000\n  infeedLength      :=  1.875\n",
                 "considerToolType"},
        pcf_case{"OtherToolIsAnEndMill",
                 [](zfin_settings& s) {
                     s.consider_tooltype = 1;
                     // Type 2 has no name of its own in the file and is written as an end mill.
                     s.frtyp = 2;
                 },
                 0, 0, "  toolType          :=  endMill\n", ""},
        pcf_case{"Trochoids",
                 [](zfin_settings& s) {
                     s.trochoide = 1;
                     s.troch_count = 4;
                     // The side value 2 turns the orientation to clockwise, where the default
                     // settings give counter-clockwise. The stock movement likewise changes from
                     // contour to rapid.
                     s.seite = 2;
                     s.stock_movement = 1;
                 },
                 0, 0,
                 "  trochoidSteps   := 4\n  orientation       :=  clockwise\n"
                 "  stockMovement     :=  rapid\n  splitPath         := true\n",
                 ""}),
    [](const ::testing::TestParamInfo<pcf_case>& pi) { return std::string(pi.param.name); });

TEST_F(LevelRun, PathsThatWouldBreakTheParameterFileAreRefused) {
    testkit::message_sink sink;
    // The directory is written between quotes on one line of the parameter file. A quote inside it
    // would end the text early, and a line break would split the line.
    for (const char* work : {"we\"ird", "two\nlines"}) {
        std::snprintf(z.tmp_dir.data(), z.tmp_dir.size(), "%s", work);
        EXPECT_EQ(pocketsub_write_pcf("tmp.pcf", 4.0, 0.0, 0), 0) << work;
    }
    plist_owner list{plist_new(16, 1)};
    // The settings still hold the last of the two directories, so the complete run has to stop as
    // well, with -1 and a message.
    EXPECT_EQ(pocketsub_run_ccp(4.0, 0.0, list.get(), 0), -1);
    bool sent = false;
    for (const std::string& l : sink.lines()) sent = sent || l.starts_with("1001");
    EXPECT_TRUE(sent);
}

void write_level_geometry() {
    // The geometry is a closed rectangle of 40 by 30, traversed counter-clockwise. Each bracket
    // holds the start and end value of one coordinate.
    testkit::write_file("tmp.kvx", testkit::kvx_file("oContour( ) {\n oL( x[0/40] y[0/0] )\n"
                                                     " oL( x[40/40] y[0/30] )\n oL( x[40/0] y[30/30] )\n"
                                                     " oL( x[0/0] y[30/0] )\n}\n"));
}

TEST_F(LevelRun, InProcessRunLeavesTheJobInTheResultFile) {
    write_level_geometry();
    z.horizustel = 2.5;
    plist_owner list{plist_new(16, 1)};
    // The error flag and the signal are global and may still be set from an earlier run, so both
    // are cleared before starting.
    g_pocket_state.pocket_error_flag = 0;
    pocket_cycle_class.signal_in = 0;
    const int r = pocketsub_run(4.0, -5.0, list.get(), 0);
    EXPECT_EQ(r, 1);
    const std::string pof = testkit::read_file("tmp.pof");
    EXPECT_NE(pof.find("cycle(Varnholt 2D Contour Parallel Pocket Cycle)"), std::string::npos) << pof;
    EXPECT_NE(pof.find("cycleEnd(Varnholt 2D Contour Parallel Pocket Cycle)"), std::string::npos);
    EXPECT_NE(pof.find("\"toolDiameter\":=\"8.0000\""), std::string::npos) << pof;
    EXPECT_NE(pof.find("\"MessageFile\":=\"kvCCPdef.err\""), std::string::npos);
    EXPECT_DOUBLE_EQ(pocket_cycle_class.toolDiameter, 8.0);
    // The level -5 gives a surface of -4, one infeed depth above it. The check reads the class
    // itself, which shows that the written values arrived there.
    EXPECT_DOUBLE_EQ(pocket_cycle_class.surface, -4.0);
    // A second run reads no definitions file: the reader was switched for good.
    testkit::write_file("kvCCP.def", "fromDef := yes\n");
    EXPECT_EQ(pocketsub_run(4.0, -5.0, list.get(), 0), 1);
    // The definitions file would have added its own parameter to the result. Its absence shows
    // that the second run did not read the file.
    EXPECT_EQ(testkit::read_file("tmp.pof").find("fromDef"), std::string::npos);
}

// The hook is a plain function without any user data, so the results have to be collected in a
// global.
std::vector<int> g_attempt_results;
void record_attempt(int result) { g_attempt_results.push_back(result); }

TEST_F(LevelRun, AxisParallelAttemptAndTheHookAfterEachAttempt) {
    write_level_geometry();
    z.horizustel = 2.5;
    z.outside_in = 1;
    g_pocket_state.pocket_error_flag = 0;
    pocket_cycle_class.signal_in = 0;
    g_attempt_results.clear();
    pof_callbacks_install(&pocket_pof_hooks);  // the results are read back into the lists
    pocketsub_after_attempt_set(record_attempt);
    plist_owner rings{plist_new(16, 1)};
    ASSERT_EQ(pocketsub_run_ccp(4.0, -5.0, rings.get(), 0), 1);
    plist_owner lines{plist_new(16, 1)};
    // The axis-parallel run starts from the same settings, with outside-in still selected. It has
    // to win by writing its own strategy line after that one.
    ASSERT_EQ(pocketsub_run_axcp(4.0, -5.0, lines.get(), 0), 1);
    // The axis-parallel strategy is the parameter file's last word on the strategy.
    testkit::expect_pcf_lines(testkit::read_file("tmp.pcf"),
                              "  strategy          :=  outsideIn\n  strategy          :=  axisParallel\n"
                              "  NCOutp            :=  false\n",
                              "");
    EXPECT_EQ(pocket_cycle_class.strategy, 3);
    // Both lists must hold points before they are compared, because an empty list would differ
    // from the other one without proving anything about the paths.
    ASSERT_GT(rings->count, 0);
    ASSERT_GT(lines->count, 0);
    // Zigzag lines instead of rings: the two paths differ.
    bool same = rings->count == lines->count;
    // A different number of points already proves the paths differ. With equal numbers the loop
    // looks for the first point that is not the same and stops there.
    for (int i = 0; same && i < rings->count; ++i) {
        same = std::fabs(rings->points[i].x - lines->points[i].x) < 1e-9 &&
               std::fabs(rings->points[i].y - lines->points[i].y) < 1e-9;
    }
    EXPECT_FALSE(same);
    // Three failing attempts of the retrying runner, then the hook is removed.
    std::remove("tmp.kvx");
    testkit::message_sink sink;
    EXPECT_LT(pocketsub_run(4.0, -5.0, rings.get(), 0), 0);
    pocketsub_after_attempt_set(nullptr);
    EXPECT_LT(pocketsub_run_ccp(4.0, -5.0, rings.get(), 0), 0);
    // The two successful runs gave 1 each and the retrying runner -1 three times. The last failure
    // came after the hook was removed and is therefore missing from the list.
    EXPECT_EQ(g_attempt_results, (std::vector<int>{1, 1, -1, -1, -1}));
    g_pocket_state.pocket_axis_parallel_on = 0;  // the parameters stage only ever sets the strategy switches
    g_pocket_state.pocket_error_flag = 0;
    pocket_cycle_class.signal_in = 0;
}

TEST_F(LevelRun, MissingGeometryFailsEveryAttemptWithAnEmptyList) {
    z.horizustel = 2.5;
    // One point is put into the list beforehand, so the empty list at the end shows that the
    // runner cleared it and not merely that nothing was added.
    plist_owner list{plist_new(16, 1)};
    vec3 p{1, 2, 3};
    (void)plist_insert_sorted(list.get(), 0, &p, 1, &p, 0);
    testkit::message_sink sink;
    EXPECT_LT(pocketsub_run(4.0, 0.0, list.get(), 0), 0);
    EXPECT_EQ(list->count, 0);
    // The retries work with a reduced step, and the setting has to be back at its old value even
    // when all of them fail.
    EXPECT_DOUBLE_EQ(z.horizustel, 2.5);
}

// A run stage that records the parameters it ran with and fails with a kernel error, in place
// of the class's run stage.
struct attempt {
    std::string infeed, fillet, reduce;
};
std::vector<attempt> g_attempts;

std::string param_text(const cycle_class* c, const char* name) {
    // The text returned here belongs to the caller. It is copied into the string first and then
    // released, and a parameter that was not written reads as empty text.
    char* v = param_get(c->params, name);
    std::string s = v != nullptr ? v : "";
    sys_free(v);
    return s;
}

int failing_run(cycle_class* cycle) {
    g_attempts.push_back({param_text(cycle, "infeedLength"), param_text(cycle, "filletRadius"),
                          param_text(cycle, "reduceContours")});
    // The failure comes from the kernel error raised here, not from the return value, which claims
    // success. The runner has to notice the error to try again.
    pocket_error_message_number(3020);
    return 1;
}

TEST_F(LevelRun, RetriesRelaxTheSettingsAndRestoreThem) {
    write_level_geometry();
    z.horizustel = 2.5;
    z.fillet_radius = 0.75;
    z.bearbeitricht = 3;
    const double before = z.horizustel;
    plist_owner list{plist_new(16, 1)};
    // The slot belongs to the global class, so the original stage is kept and put back right after
    // the run, ahead of the checks that could leave the test early.
    auto& slot = pocket_cycle_class.slots[static_cast<std::size_t>(cycle_slot::run)];
    const cycle_stage_fn saved_run = slot;
    slot = failing_run;
    g_attempts.clear();
    testkit::message_sink sink;
    const int r = pocketsub_run(4.0, 0.0, list.get(), 0);
    slot = saved_run;
    g_pocket_state.pocket_error_flag = 0;
    pocket_cycle_class.signal_in = 0;
    EXPECT_LT(r, 0);
    EXPECT_EQ(list->count, 0);
    ASSERT_EQ(g_attempts.size(), 3u);
    EXPECT_EQ(g_attempts[0].infeed, "2.500");
    EXPECT_EQ(g_attempts[0].fillet, "0.750");
    // The second attempt takes 95 percent of the step, 2.5 * 0.95 = 2.375, and leaves out the
    // fillet radius.
    EXPECT_EQ(g_attempts[1].infeed, "2.375");
    EXPECT_EQ(g_attempts[1].fillet, "");
    EXPECT_EQ(g_attempts[1].reduce, "");
    // The third attempt takes 90 percent of the original step, 2.250, not of the step already
    // reduced. The fillet radius is back, and contour reduction is switched off instead.
    EXPECT_EQ(g_attempts[2].infeed, "2.250");
    EXPECT_EQ(g_attempts[2].fillet, "0.750");
    EXPECT_EQ(g_attempts[2].reduce, "false");
    EXPECT_NEAR(z.horizustel, before, 1e-12);
    EXPECT_EQ(z.fillet_radius, 0.75);
    // Contour reduction was off for the third attempt alone. It has to be on again afterwards,
    // like the step and the fillet radius.
    EXPECT_EQ(g_pocket_state.sub.pocketsub_reduce_on, 1);
    // Only the third attempt speaks.
    int numbered = 0;
    // All three attempts raise the same error, but the first two stay silent because another
    // attempt follows, so a single numbered message arrives.
    for (const std::string& l : sink.lines()) numbered += l.starts_with("1103") ? 1 : 0;
    EXPECT_EQ(numbered, 1);
}

}  // namespace
}  // namespace tarnwick
