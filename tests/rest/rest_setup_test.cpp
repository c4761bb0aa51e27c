// The rest run's set-up: the computation scale, the reference tool and its allowance, the
// values the set-up derives in the keyword block and the link record, the entry's checks, and
// the work boundary file of the boundary loop.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "contact/holder_data.h"
#include "contact/path_refine.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "geom/csys.h"
#include "rest/setup/rest_state.h"
#include "testkit/message_sink.h"
#include "models/boundary.h"
#include "rest/setup/profile_step.h"
#include "rest/zones/rest.h"
#include "rest/curves/rest_detect.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_setup.h"
#include "testkit/holder_geoms.h"
#include "testkit/run_start_kit.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

// Fixture for tests that run the set-up. The keyword block, the computation scale and the frame
// scale are globals of the process, so they are put to their start values before each test and
// again after it. Without that, a radius or scale left by one test would change the numbers of the
// next.
class RestSetup : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::module_state_run_start();  // frames and scales of the run start
        tw::g_cfg_block = tw::cfg_block_record{};
    }
    void TearDown() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        // The lengths of the block and the scale of the frames must agree, so both are put back
        // together. The boundary file test sets the pair to 2 by hand and relies on this to undo
        // it.
        tw::comp_scale = 1.0;
        tw::csys_scale_by(1.0);
    }
    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it spans
    // the whole test body, including the tests that write files under relative names.
    testkit::scratch_dir dir_;
};

// One job in input units and the scale the set-up must choose for it. The name also becomes part
// of the test's name, so it has to stay unique within the table.
struct scale_case {
    const char* name;
    double frradius, ref_radius, rif_tol;
    bool inch, zopt;
    int bnd_project;
    double expected;
};

// Takes its parameter through WithParamInterface because RestSetup already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class CompScale : public RestSetup, public ::testing::WithParamInterface<scale_case> {};

TEST_P(CompScale, SetUpChoosesTheScaleAndScalesTheBlock) {
    const scale_case& c = GetParam();
    // A reference to the global block, not a copy: what is written here is what the set-up reads,
    // and the scaled lengths can be read back through it afterwards.
    auto& b = tw::g_cfg_block;
    b.frradius = c.frradius;
    b.ref_radius = c.ref_radius;
    b.rif_tol = c.rif_tol;
    b.inch_mode = c.inch ? 1 : 0;
    b.zopt_mode = c.zopt ? 1 : 0;
    b.bnd_project = static_cast<std::int16_t>(c.bnd_project);
    b.method = 1;
    // With a null file name no keyword file is read and the set-up works on the block as filled
    // above. ASSERT stops the case here, since the values below mean nothing after a failed
    // set-up.
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_NEAR(tw::comp_scale, c.expected, 1e-12) << c.name;
    // The block now holds computation lengths.
    EXPECT_NEAR(b.frradius, c.frradius * c.expected, 1e-9) << c.name;
}

