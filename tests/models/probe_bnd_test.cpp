// The developer probe's boundary commands run as a program: the boundary lines of "bnd" with
// shrink, offset and nesting by orientation (their printed areas against the printed rings),
// the intervals of a guide line, the point tests, and the refused runs.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/bnd_text.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

using testkit::bnd_block;
using testkit::bnd_square;
using testkit::probe_run;

// The words of every output line that starts with the word.
std::vector<std::vector<std::string>> lines_of(const std::string& out, const std::string& first) {
    std::vector<std::vector<std::string>> result;
    std::istringstream in(out);
    std::string line;
    // Blank lines leave w empty, so the empty check must come before w[0]. The whole first word is
    // compared, so "interval" does not pick up a line that starts with "intervals".
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (!w.empty() && w[0] == first) result.push_back(w);
    }
    return result;
}

// The value after the named word of a line.
std::string after(const std::vector<std::string>& words, const std::string& name, int offset = 1) {
    // The bound keeps i + offset inside the line, so a name too close to the end counts as not
    // found. The first match wins, and offset must not be negative because it is cast to an
    // unsigned type.
    for (std::size_t i = 0; i + static_cast<std::size_t>(offset) < words.size(); ++i) {
        if (words[i] == name) return words[i + static_cast<std::size_t>(offset)];
    }
    // An ASSERT macro cannot be used in a function that returns a value. This failure is recorded,
    // and the caller goes on.
    ADD_FAILURE() << "no " << name;
    return "";
}

// Three nested squares, spanning 0 to 100, 20 to 80 and 40 to 60. The middle one runs the opposite
// way round, which is what gives it a negative area and lets orientation tell it apart from the
// other two.
const std::string nested_file = bnd_block(1, bnd_square(0, 0, 100)) + bnd_block(2, bnd_square(20, 20, 60, false)) +
                                bnd_block(3, bnd_square(40, 40, 20));

// Runs the same file twice: first with the first contour as outer and the rest as its islands,
// then with the roles taken from orientation. The innermost square changes from island to outer
// between the runs.
TEST(ProbeBnd, BoundaryLinesByPairsAndByOrientation) {
    testkit::scratch_dir dir;
    testkit::write_file("n.bnd", nested_file);
    const probe_run pairs = testkit::run_probe_here("bnd n.bnd");
    ASSERT_EQ(pairs.status, 0) << pairs.err;
    auto b = lines_of(pairs.out, "boundary");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0][2], "outer");
    // The word after "islands" is their count, and the numbers of the islands follow it. Offset 1
    // therefore reads the count 2, and offsets 2 and 3 read islands 2 and 3.
    EXPECT_EQ(after(b[0], "islands"), "2");
    EXPECT_EQ(after(b[0], "islands", 2), "2");
    EXPECT_EQ(after(b[0], "islands", 3), "3");
    EXPECT_EQ(b[1][2], "island");
    EXPECT_EQ(b[2][2], "island");
    EXPECT_EQ(after(b[0], "segments"), "4");
    EXPECT_EQ(std::stod(after(b[0], "area")), 10000);
    // The printed area is signed: 60 * 60 = 3600, negative for the reversed square.
    EXPECT_EQ(std::stod(after(b[1], "area")), -3600);
    const testkit::probe_output o = testkit::parse_probe_output(pairs.out);
    ASSERT_EQ(o.rings.size(), 3u);
    // This area is computed from the printed ring points, so it checks the rings independently of
    // the area printed on the boundary line.
    EXPECT_DOUBLE_EQ(testkit::probe_ring_area(o.rings[1]), -3600);
    EXPECT_EQ(o.value("outer"), 1);
    EXPECT_EQ(o.value("islands"), 2);

    // With --nested 1 the two squares of positive area become outer boundaries and the reversed
    // one an island. The first keeps island 2, and the innermost stands alone with no islands.
    const probe_run oriented = testkit::run_probe_here("bnd n.bnd --nested 1 --shrink 2");
    ASSERT_EQ(oriented.status, 0) << oriented.err;
    b = lines_of(oriented.out, "boundary");
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0][2], "outer");
    EXPECT_EQ(after(b[0], "islands"), "1");
    EXPECT_EQ(after(b[0], "islands", 2), "2");
    EXPECT_EQ(b[1][2], "island");
    EXPECT_EQ(b[2][2], "outer");
    EXPECT_EQ(after(b[2], "islands"), "0");
    // Outer boundaries shrink by 2, the island grows by 2.
    EXPECT_EQ(after(b[0], "box"), "2");
    // The four words after "box" are the minimum x and y, then the maximum x and y. Offset 3 is
    // the maximum x: 100 - 2 = 98.
    EXPECT_EQ(after(b[0], "box", 3), "98");
    // The island's lower corner moves outward, 20 - 2 = 18, while that of the inner outer boundary
    // moves inward, 40 + 2 = 42.
    EXPECT_EQ(after(b[1], "box"), "18");
    EXPECT_EQ(after(b[2], "box"), "42");
    // Both sides lose 2 at each end, so 100 becomes 96 and the area 9216.
    EXPECT_DOUBLE_EQ(std::stod(after(b[0], "area")), 96 * 96);
}

