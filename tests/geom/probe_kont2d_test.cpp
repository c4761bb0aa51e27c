// The developer probe's contour commands run as a program on the polygon files under
// tests/data/probe: exit status, the summary lines, and the printed rings, whose own signed
// areas must add up to the printed area; bad input ends with status 2 and a message, and
// randomly mutated polygon files never crash it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
using testkit::run_probe_here;

// The single quotes keep the path one argument in the command string even when the test data
// directory has spaces in its name.
std::string data(const char* name) {
    return "'" + testkit::test_data_dir() + "/probe/" + name + "'";
}

// The last two fields are expectations: the number of rings in the result and its net area, with
// holes already subtracted.
struct boolean_run {
    const char* name;
    const char* operation;
    const char* a;
    const char* b;
    int rings;
    double area;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it, failure messages would show the parameter as raw bytes.
void PrintTo(const boolean_run& c, std::ostream* os) { *os << c.name; }

class ProbeBoolean : public ::testing::TestWithParam<boolean_run> {};

TEST_P(ProbeBoolean, RingsAndArea) {
    const boolean_run& c = GetParam();
    const probe_run r = run_probe(std::string("kont2d ") + c.operation + " " + data(c.a) + " " + data(c.b));
    // Fatal, because output of a failed run has no summary worth parsing; the probe's error text
    // is shown instead.
    ASSERT_EQ(r.status, 0) << r.err;
    const probe_output o = parse_probe_output(r.out);
    EXPECT_EQ(o.value("rings"), c.rings);
    EXPECT_DOUBLE_EQ(o.value("area"), c.area);
    // The summary's ring count was checked above; this checks that as many rings were really
    // printed.
    ASSERT_EQ(static_cast<int>(o.rings.size()), c.rings);
    double sum = 0;
    // A hole runs the opposite way to its outer ring, so its area is negative and the plain sum is
    // the net area.
    for (const auto& ring : o.rings) sum += testkit::probe_ring_area(ring);
    EXPECT_NEAR(sum, c.area, 1e-9);
}

// The areas check each other. square_hole.txt covers 91 and square_b.txt 100, and they share 24:
// the union is 91 + 100 - 24 = 167, the differences are 91 - 24 = 67 and 100 - 24 = 76.
// two_squares.txt covers 2 and the union gives 102, so it shares no area with square_b.txt. Two
// empty operands are a valid run with no rings, not an error.
INSTANTIATE_TEST_SUITE_P(
    Files, ProbeBoolean,
    ::testing::Values(boolean_run{"Union", "union", "square_hole.txt", "square_b.txt", 2, 167},
                      boolean_run{"Intersection", "intersection", "square_hole.txt", "square_b.txt", 1, 24},
                      boolean_run{"Difference", "difference", "square_hole.txt", "square_b.txt", 1, 67},
                      boolean_run{"DifferenceReversed", "difference", "square_b.txt", "square_hole.txt", 2, 76},
                      boolean_run{"SeveralOuterRings", "union", "two_squares.txt", "square_b.txt", 3, 102},
                      boolean_run{"EmptyFirstOperand", "union", "comments_only.txt", "square_b.txt", 1, 100},
                      boolean_run{"BothEmpty", "intersection", "comments_only.txt", "comments_only.txt", 0, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(ProbeTriangulate, KindsCountsAndAreas) {
    const probe_run r = run_probe("kont2d triangulate " + data("square_hole.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const probe_output o = parse_probe_output(r.out);
    EXPECT_EQ(o.value("triangles"), 18);
    EXPECT_EQ(o.value("kind 0"), 8);
    EXPECT_EQ(o.value("kind 1"), 8);
    EXPECT_EQ(o.value("kind 2"), 2);
    EXPECT_DOUBLE_EQ(o.value("area"), 91);
    // Both sizes must hold before the loop, which indexes the kinds by ring number.
    ASSERT_EQ(o.rings.size(), 18u);
    ASSERT_EQ(o.kinds.size(), 18u);
    double frame = 0, material = 0;
    for (std::size_t i = 0; i < o.rings.size(); ++i) {
        ASSERT_EQ(o.rings[i].size(), 3u);
        const double a = testkit::probe_ring_area(o.rings[i]);
        EXPECT_GT(a, 0);  // counter-clockwise
        frame += a;
        if (o.kinds[i] == 1) material += a;
    }
    // All triangles together fill a 12 by 12 frame. As each one's area was found positive, no
    // flipped triangle can cancel an overlap in this sum.
    EXPECT_NEAR(frame, 12.0 * 12.0, 1e-9);
    // Only kind 1 counts as material; the other kinds make up the remaining 144 - 91 = 53.
    EXPECT_NEAR(material, 91, 1e-9);

    const probe_run two = run_probe("kont2d triangulate " + data("two_squares.txt"));
    ASSERT_EQ(two.status, 0) << two.err;
    const probe_output t = parse_probe_output(two.out);
    EXPECT_EQ(t.value("triangles"), 20);
    EXPECT_EQ(t.value("kind 1"), 4);
    EXPECT_DOUBLE_EQ(t.value("area"), 2);
}

using bad_run = testkit::probe_bad_run;

class ProbeBadInput : public ::testing::TestWithParam<bad_run> {};

TEST_P(ProbeBadInput, StatusTwoWithAMessage) { testkit::expect_refused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Files, ProbeBadInput,
    ::testing::Values(
        bad_run{"NotANumber", "kont2d union " + data("bad_number.txt") + " " + data("square_b.txt"), "bad_number.txt:2:"},
        bad_run{"ThreeNumbers", "kont2d union " + data("square_b.txt") + " " + data("three_numbers.txt"), "three_numbers.txt:2:"},
        bad_run{"ShortRing", "kont2d triangulate " + data("short_ring.txt"), "at least 3"},
        bad_run{"CrossingRing", "kont2d intersection " + data("figure_eight.txt") + " " + data("square_b.txt"), "cross"},
        bad_run{"MissingFile", "kont2d difference " + data("no_such_file.txt") + " " + data("square_b.txt"), "cannot open"},
        bad_run{"UnknownOperation", "kont2d xor " + data("square_b.txt") + " " + data("square_b.txt"), "usage"},
        bad_run{"MissingOperand", "kont2d union " + data("square_b.txt"), "usage"},
        bad_run{"UnknownCommand", "nosuch", "unknown command"},
        bad_run{"NoCommand", "", "usage"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Seeded byte mutations of a valid file (replaced, inserted and deleted characters drawn from
// the characters polygon files are made of): every run ends with a status of its own.
TEST(ProbeFuzz, MutatedPolygonFilesNeverCrashIt) {
    // Declared before the loop so that it outlives every run, since mutated.txt is written and
    // opened by its bare name.
    const testkit::scratch_dir dir;
    const std::string corpus = testkit::read_file(testkit::test_data_dir() + "/probe/square_hole.txt");
    ASSERT_FALSE(corpus.empty());
    // The fixed seed repeats the same texts on each execution. The generator's state carries over
    // between runs, while each mutation starts again from the unchanged corpus.
    std::mt19937 g(8);
    int accepted = 0;
    for (int run = 0; run < 60; ++run) {
        const std::string text = testkit::mutated_polygon_text(corpus, g);
        testkit::write_file("mutated.txt", text);
        // Even runs triangulate and odd ones unite the file with itself, 30 of each.
        const char* command = run % 2 == 0 ? "kont2d triangulate mutated.txt"
                                           : "kont2d union mutated.txt mutated.txt";
        const probe_run r = run_probe_here(command);
        // Refusing the text is fine; any other status counts as a crash, and the text is printed
        // to reproduce it.
        ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << text;
        if (r.status == 0) ++accepted;
    }
    // If every mutation were refused, the loop would exercise only the input checks.
    EXPECT_GT(accepted, 0);
}

// Asking for help ends with status 0 and prints to the normal output, unlike the empty command
// line above, which is refused with a usage message.
TEST(ProbeHelp, DocumentsTheCommandsAndTheFormat) {
    const probe_run r = run_probe("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("kont2d union|intersection|difference A.txt B.txt"), std::string::npos);
    EXPECT_NE(r.out.find("kont2d triangulate A.txt"), std::string::npos);
    EXPECT_NE(r.out.find("'#' starts"), std::string::npos);
    const probe_run k = run_probe("kont2d --help");
    EXPECT_EQ(k.status, 0);
    EXPECT_NE(k.out.find("triangulate"), std::string::npos);
}

}  // namespace