// Worked rows: the projected boundary starts at 2, which makes the radius 1.2 x 2 = 2.4, and the
// further factor 2.8 gives 5.6. In metres, 0.002 is first taken as 2 by the unit 1000, which gives
// 2.8, and 2.8 x 1000 = 2800. A tolerance of 0.004 brings in the factor 5, while 0.05 brings none.
INSTANTIATE_TEST_SUITE_P(
    Rules, CompScale,
    ::testing::Values(scale_case{"defaults", 4.0, 8.0, 0.05, false, false, 0, 1.0},
                      scale_case{"small cutter", 0.5, 3.0, 0.05, false, false, 0, 10.0},
                      scale_case{"tiny cutter", 0.1, 8.0, 0.05, false, false, 0, 25.0},
                      scale_case{"tiny cutter inch", 0.1, 8.0, 0.05, true, false, 0, 25.0},
                      scale_case{"projected boundary", 1.2, 1.5, 0.05, false, false, 1, 5.6},
                      scale_case{"zopt", 4.0, 8.0, 0.05, false, true, 0, 2.5},
                      scale_case{"radius 2", 2.0, 8.0, 0.05, false, false, 0, 2.8},
                      scale_case{"radius 2 inch", 2.0, 8.0, 0.05, true, false, 0, 25.0 * 1.0},
                      scale_case{"rif tol 0", 4.0, 8.0, 0.0, false, false, 0, 1.0},
                      scale_case{"fine rif tol", 4.0, 8.0, 0.004, false, false, 0, 5.0},
                      // The radius-2 job in metres and in micrometres: the millimetre scale
                      // times the unit.
                      scale_case{"radius 2 in metres", 0.002, 0.008, 0.00005, false, false, 0, 2800.0},
                      scale_case{"radius 2 in micrometres", 2000.0, 8000.0, 50.0, false, false, 0, 0.0028}),
    [](const auto& case_info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the
        // blanks of the readable names are replaced.
        std::string n = case_info.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

// Tests the rule as a plain function, without the block. The sixth value of the input is the start
// scale and the last one selects the earlier release's rule.
TEST(RestScaleRule, ProjectedBoundaryStartAndRifGuard) {
    EXPECT_EQ(tw::rest_bnd_project_scale(0.9), 25.0);
    EXPECT_EQ(tw::rest_bnd_project_scale(1.5), 2.0);
    EXPECT_EQ(tw::rest_bnd_project_scale(2.0), 1.0);
    // The guard keeps a zero tolerance from multiplying by 5 (the older rule would).
    EXPECT_EQ(tw::rest_scale_rule({4.0, 8.0, 0.0, false, false, 1.0, false}), 1.0);
    // The guard catches only tolerances that are practically zero: 0.00001 still brings in the
    // factor 5, whereas the release table below expects no factor for 0.000001.
    EXPECT_EQ(tw::rest_scale_rule({4.0, 8.0, 0.00001, false, false, 1.0, false}), 5.0);
    // r = 1.4 after a projected-boundary start of 2 gives x4, not x2.8.
    EXPECT_NEAR(tw::rest_scale_rule({0.7, 1.5, 0.05, false, false, 2.0, false}), 8.0, 1e-12);
}

// A job and the same job in units a thousand or a million times finer or coarser compute in
// the same lengths: the scale carries the unit (checked with binary powers of 1000 too, and
// over the window's edges); inch jobs and the earlier release keep the rule as it stands.
TEST(RestScaleRule, UnitsOfAThousandComputeTheSameLengths) {
    // The radii sit on both sides of the rule's steps and close to the ends of the unit window:
    // 0.05 is the smallest radius taken as it stands, and 49.999 lies just under the upper end.
    for (const double radius : {0.05, 0.07, 0.5, 1.5, 2.0, 4.0, 20.0, 49.999}) {
        const tw::rest_scale_input mm{radius, 4.0 * radius, 0.05, false, false, 1.0, false};
        const double base = tw::rest_scale_rule(mm);
        for (const double unit : {1e-6, 1e-3, 1e3, 1e6}) {
            // Radius, reference radius and tolerance are all multiplied by the unit, since they
            // describe one and the same job. Scaling only the radius would change its proportion
            // to the tolerance and could select another factor.
            const tw::rest_scale_input job{radius * unit, 4.0 * radius * unit, 0.05 * unit, false, false, 1.0, false};
            // The scale has to shrink as the unit grows. For radius 2 and unit 0.001 the rule
            // gives 2800, and 2800 x 0.001 / 2.8 = 1. The comparison is relative because the
            // scales themselves span many powers of ten.
            EXPECT_NEAR(tw::rest_scale_rule(job) * unit / base, 1.0, 1e-12) << radius << " x " << unit;
        }
    }
    // The window is closed below and open above: 0.05 keeps the unit 1 and 0.0499 does not, while
    // 50 already leaves it. Zero, negative and infinite radii also give 1, so no unit is derived
    // from a radius that has no usable size.
    EXPECT_EQ(tw::rest_scale_unit(1.5), 1.0);
    EXPECT_EQ(tw::rest_scale_unit(0.05), 1.0);
    EXPECT_EQ(tw::rest_scale_unit(0.0499), 1000.0);
    EXPECT_EQ(tw::rest_scale_unit(50.0), 0.001);
    EXPECT_EQ(tw::rest_scale_unit(0.0), 1.0);
    EXPECT_EQ(tw::rest_scale_unit(-2.0), 1.0);
    EXPECT_EQ(tw::rest_scale_unit(HUGE_VAL), 1.0);
    // Inch and the earlier release: the radius is taken as it is.
    EXPECT_EQ(tw::rest_scale_rule({1500.0, 5000.0, 0.05, true, false, 1.0, false}), 25.0);
    EXPECT_EQ(tw::rest_scale_rule({1500.0, 5000.0, 0.05, false, false, 1.0, true}), 1.0);
}

// The same inputs under the current and the earlier release's rule. The earlier rule has no
// factor 2.8, multiplies by 5 for any *RIF_TOL with scale x tol < 0.005 (0 included, negative
// values too) and ignores *ZOPT_MODE.
struct release_scale_case {
    const char* name;
    double frradius, ref_radius, rif_tol;
    bool inch, zopt;
    double start, current, earlier;
};

// Needs neither the block nor the run state, since the rule is a function of its input alone, so
// it does not build on RestSetup.
class ScaleByRelease : public ::testing::TestWithParam<release_scale_case> {};

TEST_P(ScaleByRelease, EarlierRuleDiffersOnlyWhereItShould) {
    const release_scale_case& c = GetParam();
    // The two inputs differ only in the last flag, so a difference between the results can come
    // only from the choice of release.
    const tw::rest_scale_input cur{c.frradius, c.ref_radius, c.rif_tol, c.inch, c.zopt, c.start, false};
    const tw::rest_scale_input old{c.frradius, c.ref_radius, c.rif_tol, c.inch, c.zopt, c.start, true};
    EXPECT_NEAR(tw::rest_scale_rule(cur), c.current, 1e-12) << c.name;
    EXPECT_NEAR(tw::rest_scale_rule(old), c.earlier, 1e-12) << c.name;
}

// Radius 2 with tolerance 0 shows both differences at once: the current rule gives 2.8 and ignores
// the zero, while the earlier one has no 2.8 and multiplies by 5. A negative tolerance gives 5
// under both rules, so the current guard covers values near zero but not those clearly below it.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaleByRelease,
    ::testing::Values(
        release_scale_case{"defaults", 4.0, 8.0, 0.05, false, false, 1.0, 1.0, 1.0},
        release_scale_case{"rif tol 0", 4.0, 8.0, 0.0, false, false, 1.0, 1.0, 5.0},
        release_scale_case{"rif tol below guard", 4.0, 8.0, 0.000001, false, false, 1.0, 1.0, 5.0},
        release_scale_case{"negative rif tol", 4.0, 8.0, -0.01, false, false, 1.0, 5.0, 5.0},
        release_scale_case{"radius 2", 2.0, 8.0, 0.05, false, false, 1.0, 2.8, 1.0},
        release_scale_case{"radius 2 rif tol 0", 2.0, 8.0, 0.0, false, false, 1.0, 2.8, 5.0},
        release_scale_case{"radius 1.2 from start 2", 1.2, 1.5, 0.05, false, false, 2.0, 5.6, 2.0},
        release_scale_case{"small cutter", 0.5, 3.0, 0.05, false, false, 1.0, 10.0, 10.0},
        release_scale_case{"radius 1.4", 1.4, 8.0, 0.05, false, false, 1.0, 4.0, 4.0},
        release_scale_case{"tiny cutter", 0.1, 8.0, 0.05, false, false, 1.0, 25.0, 25.0},
        release_scale_case{"inch", 2.0, 8.0, 0.05, true, false, 1.0, 25.0, 25.0},
        release_scale_case{"zopt", 4.0, 8.0, 0.05, false, true, 1.0, 2.5, 1.0},
        release_scale_case{"zopt rif tol 0", 4.0, 8.0, 0.0, false, true, 1.0, 2.5, 5.0}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            // The dot is replaced as well, because names such as "radius 1.4" contain one.
            if (ch == ' ' || ch == '.') ch = '_';
        }
        return n;
    });

