// The earlier release's Z-level finishing driver: option words of *COMMENT, the tool
// allowance, the scale rule, set-up and run on small keyword files, the initialisation's
// frames, step limits, boundary file, report file and cycle text, and the extra tool lift.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "legacy/zfin_old.h"
#include "paths/sink.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::set_text;

// Checks a Z-level finishing driver from its small rules up to whole runs. The table tests fill a
// local settings record and call one rule at a time. The setup and run tests write keyword files
// into a scratch directory and then read the record behind zfin_settings_get, the values behind
// zfin_old_values_get and the global comp_scale. That state outlives a test, so several tests
// clear the settings before they write their file. Messages are collected by a message_sink, which
// has to exist before the call that sends them.
struct option_case {
    const char* name;
    const char* comment;
    int backdraft, accept_undercut, fillet_corners;
    double fillet_radius;  // with scale 2
    int slope_mode;
    double slope_angle;
};

class ZfinOldOptions : public ::testing::TestWithParam<option_case> {};

TEST_P(ZfinOldOptions, WordsOfTheComment) {
    const option_case& c = GetParam();
    zfin_settings s{};
    // Starts at 1 so that a row with UNDERCUT can show the flag being cleared.
    s.xcoll_check = 1;
    set_text(s.a1, c.comment);
    (void)zfin_old_option_backdraft(&s);
    (void)zfin_old_option_undercut(&s);
    (void)zfin_old_option_fillet(&s, 2.0);
    (void)zfin_old_option_slope(&s);
    EXPECT_EQ(s.backdraft, c.backdraft) << c.name;
    EXPECT_EQ(s.accept_undercut, c.accept_undercut) << c.name;
    // Accepting undercuts also switches this check off, while the other words leave it at 1.
    EXPECT_EQ(s.xcoll_check, c.accept_undercut ? 0 : 1) << c.name;
    EXPECT_EQ(s.fillet_corners, c.fillet_corners) << c.name;
    // The fillet value is multiplied by the scale passed in, so 0.75 at scale 2 gives 1.5.
    EXPECT_DOUBLE_EQ(s.fillet_radius, c.fillet_radius) << c.name;
    EXPECT_EQ(s.slope_mode, c.slope_mode) << c.name;
    EXPECT_DOUBLE_EQ(s.slope_angle, c.slope_angle) << c.name;
}

