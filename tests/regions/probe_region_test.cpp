// The developer probe's region commands run as a program on the polygon files under
// tests/data/regions: exit status, the summary lines and the printed rings, whose own signed
// areas must add up to the printed area; bad input ends with status 2, and randomly mutated
// polygon files never crash the region library behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

using testkit::parse_probe_output;
using testkit::probe_output;
using testkit::probe_run;
using testkit::run_probe;

std::string data(const char* name) {
    return "'" + testkit::test_data_dir() + "/regions/" + name + "'";
}

using std::numbers::pi;
// A circle of 16 chords of radius 1: the corners of a square grown by 1 with tolerance 0.05.
const double probe_c16 = 8.0 * std::sin(2.0 * pi / 16.0);

struct region_run {
    const char* name;
    std::string args;
    int rings;
    double area;
};

void PrintTo(const region_run& c, std::ostream* os) { *os << c.name; }

class ProbeRegion : public ::testing::TestWithParam<region_run> {};

TEST_P(ProbeRegion, RingsAndArea) {
    const region_run& c = GetParam();
    const probe_run r = run_probe("region " + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const probe_output o = parse_probe_output(r.out);
    EXPECT_EQ(o.value("rings"), c.rings);
    EXPECT_NEAR(o.value("area"), c.area, 1e-6);
    ASSERT_EQ(static_cast<int>(o.rings.size()), c.rings);
    double sum = 0;
    for (const auto& ring : o.rings) sum += testkit::probe_ring_area(ring);
    EXPECT_NEAR(sum, o.value("area"), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProbeRegion,
    ::testing::Values(
        region_run{"Union", "union " + data("holed.txt") + " " + data("square_b.txt"), 2, 163},
        region_run{"Intersection", "intersection " + data("holed.txt") + " " + data("square_b.txt"),
                   1, 21},
        region_run{"Difference", "difference " + data("holed.txt") + " " + data("square_b.txt"),
                   1, 63},
        region_run{"ShrunkHoleGrows", "offset 1 " + data("holed.txt"), 2, 64 - (32 + probe_c16)},
        region_run{"GrownHoleShrinks", "offset -1 " + data("holed.txt"), 2, 140 + probe_c16 - 4},
        region_run{"BeyondTheInradius", "offset 6 " + data("square_b.txt"), 0, 0},
        region_run{"TwoPointRingGrownIsAStadium", "offset -1 " + data("two_points.txt"), 1,
                   20 + 3.0},
        region_run{"SelfCrossingRingNormalised", "normalize " + data("bowtie.txt"), 2, 50}),
    [](const auto& tp) { return std::string(tp.param.name); });

using bad_run = testkit::probe_bad_run;

class ProbeRegionBadInput : public ::testing::TestWithParam<bad_run> {};

TEST_P(ProbeRegionBadInput, StatusTwoWithAMessage) { testkit::expect_refused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Files, ProbeRegionBadInput,
    ::testing::Values(
        bad_run{"DistanceNotANumber", "region offset x " + data("holed.txt"), "finite"},
        bad_run{"DistanceInfinite", "region offset inf " + data("holed.txt"), "finite"},
        bad_run{"MissingFile", "region normalize " + data("no_such_file.txt"), "cannot open"},
        bad_run{"UnknownOperation", "region xor " + data("holed.txt") + " " + data("holed.txt"),
                "usage"},
        bad_run{"MissingOperand", "region union " + data("holed.txt"), "usage"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Seeded byte mutations of a valid file (replaced, inserted and deleted characters drawn from
// the characters polygon files are made of) through every region command: each run ends with a
// status of its own.
TEST(ProbeRegionFuzz, MutatedPolygonFilesNeverCrashIt) {
    const testkit::scratch_dir dir;
    const std::string corpus = testkit::read_file(testkit::test_data_dir() + "/regions/holed.txt");
    ASSERT_FALSE(corpus.empty());
    const char* const commands[] = {"region union mutated.txt mutated.txt",
                                    "region difference mutated.txt mutated.txt",
                                    "region offset -0.5 mutated.txt", "region offset 2 mutated.txt",
                                    "region normalize mutated.txt"};
    std::mt19937 g(16);
    int accepted = 0;
    for (int run = 0; run < 50; ++run) {
        const std::string text = testkit::mutated_polygon_text(corpus, g);
        testkit::write_file("mutated.txt", text);
        const probe_run r = testkit::run_probe_here(commands[run % 5]);
        ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << commands[run % 5] << "\n"
                                                                     << text;
        if (r.status == 0) ++accepted;
    }
    EXPECT_GT(accepted, 0);
}

TEST(ProbeRegionHelp, DocumentsTheCommands) {
    const probe_run r = run_probe("region --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("region union|intersection|difference A.txt B.txt"), std::string::npos);
    EXPECT_NE(r.out.find("region offset D A.txt"), std::string::npos);
    EXPECT_NE(r.out.find("region normalize A.txt"), std::string::npos);
}

}  // namespace