// A tool before and after an allowance: type, radius and corner go in together with the allowance
// a and the tip setting, and the fields ending in _out are what the tool must hold afterwards.
struct allowance_case {
    const char* name;
    std::int16_t type;
    double radius, corner, a;
    int tip;
    std::int16_t type_out;
    double radius_out, corner_out, tip_offset_out;
    int message;  // 0 none
};

class ToolAllowance : public ::testing::TestWithParam<allowance_case> {};

TEST_P(ToolAllowance, ResultShape) {
    const allowance_case& c = GetParam();
    testkit::message_sink sink;
    tw::tool_shape t{};
    t.type = c.type;
    t.radius = c.radius;
    t.corner = c.corner;
    t.tip_length = 5.0;
    t.shaft_diameter = 6.0;
    // Changes the tool in place. The tip length and shaft diameter set above are the same for all
    // rows, so their checks below need no columns in the table.
    tw::tool_apply_allowance(&t, c.a, c.tip);
    EXPECT_EQ(t.type, c.type_out) << c.name;
    EXPECT_NEAR(t.radius, c.radius_out, 1e-12) << c.name;
    EXPECT_NEAR(t.corner, c.corner_out, 1e-12) << c.name;
    EXPECT_NEAR(t.tip_offset, c.tip_offset_out, 1e-12) << c.name;
    // A diameter takes the allowance on both sides, hence the factor 2. This holds for every row,
    // even the one whose type is otherwise left alone: there 6 + 2 x 0.5 gives 7 while radius and
    // corner stay as they were.
    EXPECT_NEAR(t.shaft_diameter, 6.0 + 2.0 * c.a, 1e-12) << c.name;
    EXPECT_GE(t.tip_length, 0.0);
    // The number is matched with its comma so that a longer number starting with the same digits
    // does not count. Rows without a message require the sink to be empty, so an unexpected
    // warning fails the test too.
    if (c.message != 0) {
        EXPECT_TRUE(sink.has(std::to_string(c.message) + ",")) << c.name;
    } else {
        EXPECT_TRUE(sink.lines().empty()) << c.name;
    }
}

