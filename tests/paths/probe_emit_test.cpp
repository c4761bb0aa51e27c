// The developer probe's emit command run as a program: paths through the emitter and the job
// end, a failing strict macro, bad arguments and mutated path files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

using testkit::has_line;
using testkit::run_probe_here;

const char* const two_paths = "# first\n0 0 0\n10 0 0\n20 0 0\n\n22 0 0\n30 0 0\n";

// A ridge of height 5 along y at x = 10 between two runs: the model check lifts the
// connection over it by lift mode, instead of going up to the safety plane.
TEST(ProbeEmit, ConnectionLiftedOverTheModel) {
    const testkit::scratch_dir dir;
    testkit::write_file("tent.stl",
                        "solid t\n"
                        "facet normal 0 0 1\nouter loop\nvertex 0 -10 0\nvertex 10 -10 5\n"
                        "vertex 10 10 5\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex 0 -10 0\nvertex 10 10 5\n"
                        "vertex 0 10 0\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex 10 -10 5\nvertex 20 -10 0\n"
                        "vertex 20 10 0\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex 10 -10 5\nvertex 20 10 0\n"
                        "vertex 10 10 5\nendloop\nendfacet\nendsolid t\n");
    testkit::write_file("paths.txt", "0 0 0\n2 0 1\n\n18 0 1\n20 0 0\n");
    const std::string base =
        "emit tent.stl paths.txt --link radius=1 --link link_distance=0 --link infeed_check=1 ";
    // Straight lift: ball (radius 1) on the ridge plus the safety distance 1 (the lift search
    // refines to a thousandth of the radius).
    const auto straight = run_probe_here(base + "--link lift_mode=1");
    ASSERT_EQ(straight.status, 0) << straight.err;
    EXPECT_TRUE(has_line(straight.out, "move 18.000000 0.000000 7.000000 0")) << straight.out;
    // Highest contact above a low safety plane (3): the plane rises by the ridge's excess.
    const auto highest = run_probe_here(base + "--link lift_mode=2 --link clearance_height=3");
    ASSERT_EQ(highest.status, 0) << highest.err;
    EXPECT_TRUE(has_line(highest.out, "move 18.000000 0.000000 7.000000 0")) << highest.out;
    // A start point under the ridge with the start test: refused before anything is sent.
    testkit::write_file("start.txt", "10 0 0\n12 0 0\n");
    const auto start = run_probe_here(
        "emit tent.stl start.txt --link radius=1 --link infeed_check=1 --link lift_mode=1 "
        "--link clearance_height=3 --link check_start_point=2");
    EXPECT_NE(start.status, 0);
    EXPECT_EQ(start.out.find("move "), std::string::npos) << start.out;
    EXPECT_TRUE(has_line(start.out, "result -5")) << start.out;
}

// The same ridge with macros laid onto the model and a link context: the macros are aimed at
// targets on the flanks, and no move of the job goes into the ridge.
TEST(ProbeEmit, ProjectedMacrosAndContextsStayOnTheModel) {
    const testkit::scratch_dir dir;
    testkit::write_file("tent.stl",
                        "solid t\n"
                        "facet normal 0 0 1\nouter loop\nvertex 0 -10 0\nvertex 10 -10 5\n"
                        "vertex 10 10 5\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex 0 -10 0\nvertex 10 10 5\n"
                        "vertex 0 10 0\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex 10 -10 5\nvertex 20 -10 0\n"
                        "vertex 20 10 0\nendloop\nendfacet\n"
                        "facet normal 0 0 1\nouter loop\nvertex 10 -10 5\nvertex 20 10 0\n"
                        "vertex 10 10 5\nendloop\nendfacet\nendsolid t\n");
    testkit::write_file("paths.txt", "2 0 2.118034\n8 0 5.118034\n\n12 0 5.118034\n18 0 2.118034\n");
    for (const char* context : {"0", "1"}) {
        SCOPED_TRACE(context);
        const auto r = run_probe_here(
            std::string("emit tent.stl paths.txt --link radius=1 --link link_distance=0 "
                        "--link infeed_check=1 --link lift_mode=1 --link approach_kind=5 "
                        "--link retract_kind=5 --link context=") +
            context);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        int moves = 0;
        for (std::string line; std::getline(lines, line);) {
            double x = 0, y = 0, z = 0;
            if (std::sscanf(line.c_str(), "move %lf %lf %lf", &x, &y, &z) != 3) continue;
            ++moves;
            // Resting height of the ball on a flank (its contact on that flank) or the ridge.
            const double k = std::sqrt(1.25), off = 0.5 / k;
            double rest = -1e9;
            if (x + off <= 10.0) rest = std::max(rest, x / 2.0 + k);
            if (x - off >= 10.0) rest = std::max(rest, (20.0 - x) / 2.0 + k);
            if (std::fabs(x - 10.0) <= 1.0) rest = std::max(rest, 5.0 + std::sqrt(1.0 - (x - 10.0) * (x - 10.0)));
            // Projected points within step_min (0.05) of their macro are put onto it.
            if (x >= 0.0 && x <= 20.0) { EXPECT_GE(z, rest - 0.06) << line; }
        }
        EXPECT_GT(moves, 10);
    }
}