// Unlike --shrink, which moves islands and outer boundaries in opposite directions, --offset -1
// makes each of the three contours smaller.
TEST(ProbeBnd, OffsetOfEveryContour) {
    testkit::scratch_dir dir;
    testkit::write_file("n.bnd", nested_file);
    const probe_run r = testkit::run_probe_here("bnd n.bnd --offset -1");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto b = lines_of(r.out, "boundary");
    ASSERT_EQ(b.size(), 3u);
    for (const auto& line : b) EXPECT_EQ(after(line, "offset"), "1");
    EXPECT_DOUBLE_EQ(std::stod(after(b[0], "area")), 98 * 98);
    // The side drops from 60 to 58, and the area keeps its negative sign: -3364.
    EXPECT_DOUBLE_EQ(std::stod(after(b[1], "area")), -58 * 58);  // inward, whatever the orientation
    const testkit::probe_output o = testkit::parse_probe_output(r.out);
    ASSERT_EQ(o.rings.size(), 3u);
    EXPECT_NEAR(testkit::probe_ring_area(o.rings[2]), 18 * 18, 1e-6);
}

// The guide runs from (-5, 5) to (15, 5), straight through the middle of the square and its
// island. Interval ends are distances from the guide's start, not x coordinates.
TEST(ProbeIntervals, StraightGuideThroughBoundaryAndIsland) {
    testkit::scratch_dir dir;
    testkit::write_file("i.bnd", bnd_block(1, bnd_square(0, 0, 10)) + bnd_block(2, bnd_square(4, 4, 2, false)));
    const probe_run r = testkit::run_probe_here("intervals i.bnd -5 5 15 5");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto head = lines_of(r.out, "boundary");
    ASSERT_EQ(head.size(), 1u);  // islands get no line of their own
    EXPECT_EQ(after(head[0], "intervals"), "2");
    const auto iv = lines_of(r.out, "interval");
    ASSERT_EQ(iv.size(), 2u);
    // Material starts at x 0, distance 5, and stops at the island's edge x 4, distance 9. It
    // resumes at x 6, distance 11, and ends at x 10, distance 15.
    EXPECT_DOUBLE_EQ(std::stod(iv[0][1]), 5);
    EXPECT_DOUBLE_EQ(std::stod(iv[0][2]), 9);
    EXPECT_DOUBLE_EQ(std::stod(iv[1][1]), 11);
    EXPECT_DOUBLE_EQ(std::stod(iv[1][2]), 15);
    EXPECT_EQ(lines_of(r.out, "length")[0][1], "20");

    // A contact of 0.5 lengthens each interval by 0.5 at both ends. The gap over the island
    // shrinks from 2 to 1, so the two intervals stay separate.
    const probe_run contact = testkit::run_probe_here("intervals i.bnd -5 5 15 5 --contact 0.5");
    ASSERT_EQ(contact.status, 0) << contact.err;
    const auto civ = lines_of(contact.out, "interval");
    ASSERT_EQ(civ.size(), 2u);
    EXPECT_NEAR(std::stod(civ[0][1]), 4.5, 1e-6);
    EXPECT_NEAR(std::stod(civ[0][2]), 9.5, 1e-6);
    EXPECT_NEAR(std::stod(civ[1][1]), 10.5, 1e-6);
    EXPECT_NEAR(std::stod(civ[1][2]), 15.5, 1e-6);
}

