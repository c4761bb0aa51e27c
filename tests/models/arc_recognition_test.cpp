// The arc and line recognition filter: closed runs on a circle become two half arcs, other
// runs stay lines, zero-length lines and moves vanish, "precision" values, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/base/numfmt.h"
#include "models/arc_recognition.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// A contour of lines through the points, the first line with its start.
std::string line_contour(const std::vector<std::pair<double, double>>& pts) {
    std::ostringstream s;
    // The stream's default of six significant digits would move the points; twelve keep them on
    // the circle closely enough for the fit.
    s.precision(12);
    s << "oContour( )\n{\n";
    // Each line names its start and its end, so n points give n - 1 lines and fewer than two
    // points give an empty contour.
    for (std::size_t i = 1; i < pts.size(); ++i) {
        s << "oL( x[" << pts[i - 1].first << "/" << pts[i].first << "] y[" << pts[i - 1].second
          << "/" << pts[i].second << "] z[0/0] )\n";
    }
    s << "}\n";
    return s.str();
}

// Points on the circle with centre (5, -3) and radius 10, starting at (15, -3). The loop runs to i
// = n, so a closed circle has n + 1 points and ends where it began, apart from rounding; an open
// one loses the last point. A turn of -1 runs clockwise.
std::vector<std::pair<double, double>> circle_points(int n, bool closed, double turn = 1) {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i <= n; ++i) {
        const double a = turn * 2 * std::numbers::pi * i / n;
        p.emplace_back(5 + 10 * std::cos(a), -3 + 10 * std::sin(a));
    }
    if (!closed) p.pop_back();
    return p;
}

// The constructor does a whole filter run and keeps the result and the output text, so a test only
// has to look at them. dir is declared first, so the directory exists before the files are written
// and goes away last.
struct filter_run {
    testkit::scratch_dir dir;
    int result = -1;
    std::string out;
    filter_run(const std::string& body, double tol) {
        // The number precision is global and an input may change it with vprecision, so it is
        // reset before the run and again afterwards for the next test.
        num_precision_set(num_precision_default);
        testkit::write_file("in.kvx", testkit::kvx_file(body));
        result = arc_line_recognition("out.kvx", "in.kvx", tol);
        out = testkit::read_file("out.kvx");
        num_precision_set(num_precision_default);
    }
    int count(const std::string& what) const {
        int n = 0;
        for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    }
};

// The tolerance is part of this text, so a comparison with the full output holds only for runs
// with tolerance 0.1.
const char* arc_header =
    "Varnholt Data Exchange File (c) Quillmate, 1993\nkVX-Version: 1.0\nGeometry\n"
    "Arc and line recognition 1.0\n\n; chordal tolerance 0.1\n\n";

TEST(ArcRecognition, ClosedPolygonalCircleBecomesTwoHalfArcs) {
    // Four decimals hide the last digits of the fitted centre.
    filter_run r("vprecision(4)\n" + line_contour(circle_points(36, true)), 0.1);
    EXPECT_EQ(r.result, 1);
    // The 36 chords leave the circle by at most 10 x (1 - cos 5°) = 0.038, well inside 0.1. Each
    // arc lists start, end and centre: from x 15 to -5 around 5. The second arc leaves its start
    // empty because it continues from the first.
    EXPECT_EQ(r.out, std::string(arc_header) + "  vprecision(4)\n" +
                         "\noContour[1]( )\n{\n\n"
                         "  oA( o[+] x[15/-5/5] y[-3/-3/-3] )\n"
                         "  oA( o[+] x[/15/5] y[/-3/-3] )\n}\n\n; --- end of file ---\n");
}

TEST(ArcRecognition, ClockwiseCircleTurnsClockwise) {
    filter_run r(line_contour(circle_points(36, true, -1)), 0.1);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.count("o[-]"), 2);
}

struct lines_case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    double tol;
    int lines;
};

class ArcRecognitionLines : public testing::TestWithParam<lines_case> {};

TEST_P(ArcRecognitionLines, StayLines) {
    const lines_case& c = GetParam();
    filter_run r(line_contour(c.points), c.tol);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.count("oA("), 0);
    EXPECT_EQ(r.count("oL("), c.lines);
}