// FILLET counts even without a value and then keeps radius 0, but SLOPE needs its equals sign:
// "SLOPE 30" sets neither mode nor angle. The last row puts the words in another order and shows
// that the scale reaches the fillet only: FILLET=1 becomes 2.0, the angle stays 12.5.
INSTANTIATE_TEST_SUITE_P(
    Table, ZfinOldOptions,
    ::testing::Values(option_case{"none", "plain text", 0, 0, 0, 0.0, 0, 0.0},
                      option_case{"backdraft", "NO BACKDRAFT here", 1, 0, 0, 0.0, 0, 0.0},
                      option_case{"undercut", "UNDERCUT", 0, 1, 0, 0.0, 0, 0.0},
                      option_case{"fillet without value", "FILLET", 0, 0, 1, 0.0, 0, 0.0},
                      option_case{"fillet with value", "FILLET = 0.75", 0, 0, 1, 1.5, 0, 0.0},
                      option_case{"slope with value", "SLOPE=30", 0, 0, 0, 0.0, 1, 30.0},
                      option_case{"slope without value", "SLOPE 30", 0, 0, 0, 0.0, 0, 0.0},
                      option_case{"lower case is no word", "backdraft fillet", 0, 0, 0, 0.0, 0, 0.0},
                      option_case{"all", "UNDERCUT BACKDRAFT SLOPE = 12.5 FILLET=1", 1, 1, 1, 2.0, 1, 12.5}),
    [](const auto& p) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, and the
        // names within a suite must differ. Blanks are replaced here, so a new row must not use
        // other punctuation.
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

// The first group of values goes into the settings, the "out" values are expected back, and
// applied is the return value: 0 for a zero allowance, 1 once the tool was changed.
struct allowance_case {
    const char* name;
    std::int16_t type;
    double radius, corner, allowance;
    std::int16_t type_out;
    double radius_out, shaft_out;
    int applied;
};

class ZfinOldAllowance : public ::testing::TestWithParam<allowance_case> {};

TEST_P(ZfinOldAllowance, RadiusShaftAndType) {
    const allowance_case& c = GetParam();
    zfin_settings s{};
    s.frtyp = c.type;
    s.frradius = c.radius;
    s.frbogen = c.corner;
    // Every row starts from shaft 10, which changes by twice the allowance: 0.5 gives 11 and -1.5
    // gives 7.
    s.shaft_diameter = 10.0;
    s.aufmass_hori = c.allowance;
    EXPECT_EQ(zfin_old_allowance(&s), c.applied) << c.name;
    EXPECT_EQ(s.frtyp, c.type_out) << c.name;
    EXPECT_DOUBLE_EQ(s.frradius, c.radius_out) << c.name;
    EXPECT_DOUBLE_EQ(s.shaft_diameter, c.shaft_out) << c.name;
}

// The resulting type follows from the new radius against the corner. Ball 3 with corner 3 grows to
// 3.5 and is a torus (3); torus 2.5 grows to 3.0, meets its corner and is a ball (1). In the row
// "radius below corner" 3 - 1.5 = 1.5 would fall under corner 2, so the radius is held at 2. Types
// 12 and 13 follow the same rule among themselves, with 12 for the ball and 13 for the flat.
INSTANTIATE_TEST_SUITE_P(
    Table, ZfinOldAllowance,
    ::testing::Values(allowance_case{"no allowance", 1, 3.0, 3.0, 0.0, 1, 3.0, 10.0, 0},
                      allowance_case{"flat grows", 2, 3.0, 0.0, 0.5, 2, 3.5, 11.0, 1},
                      allowance_case{"ball turns torus", 1, 3.0, 3.0, 0.5, 3, 3.5, 11.0, 1},
                      allowance_case{"torus turns ball", 3, 2.5, 3.0, 0.5, 1, 3.0, 11.0, 1},
                      allowance_case{"radius below corner", 3, 3.0, 2.0, -1.5, 1, 2.0, 7.0, 1},
                      allowance_case{"type 12 family flat", 12, 3.0, 0.0, 0.5, 13, 3.5, 11.0, 1},
                      allowance_case{"type 13 family ball", 13, 2.5, 3.0, 0.5, 12, 3.0, 11.0, 1}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

// Keeps the rows below short; the three trailing members are set to zero and are not compared by
// the test.
tool_shape shape(std::int16_t type, double radius, double corner, double tip_offset, double tip_length,
                 double shaft_diameter) {
    return tool_shape{type, radius, corner, tip_offset, tip_length, shaft_diameter, 0.0, 0.0, 0};
}

// One tool before and after an allowance of a. Types 1, 2 and 3 are ball, flat and torus in the
// rows; type 7 stands for a type whose radii the rule leaves alone.
struct shape_case {
    const char* name;
    tool_shape in;
    double a;
    int tip_flag;
    tool_shape out;
    const char* message;  // "number,value" sent, or null for none
};

// The rule of the current release's shape allowance; only the two messages are this driver's.
TEST(ZfinOldShapeAllowance, SameRuleWithTheDriversMessages) {
    // Radius and corner both take the allowance here, so a flat of radius 3 grown by 0.5 gets
    // corner 0.5 and becomes a torus, and a torus of corner 1 shrunk by 1 becomes a flat. A corner
    // beyond the radius lifts the radius: 1 + 0.5 = 1.5 is raised to 2 + 0.5 = 2.5 with message
    // 329, while an excess of 0.000005 passes silently. A radius below zero is set to 0 with
    // message 330, yet the shaft still takes the full change: 10 - 2 x 3 = 4.
    const shape_case cases[] = {
        {"ball grows, tip programmed", shape(1, 3, 3, 0, 1, 10), 0.5, 1, shape(1, 3.5, 3.5, 3, 1, 11), nullptr},
        {"flat grows into a torus", shape(2, 3, 0, 9, 1, 10), 0.5, 1, shape(3, 3.5, 0.5, 0, 1, 11), nullptr},
        {"flat shrinks, stays flat", shape(2, 3, 0, 0, -2, 10), -0.5, 0, shape(2, 2.5, 0, 0.5, 0, 9), nullptr},
        {"torus shrinks into a flat", shape(3, 3, 1, 0, 1, 10), -1, 1, shape(2, 2, 0, 0, 1, 8), nullptr},
        {"torus grows, tip programmed", shape(3, 3, 1, 0, 1, 10), 0.5, 1, shape(3, 3.5, 1.5, 1, 1, 11), nullptr},
        {"torus corner beyond the radius", shape(3, 1, 2, 0, 1, 10), 0.5, 0, shape(3, 2.5, 2.5, 0, 1, 11), "329,0"},
        {"corner beyond by the tolerance only", shape(3, 2, 2.000005, 0, 1, 10), 0, 0, shape(3, 2, 2.000005, 0, 1, 10),
         nullptr},
        {"ball shrunk below zero", shape(1, 1, 1, 0, 1, 10), -2, 0, shape(1, 0, -1, 0, 1, 6), "330,0"},
        {"flat shrunk below zero", shape(2, 1, 0, 0, 1, 10), -3, 0, shape(2, 0, 0, 3, 1, 4), "330,0"},
        {"other type keeps its radii", shape(7, 3, 1, 0.25, 1, 10), 0.5, 1, shape(7, 3, 1, 0.25, 1, 11), nullptr},
    };
    for (const shape_case& c : cases) {
        tool_shape s = c.in;
        // A new sink for each row keeps the messages of one row out of the comparison for the
        // next.
        testkit::message_sink sink;
        zfin_old_shape_allowance(&s, c.a, c.tip_flag);
        EXPECT_EQ(s.type, c.out.type) << c.name;
        EXPECT_DOUBLE_EQ(s.radius, c.out.radius) << c.name;
        EXPECT_DOUBLE_EQ(s.corner, c.out.corner) << c.name;
        EXPECT_DOUBLE_EQ(s.tip_offset, c.out.tip_offset) << c.name;
        EXPECT_DOUBLE_EQ(s.tip_length, c.out.tip_length) << c.name;
        EXPECT_DOUBLE_EQ(s.shaft_diameter, c.out.shaft_diameter) << c.name;
        if (c.message == nullptr) {
            EXPECT_TRUE(sink.lines().empty()) << c.name;
        } else {
            // The whole list is compared, so a second or repeated message fails the row as well.
            EXPECT_EQ(sink.lines(), std::vector<std::string>{c.message}) << c.name;
        }
    }
    zfin_old_shape_allowance(nullptr, 1.0, 0);  // nothing to change
    EXPECT_STREQ(zfin_old_msg_corner_text, "* Fehler: Eckenradius groesser als Schaftradius");
    EXPECT_STREQ(zfin_old_msg_radius_text, "* Aufmass + Radius < 0, korrigiert auf 0");
}

TEST(ZfinOldScale, FineFactorOnlyForSmallMetricToolsAndFinePrecision) {
    zfin_settings s{};
    s.frradius = 2.0;
    s.precision = 0.005;
    // The base scale is 10 / radius, here 5, and the fine factor of 5 raises it to 25.
    EXPECT_DOUBLE_EQ(zfin_old_scale(s), 25.0);
    // Each change from here on removes one condition of the fine factor, and the condition before
    // it is restored first, so that a failure points to a single condition.
    s.inch = 1;
    EXPECT_DOUBLE_EQ(zfin_old_scale(s), 5.0);
    s.inch = 0;
    s.precision = 0.008;
    EXPECT_DOUBLE_EQ(zfin_old_scale(s), 5.0);
    s.precision = 0.005;
    // Radius 3 is already too large for the fine factor, although the precision is fine: plain 10
    // / 3 remains.
    s.frradius = 3.0;
    EXPECT_NEAR(zfin_old_scale(s), 10.0 / 3.0, 1e-12);
    // A zero radius gives scale 0 instead of a division by zero.
    s.frradius = 0.0;
    EXPECT_EQ(zfin_old_scale(s), 0.0);
}

TEST(ZfinOldSetup, KeywordFileSetsScaleStepsAndOptions) {
    testkit::scratch_dir dir;
    // Radius 2 with precision 0.005 and no inch setting in the file is the fine case of the scale
    // rule, hence the scale of 25 expected below.
    testkit::write_file("job.CFG",
                        "*FRRADIUS 2\n*PRECISION 0.005\n*COMMENT FILLET = 0.5 SLOPE = 20\n"
                        "*MACRO_START 8\n*MACRO_SRAD 5\n*ZUSTELL_ART 2\n*FRTYP 1\n*SCAL_HEIGHT 0.02\n");
    ASSERT_EQ(zfin_old_setup("job.CFG"), 0);
    const zfin_settings& s = *zfin_settings_get();
    EXPECT_DOUBLE_EQ(comp_scale, 25.0);
    // The precision grows by 5 only, not by the full scale: 0.005 x 5 = 0.025.
    EXPECT_DOUBLE_EQ(s.precision, 0.025);
    EXPECT_DOUBLE_EQ(s.auflmax, 1.0);
    EXPECT_DOUBLE_EQ(s.step_min, 0.01);
    EXPECT_DOUBLE_EQ(s.macro_srad, 0.2);
    EXPECT_EQ(s.fillet_corners, 1);
    EXPECT_DOUBLE_EQ(s.fillet_radius, 0.5);  // the scale is still 1 when the options apply
    EXPECT_EQ(s.slope_mode, 0);              // slope mode is not allowed in this driver
    // The angle from the comment is kept even though the mode is refused.
    EXPECT_DOUBLE_EQ(s.slope_angle, 20.0);
    // Scallop step of radius 2 at height 0.02: 2 sqrt(0.02 x 3.98).
    EXPECT_NEAR(s.vertzustel, 2.0 * std::sqrt(0.02 * 3.98), 1e-12);
}

TEST(ZfinOldRun, MissingFileAndMissingModel) {
    testkit::scratch_dir dir;
    zfin_settings* out = nullptr;
    // A file that cannot be read ends with -1, a readable one without an *APPROX line with -2. In
    // both cases the caller's pointer must stay null, so it is checked after each call.
    EXPECT_EQ(zfin_old_run("missing.CFG", &out), -1);
    EXPECT_EQ(out, nullptr);
    testkit::write_file("nomodel.CFG", "*FRRADIUS 4\n");
    EXPECT_EQ(zfin_old_run("nomodel.CFG", &out), -2);
    EXPECT_EQ(out, nullptr);
    // The start line went to the error log of *TMP_DIR (".") before the initialisation failed.
    EXPECT_NE(testkit::read_file("gexerrno.txt").find("Starte cvzfin"), std::string::npos);
}

TEST(ZfinOldRun, RunBracketsTheEmptyComputation) {
    testkit::scratch_dir dir;
    testkit::write_file("job.CFG", "*APPROX part.stl\n*FRRADIUS 4\n*AUFMASS_HORI 0.5\n*FRTYP 1\n*FRBOGEN 4\n");
    zfin_settings* out = nullptr;
    ASSERT_EQ(zfin_old_run("job.CFG", &out), 1);
    // The run hands out the shared settings record itself, not a copy, so the next read of a
    // keyword file changes what out shows.
    ASSERT_EQ(out, zfin_settings_get());
    // The run applies the allowance: 4 + 0.5 = 4.5. The corner stays behind at 4, so the ball of
    // the file ends as a torus.
    EXPECT_DOUBLE_EQ(out->frradius, 4.5);
    EXPECT_EQ(out->frtyp, 3);
    const std::string log = testkit::read_file("gexerrno.txt");
    // The leading line break makes sure that the text starts a line of its own in the log.
    const auto start = log.find("\nStarte cvzfin");
    const auto end = log.find("\nEnde cvzfin");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(start, end);
    // Searching from the end line onwards proves that the model name is logged with it and not
    // just with the start line.
    EXPECT_NE(log.find("part.stl\n", end), std::string::npos);
}

// The initialisation: frames (a degenerate NC frame is reported and the run goes on), step
// limits with their corrections, the boundary file in *TMP_DIR, the report file and level, and
// the cycle's type text; the sink's callbacks are back as they were after the run.
struct init_case {
    const char* name;
    const char* extra;  // further keyword lines
    int frames_ok;
    double step_min, step_max;
    const char* boundary_file;
    // Entries here carry the number and, where it matters, the value; those in never are a number
    // with its comma, compared with the start of each line.
    std::vector<std::string> messages;   // sent
    std::vector<std::string> never;      // not sent
};

class ZfinOldInit : public ::testing::TestWithParam<init_case> {};

TEST_P(ZfinOldInit, FramesStepsAndFiles) {
    const init_case& c = GetParam();
    testkit::scratch_dir dir;
    *zfin_settings_get() = zfin_settings{};  // the settings keep what an earlier read left
    // One row names this directory as its *TMP_DIR, so it has to exist before the run.
    std::filesystem::create_directory("w");
    testkit::write_file("job.CFG",
                        std::string("*APPROX part.stl\n*FRRADIUS 4\n*JOBID 7\n") + c.extra);
    // Copied before the run, because the callbacks are compared with it at the end.
    const point_sink before = sink_state();
    zfin_settings* out = nullptr;
    {
        testkit::message_sink sink;
        ASSERT_EQ(zfin_old_run("job.CFG", &out), 1) << c.name;
        for (const std::string& m : c.messages) EXPECT_TRUE(sink.has(m)) << c.name << ": " << m;
        for (const std::string& m : c.never) {
            // With position 0 rfind can match at the start only, so "502," is compared with the
            // message number and not with digits further along the line.
            for (const std::string& line : sink.lines()) EXPECT_NE(line.rfind(m, 0), 0u) << c.name;
        }
    }
    const zfin_old_values& v = zfin_old_values_get();
    EXPECT_EQ(v.frames_ok, c.frames_ok) << c.name;
    EXPECT_DOUBLE_EQ(v.step_min, c.step_min) << c.name;
    EXPECT_DOUBLE_EQ(v.step_max, c.step_max) << c.name;
    EXPECT_STREQ(v.boundary_file.data(), c.boundary_file) << c.name;
    EXPECT_STREQ(v.cycle_type, "3D Z-Level Finishing Cycle");
    EXPECT_STREQ(v.key_prefix, "VARN_CVZFINTL_");
    EXPECT_EQ(v.job_id, 7);
    EXPECT_EQ(sink_state().move, before.move);
    EXPECT_EQ(sink_state().flush_a, before.flush_a);
    EXPECT_EQ(sink_state().flush_b, before.flush_b);
}

// Without *AUFLMIN the smallest step becomes 0.0001 and message 514 reports it. A smallest step of
// 2 above the largest of 1 lifts the largest to 2 with message 515. A zero X axis clears frames_ok
// and sends 502 and 503, but the run still returns 1. In the last row the trailing backslash of
// the directory turns into a single forward slash before the file name.
INSTANTIATE_TEST_SUITE_P(
    Table, ZfinOldInit,
    ::testing::Values(
        init_case{"defaults", "", 1, 0.0001, 1.0, "./bound.bnd", {"514,0.000100"},
                  {"502,", "503,", "515,"}},
        init_case{"steps as given", "*AUFLMIN 0.05\n", 1, 0.05, 1.0, "./bound.bnd", {},
                  {"514,", "515,"}},
        init_case{"smallest above largest", "*AUFLMIN 2\n", 1, 2.0, 2.0, "./bound.bnd",
                  {"515,2.000000"}, {"514,"}},
        init_case{"degenerate NC frame", "*NCKO_X 0 0 0\n*AUFLMIN 0.05\n", 0, 0.05, 1.0,
                  "./bound.bnd", {"502,", "503,"}, {}},
        init_case{"work directory", "*TMP_DIR w\\\n*AUFLMIN 0.05\n", 1, 0.05, 1.0, "w/bound.bnd",
                  {}, {"502,"}}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST(ZfinOldSetup, ReportFileSetsTheMessageLevel) {
    testkit::scratch_dir dir;
    *zfin_settings_get() = zfin_settings{};
    testkit::write_file("rep.CFG", "*FRRADIUS 4\n*REPORT job.rep\n*REPORT_CLASS 5\n");
    ASSERT_EQ(zfin_old_setup("rep.CFG"), 0);
    EXPECT_STREQ(zfin_old_values_get().report_file.data(), "job.rep");
    EXPECT_EQ(msg_level(), 5);
    // The level is global, so it goes back to the default first; otherwise the second half could
    // not tell a level left alone from one set to 5 again.
    msg_level_set(0, msg_level_default);
    // Without a report file the level stays.
    *zfin_settings_get() = zfin_settings{};
    // *REPORT_CLASS by itself has no effect; it counts only together with *REPORT.
    testkit::write_file("plain.CFG", "*FRRADIUS 4\n*REPORT_CLASS 5\n");
    ASSERT_EQ(zfin_old_setup("plain.CFG"), 0);
    EXPECT_STREQ(zfin_old_values_get().report_file.data(), "");
    EXPECT_EQ(msg_level(), msg_level_default);
    EXPECT_STREQ(zfin_old_values_get().message_file.data(), "cvzfintl.loc");
}

TEST(ZfinOldRun, ExtraToolLiftIsReportedInInputUnitsOnceWithHolderMode4) {
    testkit::scratch_dir dir;
    *zfin_settings_get() = zfin_settings{};
    testkit::write_file("job.CFG", "*APPROX part.stl\n*FRRADIUS 4\n*HOLDCHECK_MODE 4\n");
    zfin_settings* out = nullptr;
    testkit::message_sink sink;
    // The lift is handed over before the run, already in scaled units, and the run converts it
    // back for the message.
    zfin_old_extra_lift_set(0.5);
    ASSERT_EQ(zfin_old_run("job.CFG", &out), 1);
    EXPECT_TRUE(sink.has("5500,0.200000"));  // 0.5 / the scale 10 / 4
    // Drops the first report, so that the loop below sees the second run alone. That run uses the
    // same file but gets no new lift and must not send 5500.
    sink.clear();
    ASSERT_EQ(zfin_old_run("job.CFG", &out), 1);
    for (const std::string& line : sink.lines()) EXPECT_NE(line.rfind("5500,", 0), 0u) << line;
}

}  // namespace
}  // namespace tarnwick
