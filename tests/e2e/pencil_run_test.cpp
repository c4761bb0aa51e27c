// Pencil milling jobs run by the host program from keyword files, checked with the tool path
// verifier: the POF positions are read back and measured against the STL triangles by brute
// force. Fixtures: a V-valley with 30 degree flanks, a convex dome, and the shipped example job
// on the demo part and on a real model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using testkit::pof_move_kind;

using std::numbers::pi;
constexpr double cos30 = 0.86602540378443864676;

using testkit::up_facet;
using e2e::write_v_valley;

// A dome of radius 10 on a plate: a convex cap (z = sqrt(100 - r^2)) meeting the plate at
// z 0 with an obtuse edge only.
void write_dome(const std::string& path) {
    std::vector<testkit::stl_facet> f;
    const int rings = 8, segments = 24;
    auto at = [](int ring, int seg) {
        const double phi = (pi / 2.0) * ring / rings;  // from the top
        const double th = 2.0 * pi * seg / segments;
        return testkit::xyz{10.0 * std::sin(phi) * std::cos(th), 10.0 * std::sin(phi) * std::sin(th),
                            10.0 * std::cos(phi)};
    };
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            if (r > 0) f.push_back(up_facet(a, b, c));
            f.push_back(up_facet(a, c, d));
        }
    }
    testkit::write_file(path, testkit::stl_ascii_text(f));
}

// A stepped pyramid: three square steps 2 high (half widths 15, 10 and 5) with vertical risers;
// the concave edges at the foot of each riser are the pencil valleys.
void write_stepped_pyramid(const std::string& path) {
    std::vector<testkit::stl_facet> f;
    auto quad = [&f](testkit::xyz a, testkit::xyz b, testkit::xyz c, testkit::xyz d) {
        f.push_back(up_facet(a, b, c));
        f.push_back(up_facet(a, c, d));
    };
    const double half[3] = {15.0, 10.0, 5.0};
    for (int i = 0; i < 3; ++i) {
        const double w = half[i], lo = 2.0 * i, hi = lo + 2.0;
        quad({-w, -w, hi}, {w, -w, hi}, {w, w, hi}, {-w, w, hi});
        quad({-w, -w, lo}, {w, -w, lo}, {w, -w, hi}, {-w, -w, hi});
        quad({w, -w, lo}, {w, w, lo}, {w, w, hi}, {w, -w, hi});
        quad({w, w, lo}, {-w, w, lo}, {-w, w, hi}, {w, w, hi});
        quad({-w, w, lo}, {-w, -w, lo}, {-w, -w, hi}, {-w, w, hi});
    }
    testkit::write_file(path, testkit::stl_ascii_text(f));
}

std::string pencil_cfg(const std::string& model, double radius, const std::string& extra = "",
                       double reference = 0.0) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "*APPROX      %s\n*APT         job.pof\n*METHOD      0\n*FRTYP       1\n"
                  "*FRRADIUS    %g\n*REF_FRTYP   1\n*REF_RADIUS  %g\n*ZCONDITION  0\n*SICHEBENE   30\n",
                  model.c_str(), radius, reference > 0.0 ? reference : radius);
    return text + extra;
}

// The feed moves below the height (the cutting positions; approach and retract macros and the
// links run above the valley or away from it).
std::vector<testkit::pof_move> feed_below(const testkit::pof_text& t, double z) {
    std::vector<testkit::pof_move> v;
    for (const auto& m : t.moves) {
        if (m.kind != pof_move_kind::rapid && m.p[2] < z) v.push_back(m);
    }
    return v;
}

}  // namespace

struct valley_case {
    const char* name;
    double radius;
    double reference;
};

class PencilValley : public ::testing::TestWithParam<valley_case> {};

