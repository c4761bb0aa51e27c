// Profile files: one and several profiles, the "tmp.prf" work file, reversal, the boundary
// match of corner profiles, the offset-range fit with its failure message, and a seeded
// mutation run over a small corpus of profile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "curves/pcurve.h"
#include "curves/profile_file.h"
#include "cycle/base/messages.h"
#include "geom/boundary_rec.h"
#include "testkit/chains.h"
#include "testkit/curves_kit.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"

namespace {

using namespace tarnwick;

// A boundary over a closed polygon (first point repeated at the end).
struct test_boundary {
    // Owns the storage that rec.segments points into, so the boundary is valid only as long as
    // this object lives, and a copy of the struct would still point at the source's segments.
    std::vector<seg2> segs;
    boundary_rec rec{};

    // The list must hold at least one point, because the box is seeded from pts[0] before the loop
    // widens it.
    explicit test_boundary(const std::vector<pt2>& pts) : segs(testkit::chain_of(pts)) {
        rec.segment_count = static_cast<std::int32_t>(segs.size());
        rec.segments = segs.data();
        rec.xmin = rec.xmax = pts[0].x;
        rec.ymin = rec.ymax = pts[0].y;
        for (const pt2& p : pts) {
            rec.xmin = std::min(rec.xmin, p.x);
            rec.xmax = std::max(rec.xmax, p.x);
            rec.ymin = std::min(rec.ymin, p.y);
            rec.ymax = std::max(rec.ymax, p.y);
        }
    }
};

std::vector<pt2> ccw_square() { return {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}; }
// Same corners and same start as ccw_square, but the first edge runs up instead of right, so the
// interior lies to the right of travel.
std::vector<pt2> cw_square() { return {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}; }

// Each result is a complete profile from its '*' line to its "**END", so joining several results
// gives a file of several profiles. No Z is written.
std::string point_lines(const std::vector<pt2>& pts) {
    std::string text = "*PROFILE\n";
    for (const pt2& p : pts) text += "X" + std::to_string(p.x) + " Y" + std::to_string(p.y) + "\n";
    return text + "**END\n";
}

int chain_length(const profile_curve* c) {
    int n = 0;
    for (; c != nullptr; c = c->next) ++n;
    return n;
}

// Two "**END" lines send the reader through the work file, which is why both curves carry the name
// "tmp.prf" and not the path. The blank line inside profile A and the text between its end and the
// next '*' line add no points.
TEST(ProfileFile, SeveralProfilesGoThroughTheWorkFile) {
    testkit::scratch_dir dir;
    testkit::write_file("two.prf",
                        "*PROFILE A\nX0 Y0\n\nX10 Y0\n**END\nleft over\n\n*PROFILE B\nX0 Y5 Z1\n\nX10 Y5 Z2\n"
                        "X10 Y15 Z3\n**END\n");
    EXPECT_EQ(pcurve_count_ends("two.prf"), 2);
    pcurve_owner c(pcurve_read_file("two.prf", nullptr, 1.0, 0, 0));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(chain_length(c.get()), 2);
    EXPECT_EQ(c->count, 2);
    EXPECT_STREQ(c->name, "tmp.prf");
    const profile_curve* second = c->next;
    EXPECT_EQ(second->count, 3);
    EXPECT_STREQ(second->name, "tmp.prf");
    ASSERT_NE(second->heights, nullptr);
    EXPECT_EQ(second->heights[2], 3.0);
    // The end parameter is the length along the points: 10 from (0,5) to (10,5), then 10 up to
    // (10,15).
    EXPECT_DOUBLE_EQ(second->end, 20.0);
    // The work file stays with the last profile: from its '*' line, blank lines dropped.
    EXPECT_EQ(testkit::read_file("tmp.prf"), "*PROFILE B\nX0 Y5 Z1\nX10 Y5 Z2\nX10 Y15 Z3\n**END\n");

    // A shorter profile after a longer one leaves nothing of the longer in the work file.
    testkit::write_file("long_short.prf",
                        "*PROFILE L\nX0 Y0\nX1 Y0\nX2 Y0\nX3 Y0\nX4 Y0\n**END\n*S\nX0 Y9\nX1 Y9\n**END\n");
    pcurve_owner d(pcurve_read_file("long_short.prf", nullptr, 1.0, 0, 0));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(chain_length(d.get()), 2);
    EXPECT_EQ(d->count, 5);
    EXPECT_EQ(d->next->count, 2);
    EXPECT_EQ(testkit::read_file("tmp.prf"), "*S\nX0 Y9\nX1 Y9\n**END\n");
}

TEST(ProfileFile, DataBeforeAnyStarLineGivesAnEmptyFirstProfile) {
    testkit::scratch_dir dir;
    testkit::write_file("bare.prf", "X1 Y1\nX2 Y2\n**END\nX3 Y3\nX4 Y4\n**END\n");
    // The first line that starts with '*' is the "**END" itself. The work file therefore holds
    // just that line and no points, and an empty first profile makes the whole result null.
    EXPECT_EQ(pcurve_read_file("bare.prf", nullptr, 1.0, 0, 0), nullptr);
    EXPECT_EQ(testkit::read_file("tmp.prf"), "**END\n");
}

// Without an "**END" the count is 0, the file is read directly and the curve keeps the path as its
// name. The repeated (3,4) is dropped, so four lines give three points.
TEST(ProfileFile, SingleProfileKeepsThePathAndReverses) {
    testkit::scratch_dir dir;
    testkit::write_file("one.prf", "X0 Y0 Z5\nX3 Y4 Z6\nX3 Y4 Z6\nX3 Y8 Z7\n");  // no **END: to the end
    EXPECT_EQ(pcurve_count_ends("one.prf"), 0);
    pcurve_owner c(pcurve_read_file("one.prf", nullptr, 1.0, 1, 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_STREQ(c->name, "one.prf");
    EXPECT_EQ(c->count, 3);
    EXPECT_EQ(c->reverse, 1);
    EXPECT_EQ(c->side, 1);
    // The kept points are (0,0), (3,4) and (3,8). Reversal puts (3,8) first, and its height 7
    // moves with it.
    EXPECT_EQ(c->points[0].y, 8.0);  // reversed
    EXPECT_EQ(c->heights[0], 7.0);
    // 4 from (3,8) to (3,4), then 5 to the origin. Had the heights counted, the length would be
    // larger.
    EXPECT_DOUBLE_EQ(c->end, 9.0);
    // A null boundary means there is nothing to fit against, so both offsets stay zero.
    EXPECT_EQ(c->offset_start, 0.0);
    EXPECT_EQ(c->offset_end, 0.0);
}

TEST(ProfileFile, MissingOrEmptyInput) {
    testkit::scratch_dir dir;
    EXPECT_EQ(pcurve_count_ends(""), -1);
    EXPECT_EQ(pcurve_count_ends(nullptr), -1);
    EXPECT_EQ(pcurve_count_ends("absent.prf"), -1);
    EXPECT_EQ(pcurve_read_file("absent.prf", nullptr, 1.0, 0, 0), nullptr);
    EXPECT_EQ(pcurve_read_file(nullptr, nullptr, 1.0, 0, 0), nullptr);
    testkit::write_file("empty.prf", "");
    EXPECT_EQ(pcurve_read_file("empty.prf", nullptr, 1.0, 0, 0), nullptr);
    // Here the file exists and is properly ended but has no point, which gives null just as a
    // missing file does.
    testkit::write_file("header.prf", "*ONLY A HEADER\n**END\n");
    EXPECT_EQ(pcurve_read_file("header.prf", nullptr, 1.0, 0, 0), nullptr);
    EXPECT_EQ(pcurve_split_file("out.prf", nullptr), -1);
}

TEST(ProfileFile, LongPathIsCutInTheName) {
    testkit::scratch_dir dir;
    // The path comes to 120 + 1 + 120 + 1 + 104 = 346 characters, while each single component
    // stays short enough for common file systems.
    const std::string folder = std::string(120, 'a') + "/" + std::string(120, 'b');
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + std::string(100, 'c') + ".prf";
    testkit::write_file(path, "X0 Y0\nX1 Y0\n");
    pcurve_owner c(pcurve_read_file(path.c_str(), nullptr, 1.0, 0, 0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 2);
    // Only the stored name is cut, leaving room for the terminator. The two points counted above
    // show that the file was still opened by its full path.
    EXPECT_EQ(std::string(c->name), path.substr(0, pcurve_name_size - 1));
}

struct match_case {
    const char* name;
    bool ccw_boundary;
    bool reversed_profile;
    bool closed_profile;  // n + 1 points (else n)
    // 1 when the profile runs the same way as the boundary, -1 when it runs against it, 0 when it
    // does not match.
    int match;
    double last;  // the fitted last offset
    // The side expected after the fit; not checked when match is 0, since the test returns before
    // fitting.
    int side;
};
void PrintTo(const match_case& c, std::ostream* os) { *os << c.name; }

class ProfileBoundaryMatch : public ::testing::TestWithParam<match_case> {};

TEST_P(ProfileBoundaryMatch, CornerProfilesSpanHalfTheBox) {
    const match_case& m = GetParam();
    test_boundary b(m.ccw_boundary ? ccw_square() : cw_square());
    std::vector<pt2> pts(b.segs.size());
    // Taking the start of each segment yields n corners without the repeated one. The closing
    // point is added before any reversal, so a reversed closed profile still starts and ends at
    // the same corner.
    for (std::size_t j = 0; j < b.segs.size(); ++j) pts[j] = pt2{b.segs[j].x1, b.segs[j].y1};
    if (m.closed_profile) pts.push_back(pts[0]);
    if (m.reversed_profile) std::reverse(pts.begin(), pts.end());
    pcurve_owner c(pcurve_new(pts.data(), static_cast<int>(pts.size()), 'p'));
    EXPECT_EQ(pcurve_matches_boundary(c.get(), &b.rec), m.match);
    if (m.match == 0) return;
    // The starting values 9 and 7 are none of the expected results, so the checks below pass only
    // if the fit itself sets both offsets and the side.
    double first = 9.0, last = 9.0;
    c->side = 7;
    ASSERT_EQ(pcurve_fit(c.get(), &b.rec, 0.01, &first, &last), 0);
    EXPECT_EQ(first, 0.0);
    // The size is half the box width, 10 / 2 = 5, and the sign points to the interior.
    // Counterclockwise travel has the interior on its left, giving +5. A clockwise boundary or a
    // backward profile flips the sign, and both together restore it.
    EXPECT_EQ(last, m.last);
    EXPECT_EQ(c->side, m.side);
    c->points = nullptr;  // the points were the test's
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileBoundaryMatch,
    ::testing::Values(match_case{"CcwForwardClosed", true, false, true, 1, 5.0, 0},
                      match_case{"CcwForwardOpen", true, false, false, 1, 5.0, 0},
                      match_case{"CcwBackwardClosed", true, true, true, -1, -5.0, 1},
                      match_case{"CwForwardClosed", false, false, true, 1, -5.0, 1},
                      match_case{"CwBackwardClosed", false, true, true, -1, 5.0, 0},
                      // n points backwards would need point n: no match, no read past the end.
                      match_case{"CcwBackwardOpen", true, true, false, 0, 0.0, 0}),
    [](const ::testing::TestParamInfo<match_case>& param_info) { return std::string(param_info.param.name); });

// The line crosses the square, yet a zero tolerance still reports success with both offsets 0. The
// starting 3 and 4 show that they are overwritten rather than left alone.
TEST(ProfileFit, ZeroToleranceLeavesBothOffsetsZero) {
    test_boundary b(ccw_square());
    pt2 pts[2] = {{-5, 5}, {15, 5}};
    pcurve_owner c(pcurve_new(pts, 2, 'p'));
    double first = 3.0, last = 4.0;
    EXPECT_EQ(pcurve_fit(c.get(), &b.rec, 0.0, &first, &last), 0);
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(last, 0.0);
    c->points = nullptr;
}

struct profile_fit_case {
    const char* name;
    std::vector<pt2> profile;
    int side;
    double first;
    double last;
};
void PrintTo(const profile_fit_case& c, std::ostream* os) { *os << c.name; }

class ProfileFitRange : public ::testing::TestWithParam<profile_fit_case> {};

TEST_P(ProfileFitRange, OffsetsWhereTheProfileStillMeetsTheBoundary) {
    test_boundary b(ccw_square());
    // A local copy is needed because the test parameter is const and the curve works on the points
    // it is handed.
    std::vector<pt2> pts = GetParam().profile;
    pcurve_owner c(pcurve_new(pts.data(), static_cast<int>(pts.size()), 'p'));
    c->side = static_cast<std::int16_t>(GetParam().side);
    double first = 0.0, last = 0.0;
    ASSERT_EQ(pcurve_fit(c.get(), &b.rec, 0.01, &first, &last), 0);
    // The allowed error is twice the 0.01 tolerance given to the fit.
    EXPECT_NEAR(first, GetParam().first, 0.02);
    EXPECT_NEAR(last, GetParam().last, 0.02);
    c->points = nullptr;
}

// The square spans y from 0 to 10, so a horizontal line at height h meets it for offsets from -h
// to 10 - h: h = 5 gives -5 to 5, h = 30 gives -30 to -20, and h = 3 gives -3 to 7. Side 1 swaps
// the two ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFitRange,
    ::testing::Values(
        // Offsets go to the left of the direction of travel (+y here).
        profile_fit_case{"LineAcross", {{-5, 5}, {15, 5}}, 0, -5.0, 5.0},
        profile_fit_case{"LineAcrossSwappedBySide", {{-5, 5}, {15, 5}}, 1, 5.0, -5.0},
        profile_fit_case{"LineAboveIsCentredFirst", {{-5, 30}, {15, 30}}, 0, -30.0, -20.0},
        profile_fit_case{"LineInsideTheBox", {{2, 3}, {8, 3}}, 0, -3.0, 7.0}),
    [](const ::testing::TestParamInfo<profile_fit_case>& param_info) { return std::string(param_info.param.name); });

TEST(ProfileFit, ProfileThatNeverMeetsFailsWithMessage601) {
    testkit::scratch_dir dir;
    test_boundary b(ccw_square());
    testkit::text_sink sink;
    testkit::level_nine level;
    // A short horizontal piece far to the right: its offsets move up and down only.
    testkit::write_file("far.prf", point_lines({{100, 5}, {101, 5}}));
    // The piece stays between x = 100 and 101 at every offset, while the square ends at x = 10, so
    // no offset can bring them together.
    EXPECT_EQ(pcurve_read_file("far.prf", &b.rec, 0.01, 0, 0), nullptr);
    EXPECT_TRUE(sink.has("601,0"));

    // In a file of several profiles the failing one ends the reading.
    sink.lines.clear();
    // The first and third profiles could both be fitted. A chain of one curve therefore shows that
    // reading stops at the second and keeps what came before it.
    testkit::write_file("mixed.prf", point_lines({{-5, 5}, {15, 5}}) + point_lines({{100, 5}, {101, 5}}) +
                                          point_lines({{-5, 6}, {15, 6}}));
    pcurve_owner c(pcurve_read_file("mixed.prf", &b.rec, 0.01, 0, 0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(chain_length(c.get()), 1);
    EXPECT_NEAR(c->offset_start, -5.0, 0.02);
    EXPECT_NEAR(c->offset_end, 5.0, 0.02);
    // Comparing the whole list also proves that the message came exactly once, which relies on the
    // clear above.
    EXPECT_EQ(sink.lines, std::vector<std::string>{"601,0"});
}

// Seeded mutations of small profile files: the reader never crashes, and what it returns is a
// well-formed chain.
TEST(ProfileFileFuzz, MutatedFilesReadSafely) {
    testkit::scratch_dir dir;
    // The last two entries are irregular before any mutation: a gap between letter and number, a
    // line with only Y, a header straight before its end, exponents, and a blank after "**END".
    const std::vector<std::string> corpus = {
        point_lines({{-5, 5}, {15, 5}, {15, 8}}),
        point_lines({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}) + point_lines({{2, 2}, {3, 9}}),
        "X1 Y1 Z1\nX-2 Y 3\nY4\n*C\n**END\n**END\n",
        "*A\nX1e3 Y-1e-3\n**END \n*B\nX.5 Y+2\nX 7 Y7\n**END\n"};
    // Mostly characters the format itself uses, so that edits tend to produce nearly valid files
    // instead of plain noise.
    const std::string alphabet = "XYZ*E N0123456789.-+e\n\t ";
    test_boundary b(ccw_square());
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        std::string text = corpus[static_cast<std::size_t>(round) % corpus.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        // Erasing can empty the text, and taking the remainder by a size of zero would be
        // undefined, so the loop stops there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
                case 1: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 2: text.erase(at, 1); break;
                // Inserts 0 to 199 letters at once, to try lines far longer than the corpus has.
                default: text.insert(at, std::string(rng() % 200, 'X')); break;
            }
        }
        testkit::write_file("fuzz.prf", text);
        // Every third round also fits. As 3 and 4 share no factor, each of the four corpus entries
        // is read both with and without a boundary.
        const bool fit = round % 3 == 0;
        pcurve_owner c(pcurve_read_file("fuzz.prf", fit ? &b.rec : nullptr, 0.05, static_cast<int>(round % 2), 0));
        // Null is an accepted outcome and skips the loop. Any curve that is returned must have a
        // point, lengths starting at 0 and a terminated name.
        for (const profile_curve* p = c.get(); p != nullptr; p = p->next) {
            ASSERT_GE(p->count, 1);
            ASSERT_NE(p->points, nullptr);
            ASSERT_EQ(p->lengths[0], 0.0);
            ASSERT_EQ(p->name[sizeof p->name - 1], '\0');
        }
    }
}

}  // namespace