// The point is kept as text because it is pasted into the command line as two arguments.
struct inside_case {
    const char* name;
    const char* point;
    int inside;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// inside_case. Without it a failing case would be shown as raw bytes.
void PrintTo(const inside_case& c, std::ostream* os) { *os << c.name; }

class ProbeBndInside : public ::testing::TestWithParam<inside_case> {};

TEST_P(ProbeBndInside, AgainstSquareWithIsland) {
    testkit::scratch_dir dir;
    // A square from 0 to 10 with an island from 4 to 6, and a separate square from x 20 to 25.
    testkit::write_file("i.bnd", bnd_block(1, bnd_square(0, 0, 10)) + bnd_block(2, bnd_square(4, 4, 2, false)) +
                                     bnd_block(3, bnd_square(20, 0, 5)));
    const probe_run r = testkit::run_probe_here(std::string("bnd-inside i.bnd ") + GetParam().point);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out, "inside")[0][1], std::to_string(GetParam().inside));
    // In this command the island gets a boundary line too, hence 3 for the three contours.
    EXPECT_EQ(lines_of(r.out, "boundary").size(), 3u);
}

// (5, 5) lies in the island and (15, 5) in the space between the two squares, so both give 0. The
// names become part of the test names and may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Points, ProbeBndInside,
                         ::testing::Values(inside_case{"Material", "1 1", 1}, inside_case{"InIsland", "5 5", 0},
                                           inside_case{"SecondBoundary", "22 2", 1},
                                           inside_case{"Outside", "15 5", 0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

class ProbeBndRefused : public ::testing::TestWithParam<testkit::probe_bad_run> {};

TEST_P(ProbeBndRefused, WithStatus2AndAMessage) { testkit::expect_refused(GetParam()); }

// Each row holds a test name, a command line and the expected message. The rows with a bad option
// or number also name a missing file, yet expect the argument's message, so arguments must be
// checked before the file is read. "1x" starts as a valid number, and "nan" is one that std::stod
// would accept.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProbeBndRefused,
    ::testing::Values(testkit::probe_bad_run{"NoFile", "bnd", "no file given"},
                      testkit::probe_bad_run{"MissingFile", "bnd absent.bnd", "no boundary read"},
                      testkit::probe_bad_run{"BadShrink", "bnd absent.bnd --shrink 1x", "bad --shrink value"},
                      testkit::probe_bad_run{"BadSign", "bnd absent.bnd --nested one", "bad --nested sign"},
                      testkit::probe_bad_run{"UnknownOption", "bnd absent.bnd --grow 1", "unexpected argument"},
                      testkit::probe_bad_run{"IntervalsArgs", "intervals absent.bnd 1 2 3", "usage"},
                      testkit::probe_bad_run{"IntervalsNumber", "intervals absent.bnd 1 2 3 nan", "coordinates"},
                      testkit::probe_bad_run{"IntervalsMissingFile", "intervals absent.bnd 1 2 3 4", "no boundary read"},
                      testkit::probe_bad_run{"InsidePoint", "bnd-inside absent.bnd 1 y", "bad point"}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