// The same-radius strategy re-contacts the zone's own centres; with a larger reference tool
// the path is built from the profile sections along the reference curve. Either way the
// cutter runs once along the valley line at its two-flank height.
TEST_P(PencilValley, FollowsTheValleyWithoutGouging) {
    const valley_case& c = GetParam();
    testkit::scratch_dir dir;
    write_v_valley("valley.stl");
    testkit::write_file("run.CFG", pencil_cfg("valley.stl", c.radius, "", c.reference));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(signal_zero(r)) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    EXPECT_EQ(pof.bad_lines, 0U);
    EXPECT_GE(testkit::pof_count_lines(pof, "10: tech(milling)"), 1U);
    EXPECT_EQ(testkit::pof_count_lines(pof, "error(1231,1,1)"), 1U);

    // The ball touching both flanks has its centre at r / cos 30 above the valley line.
    const double centre_z = c.radius / cos30;
    const auto cuts = feed_below(pof, centre_z + 0.5);
    ASSERT_GE(cuts.size(), 2U) << testkit::read_file("job.pof");
    double y_lo = 1e9, y_hi = -1e9;
    for (const auto& m : cuts) {
        EXPECT_NEAR(m.p[0], 0.0, 0.01) << "line " << m.line;
        // Beyond the valley's ends the ball sinks over the end edges; along it the height is
        // the two-flank height.
        if (m.p[1] >= 0.0 && m.p[1] <= 40.0) {
            EXPECT_NEAR(m.p[2], centre_z, 0.01) << "line " << m.line;
        }
        y_lo = std::min(y_lo, m.p[1]);
        y_hi = std::max(y_hi, m.p[1]);
    }
    // One path along the valley, its whole length.
    EXPECT_LE(y_lo, 0.5);
    EXPECT_GE(y_hi, 39.5);

    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("valley.stl", &mesh));
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.5, 0.5);
    EXPECT_GE(g.min_distance, c.radius - 0.01) << testkit::gouge_where(pof, g);
    // The job ends above the part.
    ASSERT_FALSE(pof.moves.empty());
    EXPECT_GT(pof.moves.back().p[2], centre_z + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, PencilValley,
                         ::testing::Values(valley_case{"SameRadius", 4.0, 0.0},
                                           valley_case{"ReferenceRadius", 2.0, 5.0}),
                         [](const ::testing::TestParamInfo<valley_case>& i) { return std::string(i.param.name); });

// With *TOOL_TIP 1 the positions are tool tips, one radius below the centres.
TEST(PencilRun, ToolTipOutputIsOneRadiusLower) {
    testkit::scratch_dir dir;
    write_v_valley("valley.stl");
    testkit::write_file("run.CFG", pencil_cfg("valley.stl", 4.0, "*TOOL_TIP    1\n"));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    ASSERT_TRUE(signal_zero(r)) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    const auto cuts = feed_below(pof, 4.0 / cos30 - 4.0 + 0.5);
    ASSERT_GE(cuts.size(), 2U);
    for (const auto& m : cuts) {
        if (m.p[1] >= 0.0 && m.p[1] <= 40.0) {
            EXPECT_NEAR(m.p[2], 4.0 / cos30 - 4.0, 0.01) << "line " << m.line;
        }
    }
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("valley.stl", &mesh));
    EXPECT_GE(testkit::pof_gouge_check(pof, mesh, 4.0, false, 0.5, 0.5).min_distance, 4.0 - 0.01);
}

// With a stock model only the positions where the cutter still meets stock are cut: a block
// over the first half of the valley ends the path one radius past the block. (Breaking the
// path where the cutter meets the stock instead would keep only the cuts beyond it: air.)
TEST(PencilRun, StockModelLimitsThePath) {
    testkit::scratch_dir dir;
    write_v_valley("valley.stl");
    e2e::write_valley_stock_block("stock.stl");
    testkit::write_file("run.CFG", pencil_cfg("valley.stl", 4.0, "*STOCK_3DF   stock.stl\n"));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    ASSERT_TRUE(signal_zero(r)) << r.err;
    const auto cuts = feed_below(testkit::pof_parse_file("job.pof"), 4.0 / cos30 + 0.01);
    ASSERT_GE(cuts.size(), 2U);
    double y_hi = -1e9;
    for (const auto& m : cuts) y_hi = std::max(y_hi, m.p[1]);
    EXPECT_NEAR(y_hi, 24.0, 0.05);
}

TEST(PencilRun, ClimbReversesThePath) {
    testkit::scratch_dir dir;
    write_v_valley("valley.stl");
    std::vector<double> first_y;
    for (const char* climb : {"0", "1"}) {
        testkit::write_file("run.CFG", pencil_cfg("valley.stl", 4.0, std::string("*CLIMB       ") + climb + "\n"));
        const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
        ASSERT_TRUE(signal_zero(r)) << r.err;
        const auto cuts = feed_below(testkit::pof_parse_file("job.pof"), 4.0 / cos30 + 0.5);
        ASSERT_GE(cuts.size(), 2U);
        first_y.push_back(cuts.front().p[1] - cuts.back().p[1]);
        std::filesystem::remove("job.pof");
    }
    // The run's direction along y flips.
    EXPECT_LT(first_y[0] * first_y[1], 0.0);
}

TEST(PencilRun, ConvexDomeGivesNoPath) {
    testkit::scratch_dir dir;
    write_dome("dome.stl");
    testkit::write_file("run.CFG", pencil_cfg("dome.stl", 2.0));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_TRUE(signal_zero(r)) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    EXPECT_TRUE(feed_below(pof, 100.0).empty());
}