// The corners of the square lie on one circle, but the middles of its sides are 2.07 inside it.
// The open run has 36 points, hence 35 lines. The triangle gets a tolerance of 100, so that only
// its small number of points can keep it from becoming an arc.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArcRecognitionLines,
    testing::Values(
        lines_case{"Square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 0.01, 4},
        lines_case{"OpenArcRun", circle_points(36, false), 0.1, 35},
        lines_case{"TooFewPoints", {{0, 0}, {10, 0}, {5, 8}, {0, 0}}, 100, 3}),
    [](const testing::TestParamInfo<lines_case>& i) { return std::string(i.param.name); });

TEST(ArcRecognition, MovesAndZeroLinesVanishAndPointsAreRewritten) {
    filter_run r("oContour( )\n{\noM( x[/1] y[/1] z[/0] )\noL( x[1/1.00000001] y[1/1] z[0/0] )\n"
                 "oL( x[/4.1234567] y[/1] )\noL( x[/4.1234567] y[/5] )\n}\n"
                 "oL( x[0/9] y[0/9] )\n",
                 0.1);
    EXPECT_EQ(r.count("oM("), 0);
    // The line of length 0.00000001 is dropped, and its start (1, 1) is written out in the line
    // that follows. The line after the closing brace belongs to no contour and does not appear.
    EXPECT_EQ(r.out, std::string(arc_header) +
                         "\noContour[1]( )\n{\n\n  oL( x[1/4.123457] y[1/1] )\n"
                         "  oL( x[/4.123457] y[/5] )\n}\n\n; --- end of file ---\n");
}

// A precision of 2 is neither written nor used, so the six default decimals remain: 1.234568. With
// 4 the value becomes 1.2346.
TEST(ArcRecognition, PrecisionOfThreeOrMoreIsAppliedAndWritten) {
    const std::string lines = "oContour( )\n{\noL( x[0/1.23456789] y[0/0] )\n}\n";
    filter_run low("vprecision(2)\n" + lines, 0.1);
    EXPECT_EQ(low.count("vprecision"), 0);
    EXPECT_EQ(low.count("x[0/1.234568]"), 1);
    filter_run four("vprecision(4)\n" + lines, 0.1);
    EXPECT_EQ(four.count("  vprecision(4)\n"), 1);
    EXPECT_EQ(four.count("x[0/1.2346]"), 1);
}

TEST(ArcRecognition, ValuesAndArcsFlushTheRunBeforeThem) {
    filter_run r("oContour( )\n{\noL( x[0/1] y[0/0] )\nvfeed(5)\n"
                 "oA( o[-] x[/2/1.5] y[/0/0] )\noL( x[/3] y[/0] )\n}\n",
                 0.1);
    // The value and the arc keep their place between the lines. The line after the arc starts a
    // new run, so its start is written in full from the arc's end: x[2/3].
    EXPECT_EQ(r.out, std::string(arc_header) +
                         "\noContour[1]( )\n{\n\n  oL( x[0/1] y[0/0] )\n  vfeed(5)\n"
                         "  oA( o[-] x[/2/1.5] y[/0/0] )\n\n  oL( x[2/3] y[0/0] )\n}\n"
                         "\n; --- end of file ---\n");
}

TEST(ArcRecognition, BadInputAndOutput) {
    testkit::scratch_dir dir;
    EXPECT_EQ(arc_line_recognition("out.kvx", "missing.kvx", 0.1), 0);
    // The header is written even when the input cannot be opened, and nothing follows it.
    EXPECT_EQ(testkit::read_file("out.kvx"), arc_header);
    // This input would give 1 with a usable output path, so the 0 below can come only from the
    // directory that does not exist.
    testkit::write_file("in.kvx", testkit::kvx_file(line_contour(circle_points(36, true))));
    EXPECT_EQ(arc_line_recognition("no/such/dir/out.kvx", "in.kvx", 0.1), 0);
}

}  // namespace
}  // namespace tarnwick