TEST(ProbeEmit, TwoPathsAndTheJobEnd) {
    const testkit::scratch_dir dir;
    testkit::write_file("model.stl", "solid empty\nendsolid empty\n");
    testkit::write_file("paths.txt", two_paths);
    const auto r = run_probe_here("emit model.stl paths.txt --link tip_offset=0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected =
        "# path 1\n"
        "move 0.000000 0.000000 50.000000 0\n"
        "move 0.000000 0.000000 2.500000 0\n"
        "move 0.000000 0.000000 1.500000 1\n"
        "mark approach\n"
        "move 0.000000 0.000000 -0.500000 1\n"
        "mark path\n"
        "move 10.000000 0.000000 -0.500000 1\n"
        "move 20.000000 0.000000 -0.500000 1\n"
        "result 1\n"
        "# path 2\n"
        "move 22.000000 0.000000 -0.500000 1\n"
        "mark path\n"
        "move 30.000000 0.000000 -0.500000 1\n"
        "result 1\n"
        "# job end\n"
        "mark retract\n"
        "move 30.000000 0.000000 1.500000 1\n"
        "mark rapid_up\n"
        "move 30.000000 0.000000 50.000000 0\n"
        "mark connection\n"
        "result 0\n";
    EXPECT_EQ(r.out, expected);
}

TEST(ProbeEmit, StrictMacroFailureEndsWithStatusOne) {
    const testkit::scratch_dir dir;
    testkit::write_file("model.stl", "solid empty\nendsolid empty\n");
    testkit::write_file("paths.txt", two_paths);
    const auto r = run_probe_here(
        "emit model.stl paths.txt --link approach_kind=16 --link arc_step=0 --link macro_fail_fatal=1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_line(r.out, "message 762,0")) << r.out;
    EXPECT_TRUE(has_line(r.out, "result -2")) << r.out;
}

struct bad_case {
    const char* name;
    const char* paths;
    const char* args;
    const char* message;
};

class ProbeEmitBad : public ::testing::TestWithParam<bad_case> {};

TEST_P(ProbeEmitBad, RefusedWithStatusTwo) {
    const bad_case& c = GetParam();
    const testkit::scratch_dir dir;
    testkit::write_file("model.stl", "solid empty\nendsolid empty\n");
    testkit::write_file("paths.txt", c.paths);
    const auto r = run_probe_here(std::string("emit ") + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeEmitBad,
    ::testing::Values(
        bad_case{"NoPaths", "0 0 0\n", "model.stl", "expected MODEL and PATHS.txt"},
        bad_case{"MissingModel", "0 0 0\n", "nowhere.stl paths.txt", "cannot open"},
        bad_case{"MissingPaths", "0 0 0\n", "model.stl nowhere.txt", "cannot open"},
        bad_case{"TwoFields", "0 0\n", "model.stl paths.txt", "paths.txt:1"},
        bad_case{"NotANumber", "0 0 nan\n", "model.stl paths.txt", "expected"},
        bad_case{"TypeOutOfRange", "0 0 0 256\n", "model.stl paths.txt", "expected"},
        bad_case{"UnknownSetting", "0 0 0\n", "model.stl paths.txt --link colour=1", "unknown setting"},
        bad_case{"FractionalKind", "0 0 0\n", "model.stl paths.txt --link approach_kind=1.5", "whole numbers"},
        bad_case{"NoValue", "0 0 0\n", "model.stl paths.txt --link link_mode", "NAME=VALUE"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Seeded edits of a valid paths file: every run ends with a status of its own.
TEST(ProbeEmitFuzz, MutatedPathFilesNeverCrashIt) {
    const testkit::scratch_dir dir;
    testkit::write_file("model.stl", "solid empty\nendsolid empty\n");
    const std::string corpus = "0 0 0\n10 0 0 10\n20 0 0\n25 0 0 2\n30 1 0 3\n\n22 0 0\n30 0 -1\n";
    std::mt19937 g(27);
    int accepted = 0;
    for (int run = 0; run < 40; ++run) {
        const std::string text = testkit::mutated_polygon_text(corpus, g);
        testkit::write_file("paths.txt", text);
        const auto r = run_probe_here("emit model.stl paths.txt --link link_mode=-1");
        ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << text;
        if (r.status == 0) ++accepted;
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace

namespace {

TEST(ProbeEmit, FacetKindLinksLikeTheTriangleKindWithoutToolChange) {
    const testkit::scratch_dir dir;
    testkit::write_file("model.stl", "solid empty\nendsolid empty\n");
    testkit::write_file("paths.txt", two_paths);
    const auto kind3 = run_probe_here("emit model.stl paths.txt --link tip_offset=0.5");
    const auto kind4 = run_probe_here("emit model.stl paths.txt --kind 4 --link tip_offset=0.5");
    ASSERT_EQ(kind3.status, 0) << kind3.err;
    ASSERT_EQ(kind4.status, 0) << kind4.err;
    EXPECT_EQ(kind4.out, kind3.out);
}

TEST(ProbeEmit, FacetKindToolChangeAtJobStartGoesWithTheFirstConnection) {
    const testkit::scratch_dir dir;
    testkit::write_file("model.stl", "solid empty\nendsolid empty\n");
    testkit::write_file("paths.txt", "0 0 0\n10 0 0\n\n12 0 0\n20 0 0\n");
    const auto plain = run_probe_here("emit model.stl paths.txt --kind 4");
    const auto change = run_probe_here("emit model.stl paths.txt --kind 4 --link pending_tool=4");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(change.status, 0) << change.err;
    // The change is sent at the first safety-plane connection and leaves the moves as they
    // are; the second path is still linked directly.
    EXPECT_EQ(change.out, plain.out);
    EXPECT_FALSE(has_line(change.out, "move 12.000000 0.000000 50.000000 0")) << change.out;
}

TEST(ProbeEmit, BadKindIsRefused) {
    const testkit::scratch_dir dir;
    testkit::write_file("model.stl", "solid empty\nendsolid empty\n");
    testkit::write_file("paths.txt", two_paths);
    for (const char* kind : {"0", "5", "x", "33"}) {
        const auto r = run_probe_here(std::string("emit model.stl paths.txt --kind ") + kind);
        EXPECT_EQ(r.status, 2) << kind << ": " << r.out;
    }
}

}  // namespace