TEST(PencilRun, SteppedPyramidCornersWithoutGouging) {
    testkit::scratch_dir dir;
    write_stepped_pyramid("steps.stl");
    testkit::write_file("run.CFG", pencil_cfg("steps.stl", 1.0));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_TRUE(signal_zero(r)) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    const auto cuts = feed_below(pof, 6.0);
    ASSERT_FALSE(cuts.empty());
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("steps.stl", &mesh));
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.25, 0.25);
    EXPECT_GE(g.min_distance, 1.0 - 0.01) << testkit::gouge_where(pof, g);
    // Paths run along the foot of the risers of every step: positions one radius above each
    // step top (approach and retract moves lie between).
    for (double top : {2.0, 4.0}) {
        const auto on_step = std::count_if(cuts.begin(), cuts.end(),
                                           [top](const auto& m) { return std::fabs(m.p[2] - top - 1.0) < 0.01; });
        EXPECT_GE(on_step, 4) << top;
    }
}

// The shipped job's cutter on the demo part with *CLIMB_TOL_ANGLE. Where the pencil paths come up
// a corner of the pocket to its rim, the ball ends resting on the two rim edges, which it
// touches symmetrically about the corner's diagonal: the default tolerance of 4 degrees takes
// such corners, so the paths reach the rim corners; a tolerance of 0 refuses them, and the paths
// stop short. Neither gouges the part.
TEST(PencilRun, ClimbToleranceDecidesWhetherThePathsReachTheRimCorners) {
    const std::string root = std::string(TW_SOURCE_DIR);
    const double rim_corners[4][2] = {{15, 10}, {45, 10}, {15, 30}, {45, 30}};
    for (const char* tolerance : {"", "*CLIMB_TOL_ANGLE 0\n"}) {
        testkit::scratch_dir dir;
        std::filesystem::copy_file(root + "/examples/demo/demo_part.stl", "demo_part.stl");
        testkit::write_file("run.CFG", pencil_cfg("demo_part.stl", 2.0, tolerance));
        const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
        ASSERT_TRUE(signal_zero(r)) << tolerance << r.err;
        const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
        testkit::stl_mesh mesh;
        ASSERT_TRUE(testkit::stl_read("demo_part.stl", &mesh));
        const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, true, 0.0, 0.5);
        EXPECT_GE(g.min_distance, 2.0 - 0.01) << tolerance << testkit::gouge_where(pof, g);
        // The nearest that a cut above the top face (z 20) comes to each rim corner in xy.
        for (const auto& c : rim_corners) {
            double nearest = 1e300;
            for (const auto& m : pof.moves) {
                if (m.kind == pof_move_kind::rapid || m.p[2] < 20.5) continue;
                nearest = std::min(nearest, std::hypot(m.p[0] - c[0], m.p[1] - c[1]));
            }
            if (tolerance[0] == '\0') {
                EXPECT_LT(nearest, 0.5) << "default, corner " << c[0] << " " << c[1];
            } else {
                EXPECT_GT(nearest, 1.0) << tolerance << "corner " << c[0] << " " << c[1];
            }
        }
    }
}

// The shipped job on the demo part, and the same job on a real model: no position of either
// gouges the part.
TEST(PencilRun, ShippedJobDoesNotGouge) {
    const std::string root = std::string(TW_SOURCE_DIR);
    struct job {
        std::string model;
        std::string name;
    };
    std::vector<job> jobs = {{root + "/examples/demo/demo_part.stl", "demo_part.stl"}};
    const std::string shared = testkit::shared_models_dir();
    if (!shared.empty() && std::filesystem::exists(shared + "/lettered_pocket_box.stl")) {
        jobs.push_back({shared + "/lettered_pocket_box.stl", "lettered_pocket_box.stl"});
    }
    for (const job& j : jobs) {
        testkit::scratch_dir dir;
        std::filesystem::copy_file(j.model, j.name);
        std::filesystem::copy_file(root + "/examples/pencil/pencil.CFG", "pencil.CFG");
        if (j.name != "demo_part.stl") {
            std::string cfg = testkit::read_file("pencil.CFG");
            const std::size_t at = cfg.find("demo_part.stl", cfg.find("*APPROX"));
            ASSERT_NE(at, std::string::npos);
            cfg.replace(at, 13, j.name);
            testkit::write_file("pencil.CFG", cfg);
        }
        const e2e::host_result r = e2e::run_host("kvRmat -Spencil.CFG");
        EXPECT_TRUE(signal_zero(r)) << j.name << "\n" << r.err;
        const testkit::pof_text pof = testkit::pof_parse_file("pencil.pof");
        EXPECT_FALSE(feed_below(pof, 1e9).empty()) << j.name;
        testkit::stl_mesh mesh;
        ASSERT_TRUE(testkit::stl_read(j.name, &mesh));
        const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, true, 0.0, 0.5);
        EXPECT_GE(g.min_distance, 2.0 - 0.01) << j.name << " " << testkit::gouge_where(pof, g);
    }
    if (jobs.size() < 2) GTEST_SKIP() << "the real models of ../shared/data/models are absent";
}
