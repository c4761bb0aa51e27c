// The Z-level finishing cycle class: its record (name, code, parent), a whole run from a
// parameter file that copies the parameters into the Z-level settings and writes "tmp.cfg",
// the codes of the choice parameters, the height limit from the collision height, the
// slope-mode cycle code, and the cancel poll.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle/base/cycle.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/classes/zfin_class.h"
#include "platform/platform.h"
#include "testkit/testkit.h"

namespace {

using namespace tarnwick;

struct ZfinClass : ::testing::Test {
    testkit::scratch_dir dir;
    zfin_settings saved = *zfin_settings_get();
    void TearDown() override {
        *zfin_settings_get() = saved;
        zfin_cycle_class.signal_in = 0;
        zfin_cycle_class.cycle_code = zfin_cycle_code;
        zfin_cycle_class.collisionHeight = 0;
    }
    // Runs the class on a parameter file of the given lines; the run code.
    int run(const std::string& pcf) {
        testkit::write_file("run.pcf", pcf);
        const char* argv[] = {"kvZfin", "-Srun.pcf"};
        int code = -1;
        out = testkit::capture_stdout([&] {
            if (cycle_start(&zfin_cycle_class, argv, 2, 0) != 0) code = cycle_run(&zfin_cycle_class);
        });
        return code;
    }
    std::string out;
};

TEST_F(ZfinClass, RecordDerivesFromTheCommon3dCycle) {
    EXPECT_EQ(zfin_cycle_class.parent, &g_cyc3d_class);
    EXPECT_EQ(zfin_cycle_class.cycle_code, 1005);
    EXPECT_STREQ(zfin_cycle_class.short_name, "kvZfin");
    EXPECT_STREQ(zfin_cycle_class.long_name, "Varnholt 3D Z-Level Finishing Cycle");
}

TEST_F(ZfinClass, RunCopiesParametersIntoTheSettingsAndWritesTheFile) {
    const int code = run(
        "polySource := part.3df\ntoolDiameter := 6\ncuttingSide := conventional\n"
        "stepStrategy := helical\ncuttingLine := zigZag\ngridFactor := -2.5\n"
        "autoStepDown := planesOnly\nconnectRapid := false\ngougeDetection := true\n"
        "pocketOptimisation := yes\nstartPointMovement := rapid\nboundaryOffset := 0.75\n"
        "collisionTolerance := 0.02\ninfeedStrategy := scallopHeight\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("cycle(Varnholt 3D Z-Level Finishing Cycle)"), std::string::npos) << out;
    EXPECT_EQ(zfin_cycle_class.signal_out, 0);
    const zfin_class& c = zfin_cycle_class;
    EXPECT_EQ(c.cuttingSide, 2);
    EXPECT_EQ(c.stepStrategy, 2);
    EXPECT_EQ(c.cuttingLine, 1);
    EXPECT_DOUBLE_EQ(c.gridFactor, 2.5);
    EXPECT_EQ(c.autoStepDown, 3);
    EXPECT_EQ(c.connectRapid, 0);
    EXPECT_EQ(c.infeedStrategy, 2);
    const zfin_settings& s = *zfin_settings_get();
    EXPECT_STREQ(s.approx.data(), "part.3df");
    EXPECT_DOUBLE_EQ(s.frradius, 3.0);
    EXPECT_EQ(s.seite, 2);
    EXPECT_EQ(s.step_strategy, 2);
    EXPECT_EQ(s.spiral, 1);
    EXPECT_EQ(s.step_mode, 3);
    EXPECT_EQ(s.planes_only, 1);
    EXPECT_EQ(s.connect_rapid, 0);
    EXPECT_EQ(s.zopt_mode, 1);
    EXPECT_EQ(s.start_rapid, 1);
    EXPECT_DOUBLE_EQ(s.bound_offset, 0.75);
    EXPECT_DOUBLE_EQ(s.coll_tolerance, 0.02);
    EXPECT_EQ(s.zustell_art, 2);
    EXPECT_STREQ(s.apt.data(), "./tmp.pof");
    char gouge[64];
    std::snprintf(gouge, sizeof gouge, "./%ld.kvx", platform_process_id());
    EXPECT_STREQ(s.gauge_3df.data(), gouge);
    ASSERT_TRUE(std::filesystem::exists("tmp.cfg"));
    const std::string cfg = testkit::read_file("tmp.cfg");
    EXPECT_NE(cfg.find("*SEITE"), std::string::npos);
    EXPECT_NE(cfg.find("part.3df"), std::string::npos);
}

// Without "collisionHeight" (or with 0) the run leaves the height limit at its off value, at
// which the boundary-filtered model loading keeps every face, also when a limit was set before
// the run (the run starts from the settings' defaults); a given height is written through.
TEST_F(ZfinClass, HeightLimitIsWrittenOnlyWhenACollisionHeightIsGiven) {
    struct limit_case {
        const char* name;
        const char* line;
        double before, limit;
    };
    const double off = zfin_settings{}.limit_height;
    ASSERT_GE(off, 99990.0);
    for (const limit_case& c :
         {limit_case{"not given", "", off, off}, limit_case{"zero", "collisionHeight := 0\n", off, off},
          limit_case{"not given, a limit set before", "", 40.0, off},
          limit_case{"given", "collisionHeight := 25\n", off, 25.0}}) {
        SCOPED_TRACE(c.name);
        zfin_cycle_class.collisionHeight = 0;
        zfin_settings_get()->limit_height = c.before;
        ASSERT_EQ(run(std::string("polySource := part.3df\ntoolDiameter := 6\n") + c.line), 0)
            << out;
        EXPECT_DOUBLE_EQ(zfin_settings_get()->limit_height, c.limit);
        const std::string cfg = testkit::read_file("tmp.cfg");
        const std::size_t at = cfg.find("*LIMIT_HEIGHT");
        ASSERT_NE(at, std::string::npos);
        double written = 0;
        ASSERT_EQ(std::sscanf(cfg.c_str() + at + 13, "%lf", &written), 1) << cfg.substr(at, 40);
        EXPECT_DOUBLE_EQ(written, c.limit);
    }
}

TEST_F(ZfinClass, SlopeModeChangesTheCycleCode) {
    ASSERT_EQ(run("polySource := a.3df\ntoolDiameter := 4\nslopeCondition := true\n"), 0) << out;
    EXPECT_EQ(zfin_cycle_class.cycle_code, zfin_cycle_code_slope);
}

TEST_F(ZfinClass, CancelPollMapsTheSignalWord) {
    const int cases[][2] = {{100, 1}, {104, 2}, {0, 0}, {7, 0}};
    for (const auto& c : cases) {
        zfin_cycle_class.signal_in = c[0];
        EXPECT_EQ(zfin_cycle_cancel_poll(), c[1]) << c[0];
    }
}

}  // namespace