// A flat tool with a positive allowance gets a rounded edge and becomes type 3: radius 3.2, corner
// 0.2. A torus whose corner shrinks to 0.5 - 0.5 = 0 becomes flat. With corner 2 and radius 1, an
// allowance of 0.1 gives corner 2.1 and radius 1.1, so the radius is raised to 2.1 and 1125 is
// reported. A ball of 0.5 with -1 ends at radius 0, not -0.5, and reports 1126.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolAllowance,
    ::testing::Values(
        allowance_case{"ball plus", 1, 3.0, 3.0, 0.5, 2, 1, 3.5, 3.5, 0.0, 0},
        allowance_case{"ball tip 1", 1, 3.0, 3.0, 0.5, 1, 1, 3.5, 3.5, 3.0, 0},
        allowance_case{"tip ball minus", 12, 3.0, 3.0, -0.5, 2, 1, 2.5, 2.5, 0.0, 0},
        allowance_case{"flat plus", 2, 3.0, 0.0, 0.2, 2, 3, 3.2, 0.2, 0.0, 0},
        allowance_case{"flat minus", 2, 3.0, 0.0, -0.2, 2, 2, 2.8, 0.0, 0.2, 0},
        allowance_case{"torus plus", 3, 3.0, 1.0, 0.2, 1, 3, 3.2, 1.2, 1.0, 0},
        allowance_case{"torus to flat", 3, 3.0, 0.5, -0.5, 2, 2, 2.5, 0.0, 0.0, 0},
        allowance_case{"torus corner too large", 3, 1.0, 2.0, 0.1, 2, 3, 2.1, 2.1, 0.0, 1125},
        allowance_case{"ball below zero", 1, 0.5, 0.5, -1.0, 2, 1, 0.0, -0.5, 0.0, 1126},
        allowance_case{"other type kept", 7, 3.0, 1.0, 0.5, 2, 7, 3.0, 1.0, 0.0, 0}),
    [](const auto& case_info) {
        std::string n = case_info.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST_F(RestSetup, FlatReferenceToolBecomesTorusInComputationUnits) {
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.ref_frtyp = 2;
    b.ref_radius = 6.0;
    b.frradius = 2.0;  // scale 2.8
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_EQ(b.ref_frtyp, 3);
    EXPECT_NEAR(b.ref_bogen, 0.1, 1e-12);
    // The radius is scaled first and the corner added after that: 16.8 + 0.1 = 16.9. The corner of
    // 0.1 is a computation length and is not multiplied by 2.8, which would have made it 0.28.
    EXPECT_NEAR(b.ref_radius, 6.0 * 2.8 + 0.1, 1e-9);
    EXPECT_EQ(tw::g_rest_state.rest_tool.type, tw::tool_type_torus);
    EXPECT_NEAR(tw::g_rest_state.rest_tool.corner, 0.1, 1e-12);
}

// With a reference allowance the reference tool is derived from the cutter, not from *REF_RADIUS.
// The flat cutter of 4 grows to 4.5 and its sharp edge becomes a corner of 0.5, so the type turns
// to torus. Radius 4 keeps the scale at 1, so the results read directly in input units.
TEST_F(RestSetup, ReferenceAllowanceTakesTheCutter) {
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.frtyp = 2;
    b.frradius = 4.0;
    b.ref_allowance = 0.5;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_EQ(b.ref_frtyp, 3);
    EXPECT_NEAR(b.ref_radius, 4.5, 1e-12);
    EXPECT_NEAR(b.ref_bogen, 0.5, 1e-12);
}

TEST_F(RestSetup, StepsFromPrecisionAndTheirCorrections) {
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.precision = 0.1;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_NEAR(b.step_min, 0.01, 1e-12);  // 0.05 capped
    EXPECT_NEAR(b.auflmin, 0.08, 1e-12);
    EXPECT_NEAR(b.auflmax, 1.0, 1e-12);

    // Resets the global that b refers to, so b stays valid and now shows the default values. Steps
    // derived by the first set-up would otherwise enter the second one as if they were input.
    tw::g_cfg_block = tw::cfg_block_record{};
    b.method = 1;
    b.precision = 0.0001;
    // Created after the first set-up so that it holds only the messages of the second.
    testkit::message_sink sink;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_NEAR(b.auflmin, 0.0001, 1e-15);
    EXPECT_NEAR(b.auflmax, 0.5, 1e-15);
    // Half the precision, as in the first job, but far below the cap of 0.01, so it is kept as it
    // is.
    EXPECT_NEAR(b.step_min, 0.00005, 1e-15);
    EXPECT_TRUE(sink.has("1112,0.000100"));
    EXPECT_TRUE(sink.has("1602,"));
}

TEST_F(RestSetup, StepCorrectionMessagesShowInputUnits) {
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.frradius = 0.5;  // scale 10
    b.ref_radius = 3.0;
    b.precision = 0.00001;
    testkit::message_sink sink;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    ASSERT_NEAR(tw::comp_scale, 10.0, 1e-12);
    // The message gives the length back in input units: 0.0001 in the block divided by the scale
    // 10 is 0.000010. Printing the block's own value would show the user a length ten times too
    // large for the job.
    EXPECT_TRUE(sink.has("1112,0.000010"));
    EXPECT_NEAR(b.auflmin, 0.0001, 1e-15);
}

// One value serves for both the approach and the retract macro, and kind is what the link record
// must hold for each of them.
struct macro_case {
    std::int16_t method, value, connect_smooth;
    std::int16_t kind;
};

class MacroKinds : public RestSetup, public ::testing::WithParamInterface<macro_case> {};

TEST_P(MacroKinds, ApproachAndRetract) {
    const macro_case& c = GetParam();
    auto& b = tw::g_cfg_block;
    b.method = c.method;
    b.macro_start = c.value;
    b.macro_end = c.value;
    b.connect_smooth = c.connect_smooth;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_EQ(tw::g_rest_state.rest_link_params.macro.approach_kind, c.kind);
    EXPECT_EQ(tw::g_rest_state.rest_link_params.macro.retract_kind, c.kind);
}

// The same value means different things by method: 2 gives kind 21 under method 0 and kind 12
// under method 1. The value 7, which neither method knows, gives kind 0 and does not fail the
// set-up.
INSTANTIATE_TEST_SUITE_P(Table, MacroKinds,
                         ::testing::Values(macro_case{0, 1, 1, 20}, macro_case{0, 2, 1, 21},
                                           macro_case{0, 3, 1, 2}, macro_case{1, 2, 0, 12},
                                           macro_case{1, 3, 0, 12}, macro_case{1, 100, 0, 100},
                                           macro_case{1, 1, 1, 16}, macro_case{0, 7, 0, 0},
                                           macro_case{1, 7, 0, 0}));

TEST_F(RestSetup, LinkModeRule) {
    struct lm_case {
        std::int16_t method, lauf, connect_smooth, project_stepover, mode, lauf_out;
    };
    // Columns follow the struct above. With method 1, lauf 1 gives mode 0; lauf 2 gives 1, then 2
    // with smooth connection and 3 when the stepover is projected as well. Method 2 raises lauf
    // from 1 to 2 in the block itself, and method 0 reaches mode 1 although its lauf stays 1.
    const lm_case cases[] = {
        {1, 1, 1, 0, 0, 1}, {1, 2, 0, 0, 1, 2}, {1, 2, 1, 0, 2, 2},
        {1, 2, 1, 1, 3, 2}, {2, 1, 1, 0, 2, 2}, {0, 1, 0, 0, 1, 1},
    };
    for (const lm_case& c : cases) {
        tw::g_cfg_block = tw::cfg_block_record{};
        auto& b = tw::g_cfg_block;
        b.method = c.method;
        b.lauf = c.lauf;
        b.connect_smooth = c.connect_smooth;
        b.project_stepover = c.project_stepover;
        ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
        EXPECT_EQ(tw::g_rest_state.rest_link_params.link_mode, c.mode)
            << c.method << " " << c.lauf << " " << c.connect_smooth << " " << c.project_stepover;
        EXPECT_EQ(b.lauf, c.lauf_out);
    }
}

TEST_F(RestSetup, SideMacroAndMacroLiftReachTheLinkRecord) {
    struct case_t {
        std::int16_t side_macro;
        double zlift;
        std::int16_t side_out;
        double zlift_out;
    };
    // The last row is a lift too small to mean anything. It must arrive as an exact zero, which is
    // why the check below uses EXPECT_DOUBLE_EQ: a tolerance would let the tiny value through.
    const case_t cases[] = {{1, 2.0, 1, 2.0}, {0, 0.0, 0, 0.0}, {0, 0.000001, 0, 0.0}};
    for (const case_t& c : cases) {
        tw::g_cfg_block = tw::cfg_block_record{};
        auto& b = tw::g_cfg_block;
        b.method = 1;
        b.side_macro = c.side_macro;
        b.macro_zlift = c.zlift;
        ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
        EXPECT_EQ(tw::g_rest_state.rest_link_params.side_macro, c.side_out) << c.side_macro;
        EXPECT_DOUBLE_EQ(tw::g_rest_state.rest_link_params.macro_z_lift, c.zlift_out) << c.zlift;
    }
}

// The release's behaviours are the run state's load values, and the set-up puts them back over
// whatever a run left in the record; the earlier release differs in every one of them.
TEST_F(RestSetup, FillsTheReleaseSettingsOfTheRunningRelease) {
    const tw::rest_release_settings current = tw::rest_release_settings_for(false);
    EXPECT_EQ(current, tw::rest_release_settings{});
    EXPECT_EQ(tw::g_rest_state.release, current);
    // Plants the other release's settings, so the check after the set-up can pass only if the
    // set-up really writes the record.
    tw::g_rest_state.release = tw::rest_release_settings_for(true);
    tw::g_cfg_block.method = 1;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_EQ(tw::g_rest_state.release, current);

    const tw::rest_release_settings e = tw::rest_release_settings_for(true);
    EXPECT_NE(e.rif_near_factor, current.rif_near_factor);
    EXPECT_NE(e.rif_records_max, current.rif_records_max);
    struct named_switch {
        const char* name;
        bool earlier, current;
    };
    // The table is kept by hand: a switch added to the settings is compared between the releases
    // only once it has a row here. The name is carried along so that a failure tells which switch
    // is equal in both.
    const named_switch switches[] = {
        {"redo_keeps_rif_files", e.redo_keeps_rif_files, current.redo_keeps_rif_files},
        {"show_rif_contacts", e.show_rif_contacts, current.show_rif_contacts},
        {"mesh_window_nesting_off", e.mesh_window_nesting_off, current.mesh_window_nesting_off},
        {"fan_wrap_angles", e.fan_wrap_angles, current.fan_wrap_angles},
        {"ref_allowance_rules", e.ref_allowance_rules, current.ref_allowance_rules},
        {"ball_box_candidates", e.ball_box_candidates, current.ball_box_candidates},
        {"zallowance_pass_geometry", e.zallowance_pass_geometry, current.zallowance_pass_geometry},
        {"halve_link_width", e.halve_link_width, current.halve_link_width},
        {"split_steep_touching", e.split_steep_touching, current.split_steep_touching},
        {"drop_short_steep", e.drop_short_steep, current.drop_short_steep},
        {"probe_far_limit", e.probe_far_limit, current.probe_far_limit},
        {"save_curves_tmp", e.save_curves_tmp, current.save_curves_tmp},
        {"trim_turn_backs", e.trim_turn_backs, current.trim_turn_backs},
        {"extend_to_curves", e.extend_to_curves, current.extend_to_curves},
        {"reset_link_state", e.reset_link_state, current.reset_link_state},
        {"zlevel_handoff", e.zlevel_handoff, current.zlevel_handoff},
        {"pencil_hooks", e.pencil_hooks, current.pencil_hooks},
        {"warn_low_safety_plane", e.warn_low_safety_plane, current.warn_low_safety_plane},
        {"keep_link_position", e.keep_link_position, current.keep_link_position},
        {"trim_pencil_reversals", e.trim_pencil_reversals, current.trim_pencil_reversals},
    };
    for (const named_switch& w : switches) EXPECT_NE(w.earlier, w.current) << w.name;
}

TEST_F(RestSetup, ProfileStepIsBoundedPerRun) {
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.frradius = 0.5;  // x10: 5 in computation units, above the initial bound
    b.ref_radius = 3.0;
    b.step_fac = 0.1;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    // 0.1 x 5 = 0.5, the step factor applied to the radius in computation units.
    EXPECT_NEAR(tw::profile_base_step(), 0.5, 1e-12);
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::g_cfg_block.method = 1;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    // A later job with a larger cutter is not held to the earlier job's step.
    EXPECT_NEAR(tw::profile_base_step(), 1.0, 1e-12);
}

// The job's contact and holder switches: refined points that find no contact lose their axis
// type, and the holder and head meshes are turned with *HOLDER_3DF_TOL and *HEAD_3DF_TOL in
// computation lengths (each offset grows by 1.2 mesh tolerances).
TEST_F(RestSetup, RefinementAndHolderMeshTolerancesOfTheJob) {
    // This switch is module state outside the block and the fixture does not reset it, so the test
    // sets its own starting point and puts it back at the end.
    tw::refine_clear_type_on_miss_set(0);
    testkit::mesh_model mm(testkit::inclined_plane(0.0), testkit::make_tool(tw::tool_type_ball, 1.0, 0.0));
    ASSERT_TRUE(mm.ok);
    // Refines a fresh two-point path on each call, so the lambda can be run before and after the
    // set-up and any difference comes from the switch alone.
    const auto refined_marks = [&] {
        // One point over the plane, one beside it.
        tw::plist_owner p{tw::plist_new(2, 1)};
        const tw::vec3 up{0, 0, 1};
        for (const tw::vec3& pt : {tw::vec3{0, 0, -5}, tw::vec3{40, 0, -5}})
            (void)tw::plist_append(p.get(), pt.x, &pt, 0, &up, 1);
        EXPECT_EQ(tw::path_refine_contact(&mm.m, p.get(), 100.0, nullptr, 0), 1);
        // The last point is found through the count, so the result does not depend on how many
        // points the refinement leaves between the two.
        return std::vector<int>{p->marks[0], p->marks[p->count - 1]};
    };
    EXPECT_EQ(refined_marks(), (std::vector<int>{1, 1}));
    const auto mesh_extents = [] {
        const tw::holder_geom g = testkit::sample_holder_geom();
        EXPECT_EQ(tw::holder_check_setup_files(nullptr, g, 0.0, nullptr, nullptr, nullptr, nullptr, 0.5, 0.5), 1);
        // The extents are copied out as plain numbers before the meshes are freed in the next
        // statement, since the pointers must not be read after that.
        const std::pair<double, double> x{tw::holder_mesh()->max_x, tw::head_mesh()->max_x};
        tw::holder_check_free();
        return x;
    };
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.frradius = 2.0;  // computation scale 2.8
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_EQ(refined_marks(), (std::vector<int>{1, 0}));
    const auto plain = mesh_extents();  // tolerances 0: half the clearance each
    tw::g_cfg_block = tw::cfg_block_record{};
    b.method = 1;
    // The radius is given again because the reset cleared it. Both jobs need the scale 2.8, or the
    // extents could not be compared.
    b.frradius = 2.0;
    b.holder_3df_tol = 0.5;
    b.head_3df_tol = 0.25;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    const auto set = mesh_extents();
    // Without a tolerance the mesh uses 0.25, half of the clearance 0.5. The job's 0.5 becomes 0.5
    // x 2.8 = 1.4, so the extent grows by 1.2 x (1.4 - 0.25) = 1.38. For the head it is 1.2 x (0.7
    // - 0.25) = 0.54. The margin of 0.02 is small against both.
    EXPECT_NEAR(set.first - plain.first, 1.2 * (0.5 * 2.8 - 0.25), 0.02);
    EXPECT_NEAR(set.second - plain.second, 1.2 * (0.25 * 2.8 - 0.25), 0.02);
    // The refinement switch and the holder radii lie outside what TearDown resets, so they are
    // cleared here for the tests that follow.
    tw::refine_clear_type_on_miss_set(0);
    tw::holder_radii_set(0.0, 0.0);
}

TEST_F(RestSetup, KeywordFileIsReadAndAMissingOneFails) {
    testkit::write_file("job.cfg", "*METHOD 1\n*FRRADIUS 2\n*REF_RADIUS 6\n");
    ASSERT_EQ(tw::rest_cycle_setup("job.cfg"), tw::rest_setup_ok);
    EXPECT_NEAR(tw::comp_scale, 2.8, 1e-12);
    EXPECT_EQ(tw::g_cfg_block.method, 1);

    testkit::message_sink sink;
    // Goes through the run entry rather than the set-up alone, to show that a set-up failure ends
    // the run with -1 and that the message names the file.
    EXPECT_EQ(tw::rest_cycle_run("missing.cfg"), -1);
    EXPECT_TRUE(sink.has("1127,missing.cfg"));
}

TEST_F(RestSetup, ToolCheckRefusesSmallReferenceRadius) {
    struct tc_case {
        double frradius, ref_radius;
        bool passes;
    };
    // Equal radii pass and a reference only 0.02 smaller is refused, so whatever slack the
    // comparison has is less than that.
    const tc_case cases[] = {{4.0, 4.0, true}, {4.0, 3.98, false}, {4.0, 0.0, false},
                             {4.0, 8.0, true}};
    for (const tc_case& c : cases) {
        tw::g_cfg_block = tw::cfg_block_record{};
        auto& b = tw::g_cfg_block;
        b.method = 1;
        b.frradius = c.frradius;
        b.ref_radius = c.ref_radius;
        b.ref_frtyp = 3;
        b.ref_bogen = 1.0;  // no repair of the radius
        testkit::message_sink sink;
        if (c.passes) {
            // Passing tools are taken through the set-up and the check only, because the full run
            // would go on to the computation, for which this test has no model. Refused tools use
            // the run entry, which must stop at the check.
            ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
            EXPECT_EQ(tw::rest_tool_check(), 1) << c.ref_radius;
        } else {
            EXPECT_EQ(tw::rest_cycle_run(nullptr), -1) << c.ref_radius;
            EXPECT_TRUE(sink.has("1131,")) << c.ref_radius;
        }
    }
}

// Tools the two comparisons of the check let through: values that are not finite, a cutter of
// no size, and radii or allowances out of all proportion to the cutter. Each would send the
// scans stepping without end; the check refuses them before anything is computed.
TEST_F(RestSetup, ToolCheckRefusesToolsThatAreNotFiniteOrOutOfProportion) {
    using field = double tw::cfg_block_record::*;
    struct bad_tool {
        const char* name;
        field f;
        double value;
        bool zopt;
    };
    // Any ordering comparison with NaN is false, so a test of the form "reference smaller than
    // cutter" does not catch it; finiteness has to be checked separately.
    const double nan = std::nan(""), inf = INFINITY;
    const bad_tool cases[] = {
        {"cutter nan", &tw::cfg_block_record::frradius, nan, false},
        {"reference nan", &tw::cfg_block_record::ref_radius, nan, false},
        {"reference huge", &tw::cfg_block_record::ref_radius, 1e9, false},
        {"reference inf", &tw::cfg_block_record::ref_radius, inf, false},
        {"allowance inf", &tw::cfg_block_record::ref_allowance, inf, false},
        {"cutter tiny", &tw::cfg_block_record::frradius, 1e-9, false},
        {"cutter zero", &tw::cfg_block_record::frradius, 0.0, false},
        {"cutter zero at the Z-level scale", &tw::cfg_block_record::frradius, 0.0, true},
        {"stock allowance nan", &tw::cfg_block_record::aufmass, nan, false},
        {"corner inf", &tw::cfg_block_record::ref_bogen, inf, false},
        {"holder length nan", &tw::cfg_block_record::length1, nan, false},
    };
    for (const bad_tool& c : cases) {
        tw::g_cfg_block = tw::cfg_block_record{};
        auto& b = tw::g_cfg_block;
        b.method = 1;
        // Sound values first, then a single bad one over them, so that a refusal can be put down
        // to that field alone.
        b.frradius = 3.0;
        b.ref_radius = 5.0;
        b.zopt_mode = c.zopt ? 1 : 0;
        // Reads as b.*(c.f): the member access binds tighter than the pointer-to-member operator.
        b.*c.f = c.value;
        testkit::message_sink sink;
        EXPECT_EQ(tw::rest_cycle_run(nullptr), -1) << c.name;
        EXPECT_TRUE(sink.has("1131,")) << c.name;
    }
    // The same tool with sound values passes.
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::g_cfg_block.method = 1;
    tw::g_cfg_block.frradius = 3.0;
    tw::g_cfg_block.ref_radius = 5.0;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_EQ(tw::rest_tool_check(), 1);
}

TEST_F(RestSetup, DetectionToolTakesTheLargerAllowanceOnlyWithSlopeSplit) {
    struct pp_case {
        std::int16_t zcondition;
        double radius;
    };
    // Reference ball 8 with *AUFMASS -0.1 (raised to 0) and *ZAUFMASS 0.2.
    for (const pp_case& c : {pp_case{2, 8.2}, pp_case{3, 8.0}, pp_case{0, 8.0}}) {
        tw::g_cfg_block = tw::cfg_block_record{};
        auto& b = tw::g_cfg_block;
        b.method = 1;
        ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
        // Set after the set-up, so these values are already computation lengths and reach the pass
        // preparation exactly as written. Condition 2 takes the larger of 0 and 0.2, giving 8 +
        // 0.2 = 8.2; the other conditions use only the raised 0 and stay at 8.
        b.aufmass = -0.1;
        b.zaufmass = 0.2;
        b.zcondition = c.zcondition;
        tw::model m{};
        tw::tool_shape t{};
        // The pass preparation writes the detection tool through this pointer, so t must outlive
        // the call.
        m.tool = &t;
        EXPECT_EQ(tw::rest_prepare_pass(&m, 0), 0);
        EXPECT_EQ(t.type, tw::tool_type_ball);
        EXPECT_NEAR(t.radius, c.radius, 1e-12) << c.zcondition;
        EXPECT_EQ(m.step_min, b.auflmin);
    }
}

TEST(PathJoinDir, SeparatorsAndFit) {
    char out[32];
    ASSERT_EQ(tw::path_join_dir("/tmp/w", "tmp.bnd", out, sizeof out), 0);
    EXPECT_STREQ(out, "/tmp/w/tmp.bnd");
    ASSERT_EQ(tw::path_join_dir("/tmp/w/", "tmp.bnd", out, sizeof out), 0);
    EXPECT_STREQ(out, "/tmp/w/tmp.bnd");
    // A trailing backslash counts as a separator too, but the result carries a forward slash in
    // its place. An empty directory adds no separator, so the name stays relative instead of
    // pointing at the root.
    ASSERT_EQ(tw::path_join_dir("C:\\w\\", "tmp.bnd", out, sizeof out), 0);
    EXPECT_STREQ(out, "C:\\w/tmp.bnd");
    ASSERT_EQ(tw::path_join_dir("", "tmp.bnd", out, sizeof out), 0);
    EXPECT_STREQ(out, "tmp.bnd");
    // A name that does not fit is refused, never cut to another name.
    char small[10];
    // The joined name needs 18 characters and a terminator but the buffer holds 10. On refusal the
    // buffer is set to an empty string, so a caller that overlooks the -1 does not go on with half
    // a path.
    EXPECT_EQ(tw::path_join_dir("/tmp/work", "tmpx.rif", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST_F(RestSetup, WorkBoundaryFileHoldsOuterAndIslandsInInputUnits) {
    // Both scales are set directly, without a set-up, so the file must show each coordinate
    // divided by 2.
    tw::comp_scale = 2.0;
    tw::csys_scale_by(2.0);
    tw::boundary_owner outer{tw::boundary_new_rect(0.0, 20.0, 0.0, 10.0)};
    tw::boundary_owner island{tw::boundary_new_rect(4.0, 6.0, 4.0, 6.0)};
    ASSERT_TRUE(outer && island);
    // Marks the rectangle as an island before it is attached to the outer boundary.
    island->outer = 0;
    ASSERT_EQ(tw::boundary_island_add(outer.get(), island.get()), 1);
    // An older file under the same name: the writer must replace it, not append to it, or the
    // boundary of an earlier pass would be read again.
    testkit::write_file("tmp.bnd", "stale\n");
    ASSERT_EQ(tw::bnd_write_with_islands(outer.get(), "tmp.bnd"), 1);
    const std::string text = testkit::read_file("tmp.bnd");
    EXPECT_EQ(text.find("stale"), std::string::npos);
    std::size_t blocks = 0;
    // Counts the block headers, one for the outer boundary and one for its island; the search
    // restarts one character further on so that it does not find the same header again.
    for (std::size_t p = text.find("**BND 1\n"); p != std::string::npos;
         p = text.find("**BND 1\n", p + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 2u);
    // The corner at 20, 0 is written as 10, 0, and the island corner at 6, 6 as 3, 3.
    EXPECT_NE(text.find("X10.000000 Y0.000000 Z0.000000\n"), std::string::npos);
    EXPECT_NE(text.find("X3.000000 Y3.000000 Z0.000000\n"), std::string::npos);
    // The end mark is six characters with its newline, so finding it at size minus 6 shows that it
    // is the very last thing in the file.
    EXPECT_EQ(text.rfind("**END\n"), text.size() - 6);

    // No boundary is not an error: the result is 0 and no file is created. That differs from -1,
    // which reports a file that could not be opened.
    EXPECT_EQ(tw::bnd_write_with_islands(nullptr, "none.bnd"), 0);
    EXPECT_FALSE(std::filesystem::exists("none.bnd"));
    EXPECT_EQ(tw::bnd_write_with_islands(outer.get(), "no/such/dir/tmp.bnd"), -1);
}

}  // namespace
