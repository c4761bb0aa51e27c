// Boundary records and BND files: the reading rules as a table of small files, the refused
// files, the shrink of outer boundaries and islands (also on a real level contour set), the
// nesting by pairs and by orientation, the offset with its box rule, the contact-mode copies,
// island copies and the rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/comp_scale.h"
#include "curves/chain2_offset.h"
#include "geom/containment_matrix.h"
#include "geom/csys.h"
#include "geom/isect_rec.h"
#include "geom/seg2geom.h"
#include "models/boundary.h"
#include "testkit/bnd_text.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::bnd_block;
using testkit::bnd_point;
using testkit::bnd_square;

std::vector<boundary_rec*> members(boundary_rec* chain) {
    std::vector<boundary_rec*> out;
    for (boundary_rec* b = chain; b != nullptr; b = b->next) out.push_back(b);
    return out;
}

std::vector<bnd_point> starts(const boundary_rec& b) {
    std::vector<bnd_point> out;
    for (std::int32_t i = 0; i < b.segment_count; ++i) out.emplace_back(b.segments[i].x1, b.segments[i].y1);
    return out;
}

double area(const boundary_rec& b) {
    double sum = 0;
    for (std::int32_t i = 0; i < b.segment_count; ++i) {
        const seg2& s = b.segments[i];
        sum += s.x1 * s.y2 - s.x2 * s.y1;
    }
    return sum / 2;
}

// Positions (0-based in the chain) of b's islands.
std::vector<int> island_positions(boundary_rec* chain, const boundary_rec& b) {
    const std::vector<boundary_rec*> all = members(chain);
    std::vector<int> out;
    for (const boundary_island_link* l = b.islands; l != nullptr; l = l->next) {
        int at = -1;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == l->island) at = static_cast<int>(i);
        }
        out.push_back(at);
    }
    return out;
}

// Segments run end to start, the last back to the first; the box covers every end.
void expect_closed_chain_in_box(const boundary_rec& b) {
    ASSERT_GT(b.segment_count, 0);
    for (std::int32_t i = 0; i < b.segment_count; ++i) {
        const seg2& s = b.segments[i];
        const seg2& n = b.segments[(i + 1) % b.segment_count];
        EXPECT_NEAR(s.x2, n.x1, 1e-5);
        EXPECT_NEAR(s.y2, n.y1, 1e-5);
        EXPECT_GE(s.x2, b.xmin);
        EXPECT_LE(s.x2, b.xmax);
        EXPECT_GE(s.y2, b.ymin);
        EXPECT_LE(s.y2, b.ymax);
    }
}

boundary_owner read_boundary(const std::string& text, double contact = 0.0, double shrink = 0.0) {
    testkit::write_file("b.bnd", text);
    return boundary_owner(boundary_read("b.bnd", contact, shrink));
}

boundary_owner read_nested_text(const std::string& text, int sign, double shrink = 0.0) {
    testkit::write_file("b.bnd", text);
    return boundary_owner(boundary_read_nested("b.bnd", 0.0, shrink, sign));
}

struct read_case {
    const char* name;
    std::string text;
    std::vector<std::vector<bnd_point>> contours;  // segment starts of each boundary
    std::vector<int> cln_counts;
};

void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

const std::vector<bnd_point> square10_points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

std::string square_lines(const char* eol = "\n") {
    std::string s;
    for (const auto& [x, y] : square10_points) s += "X" + std::to_string(x) + " Y" + std::to_string(y) + " Z0" + eol;
    return s;
}

std::vector<read_case> read_cases() {
    const std::string sq = bnd_block(1, square10_points);
    return {
        {"FourPoints", sq, {square10_points}, {0}},
        {"FivePointsRepeatingTheFirst", "**BND 1\n" + square_lines() + "X0 Y0 Z0\n**END\n", {square10_points}, {0}},
        {"FirstRepeatedWithinTolerance", "**BND 1\n" + square_lines() + "X0.000005 Y-0.000005\n**END\n", {square10_points},
         {0}},
        {"ConsecutiveDuplicatesCollapse",
         "**BND 1\nX0 Y0\nX0.000009 Y0\nX10 Y0\nX10 Y0.000001\nX10 Y10\nX10 Y10\nX0 Y10\n**END\n",
         {square10_points},
         {0}},
        {"OnePointBlockIsDroppedAndTheNextRead", "**BND 1\nX5 Y5\nX5 Y5\n**END\n" + bnd_block(2, square10_points),
         {square10_points},
         {0}},
        {"MissingLettersKeepThePreviousLine", "**BND 1\nX1 Y2 Z3\nY5\nX4\n**END\n",
         {{{1, 2}, {1, 5}, {4, 5}}},
         {0}},
        {"PlusOrPointAfterALetterKeepsTheValue", "**BND 1\nX1 Y0\nX+5 Y3\nX4 Y.5\nX4 Y-2\n**END\n",
         {{{1, 0}, {1, 3}, {4, 3}, {4, -2}}},
         {0}},
        {"BlankAfterALetterReadsTheNumber", "**BND 1\nX 2 Y 0\nX 2 Y 4\nX -1 Y4\n**END\n",
         {{{2, 0}, {2, 4}, {-1, 4}}},
         {0}},
        {"LowerCaseLettersAreNoCoordinates", "**BND 1\nX1 Y1\nx7 y7 X2 Y1\nX2 Y3\n**END\n",
         {{{1, 1}, {2, 1}, {2, 3}}},
         {0}},
        {"HeaderWithoutBlankIsNoHeader", "**BND1 **WZ\nX50 Y50\nX60 Y50\nX60 Y60\n**END\n" + sq, {square10_points}, {0}},
        {"HeaderWithWzIsAHeader", "**BND 1 **WZ\n" + square_lines() + "**END\n", {square10_points}, {0}},
        {"HeaderWordMustBeExact", "**BNDX 1\nX50 Y50\nX60 Y50\nX60 Y60\n**END\n  **BND\t7\n" + square_lines() +
                                      "**END\n",
         {square10_points},
         {0}},
        {"NextAndBlankLinesInsideABlockAreSkipped",
         "**BND 1\nX0 Y0\n\n   \n**NEXT\nX10 Y0\nX10 Y10\n**NEXT 2\nX0 Y10\n**END\n",
         {square10_points},
         {0}},
        {"EndOfFileEndsTheBlock", "**BND 1\n" + square_lines(), {square10_points}, {0}},
        {"OtherBlocksAndTextAreIgnored",
         "header text X99 Y99\n**PRF 1\nX70 Y70\n**END\n" + sq + "**SYN\nX1 Y2\n**END\n**END\n", {square10_points}, {0}},
        {"CrLfLines", "**BND 1\r\n" + square_lines("\r\n") + "**END\r\n**CLN 1\r\nX1 Y2 Z3\r\n**END\r\n", {square10_points},
         {1}},
        {"LaterCentreLineReplacesTheEarlier",
         sq + "**CLN 1\nX1 Y1 Z1\nX2 Y2 Z2\n**END\n**CLN 1\nX5 Y5 Z5\n**END\n", {square10_points}, {1}},
        {"CentreLineBeforeTheFirstBlockIsIgnored", "**CLN 1\nX1 Y1\nX2 Y2\n**END\n" + sq, {square10_points}, {0}},
        {"CentreLineOfADroppedBlockIsSkipped",
         sq + "**BND 2\nX3 Y3\n**END\n**CLN 2\nX1 Y1\n**END\n" + bnd_block(3, square10_points), {square10_points, square10_points}, {0, 0}},
        // A 128-character piece ends the first line; its rest is a point line of its own.
        {"LongLinesAreReadInPieces", "**BND 1\nX0 Y0" + std::string(123, ' ') + "Y7\nX10 Y0\nX10 Y10\nX0 Y10\n**END\n",
         {{{0, 0}, {0, 7}, {10, 0}, {10, 10}, {0, 10}}},
         {0}},
        {"TwoDistinctPointsGiveTwoSegments", "**BND 1\nX0 Y0\nX5 Y0\n**END\n", {{{0, 0}, {5, 0}}}, {0}},
    };
}

class BndRead : public ::testing::TestWithParam<read_case> {};

TEST_P(BndRead, ContoursAndCentreLines) {
    testkit::scratch_dir dir;
    const read_case& c = GetParam();
    const boundary_owner chain = read_boundary(c.text);
    ASSERT_NE(chain, nullptr);
    const std::vector<boundary_rec*> all = members(chain.get());
    ASSERT_EQ(all.size(), c.contours.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const boundary_rec& b = *all[i];
        EXPECT_EQ(b.kind, boundary_kind_file);
        EXPECT_EQ(b.interval_count, 0);
        EXPECT_EQ(b.intervals, nullptr);
        EXPECT_EQ(b.cln_count, c.cln_counts[i]);
        const std::vector<bnd_point> got = starts(b);
        ASSERT_EQ(got.size(), c.contours[i].size()) << "boundary " << i;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].first, c.contours[i][k].first, 1e-5) << "boundary " << i << " point " << k;
            EXPECT_NEAR(got[k].second, c.contours[i][k].second, 1e-5) << "boundary " << i << " point " << k;
        }
        expect_closed_chain_in_box(b);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BndRead, ::testing::ValuesIn(read_cases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(BndRead, FieldsOfARecord) {
    testkit::scratch_dir dir;
    const boundary_owner chain =
        read_boundary("**BND 1\nX1 Y2 Z3\nY5\nX4 Y5 Z-2\nX4 Y2 Z7\n**END\n**CLN 1\nX1 Y1 Z1\nY3\n**END\n", 0.25, 0.0);
    ASSERT_NE(chain, nullptr);
    const boundary_rec& b = *chain;
    EXPECT_EQ(b.outer, 1);
    EXPECT_EQ(b.contact_offset, 0.25);
    EXPECT_EQ(b.shrink, 0.0);
    EXPECT_EQ(b.z_low, -2.0);  // the lowest Z of the point lines; Z carried over counts too
    EXPECT_EQ(b.xmin, 1.0);
    EXPECT_EQ(b.ymin, 2.0);
    EXPECT_EQ(b.xmax, 4.0);
    EXPECT_EQ(b.ymax, 5.0);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.islands, nullptr);
    // Centre-line points are stored as read, the missing X carried over.
    ASSERT_EQ(b.cln_count, 2);
    EXPECT_EQ(b.cln_points[1].x, 1.0);
    EXPECT_EQ(b.cln_points[1].y, 3.0);
    EXPECT_EQ(b.cln_points[1].z, 1.0);
}

// Boundary points go into the computation frame (here: origin at (100, 0), scale 2);
// centre-line points stay as read; z_low is the lowest frame Z over the computation scale.
TEST(BndRead, BoundaryPointsGoIntoTheFrameCentreLinesDoNot) {
    testkit::scratch_dir dir;
    const vec3 origin{100, 0, 0}, ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    csys_set_a(&origin, &ex, &ey, &ez);
    ASSERT_EQ(csys_init(), 1);
    csys_scale_by(2.0);
    comp_scale = 2.0;
    const boundary_owner chain =
        read_boundary("**BND 1\nX100 Y0 Z3\nX110 Y0 Z4\nX110 Y5\n**END\n**CLN 1\nX100 Y1 Z2\n**END\n");
    comp_scale = 1.0;
    const vec3 zero{0, 0, 0};
    csys_set_a(&zero, &ex, &ey, &ez);
    ASSERT_EQ(csys_init(), 1);
    ASSERT_NE(chain, nullptr);
    const std::vector<bnd_point> expected = {{0, 0}, {20, 0}, {20, 10}};
    EXPECT_EQ(starts(*chain), expected);
    EXPECT_EQ(chain->xmax, 20.0);
    EXPECT_EQ(chain->z_low, 3.0);
    ASSERT_EQ(chain->cln_count, 1);
    EXPECT_EQ(chain->cln_points[0].x, 100.0);
    EXPECT_EQ(chain->cln_points[0].z, 2.0);
}

TEST(BndRead, RefusedFiles) {
    testkit::scratch_dir dir;
    EXPECT_EQ(boundary_read(nullptr, 0, 0), nullptr);
    EXPECT_EQ(boundary_read("", 0, 0), nullptr);
    EXPECT_EQ(boundary_read("absent.bnd", 0, 0), nullptr);
    EXPECT_EQ(boundary_read_nested("absent.bnd", 0, 0, 1), nullptr);
    testkit::write_file("empty.bnd", "");
    EXPECT_EQ(boundary_read("empty.bnd", 0, 0), nullptr);
    EXPECT_EQ(read_boundary("**BND 1\nX1 Y1\n**END\n**BND 2\n**END\n"), nullptr);
    EXPECT_EQ(read_boundary("X0 Y0\nX10 Y0\nX10 Y10\n"), nullptr);  // points outside any block
}

std::string centre_line_of(int points) {
    std::string text = bnd_block(1, square10_points) + "**CLN 1\n";
    for (int i = 0; i < points; ++i) text += "X" + std::to_string(i) + " Y0 Z0\n";
    return text + "**END\n";
}

TEST(BndRead, CentreLineOfMoreThan1999PointsFailsWithMessage706) {
    testkit::scratch_dir dir;
    testkit::message_sink sink;
    const boundary_owner fits = read_boundary(centre_line_of(1999));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->cln_count, 1999);
    EXPECT_TRUE(sink.lines().empty());
    // The value is the number of "**BND" headers seen, dropped blocks included.
    EXPECT_EQ(read_boundary("**BND 1\nX1 Y1\n**END\n" + centre_line_of(2000)), nullptr);
    EXPECT_TRUE(sink.has("706,2"));
}

TEST(BndRead, LongFileOfManyBlocks) {
    // More blocks than any fixed table of block sizes would hold, each with its own size.
    testkit::scratch_dir dir;
    std::string text;
    for (int i = 0; i < 2100; ++i) {
        std::vector<bnd_point> pts;
        const int n = 3 + i % 7;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * std::numbers::pi * k / n;
            pts.emplace_back(3 * i + std::cos(a), std::sin(a));
        }
        text += bnd_block(i + 1, pts);
        if (i % 500 == 0) text += "**CLN " + std::to_string(i + 1) + "\nX1 Y1\nX2 Y2\n**END\n";
    }
    boundary_nesting_off_set(1);  // 2100 disjoint circles: no islands to look for
    const boundary_owner chain = read_boundary(text);
    boundary_nesting_off_set(0);
    ASSERT_NE(chain, nullptr);
    const std::vector<boundary_rec*> all = members(chain.get());
    ASSERT_EQ(all.size(), 2100u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->segment_count, 3 + static_cast<int>(i % 7));
        EXPECT_EQ(all[i]->cln_count, i % 500 == 0 ? 2 : 0);
    }
}

struct shrink_case {
    const char* name;
    std::string text;
    int outer_at;  // position of the outer boundary in the file
};

void PrintTo(const shrink_case& c, std::ostream* os) { *os << c.name; }

class BoundaryShrink : public ::testing::TestWithParam<shrink_case> {};

// The outer 100 x 100 square moves 2 inward, the 10 x 10 island 2 outward, whatever the
// orientations and the file order.
TEST_P(BoundaryShrink, OuterShrinksIslandGrows) {
    testkit::scratch_dir dir;
    const boundary_owner chain = read_boundary(GetParam().text, 0.0, 2.0);
    ASSERT_NE(chain, nullptr);
    const std::vector<boundary_rec*> all = members(chain.get());
    ASSERT_EQ(all.size(), 2u);
    const boundary_rec& outer = *all[static_cast<std::size_t>(GetParam().outer_at)];
    const boundary_rec& island = *all[static_cast<std::size_t>(1 - GetParam().outer_at)];
    ASSERT_EQ(outer.outer, 1);
    ASSERT_EQ(island.outer, 0);
    EXPECT_EQ(outer.shrink, 2.0);
    EXPECT_NEAR(outer.xmin, 2, 1e-9);
    EXPECT_NEAR(outer.ymin, 2, 1e-9);
    EXPECT_NEAR(outer.xmax, 98, 1e-9);
    EXPECT_NEAR(outer.ymax, 98, 1e-9);
    EXPECT_NEAR(std::fabs(area(outer)), 96 * 96, 1e-6);
    EXPECT_NEAR(island.xmin, 43, 1e-9);
    EXPECT_NEAR(island.ymin, 43, 1e-9);
    EXPECT_NEAR(island.xmax, 57, 1e-9);
    EXPECT_NEAR(island.ymax, 57, 1e-9);
    // The grown island's corners are cut off, so its area lies below 14 x 14.
    EXPECT_GT(std::fabs(area(island)), 10 * 10 + 4 * 10 * 2);
    EXPECT_LE(std::fabs(area(island)), 14 * 14 + 1e-6);
    expect_closed_chain_in_box(outer);
    expect_closed_chain_in_box(island);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoundaryShrink,
    ::testing::Values(
        shrink_case{"BothCounterClockwise", bnd_block(1, bnd_square(0, 0, 100)) + bnd_block(2, bnd_square(45, 45, 10)), 0},
        shrink_case{"OuterClockwise",
                    bnd_block(1, bnd_square(0, 0, 100, false)) + bnd_block(2, bnd_square(45, 45, 10)), 0},
        shrink_case{"IslandClockwiseFirst",
                    bnd_block(1, bnd_square(45, 45, 10, false)) + bnd_block(2, bnd_square(0, 0, 100)), 1}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(BoundaryShrink, NestedReadGrowsIslandsToo) {
    testkit::scratch_dir dir;
    const boundary_owner chain = read_nested_text(
        bnd_block(1, bnd_square(0, 0, 100)) + bnd_block(2, bnd_square(45, 45, 10, false)), 1, 2.0);
    ASSERT_NE(chain, nullptr);
    const boundary_rec& island = *chain->next;
    ASSERT_EQ(island.outer, 0);
    EXPECT_EQ(island.shrink, 2.0);
    EXPECT_NEAR(island.xmin, 43, 1e-9);
    EXPECT_NEAR(island.xmax, 57, 1e-9);
    EXPECT_NEAR(chain->xmin, 2, 1e-9);
}

TEST(BoundaryShrink, ContourThatCannotShrinkStaysWithMessage700) {
    testkit::scratch_dir dir;
    testkit::message_sink sink;
    // Two points: a contour without area, whose orientation cannot be told.
    const boundary_owner chain = read_boundary("**BND 1\nX0 Y0\nX5 Y0\n**END\n", 0.0, 1.0);
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(sink.has("700,0"));
    ASSERT_EQ(chain->segment_count, 2);
    EXPECT_EQ(chain->segments[0].x2, 5.0);
    EXPECT_EQ(chain->xmax, 5.0);
    // Below the threshold nothing is attempted.
    sink.clear();
    const boundary_owner tiny = read_boundary("**BND 1\nX0 Y0\nX5 Y0\n**END\n", 0.0, 0.000009);
    EXPECT_TRUE(sink.lines().empty());
}

// A level contour of the mould cavity (one outer ring, four holes, from the shared reference
// polygons): read by pairs, the holes become islands of the ring; shrunk by the tool radius,
// every contour stays closed and the material area falls to about what an independent polygon
// offset gives. The tolerance is wide: the segment-chain offset retries its outward offset of
// the largest hole with distances grown by up to 0.012, so that hole grows a little more.
TEST(BoundaryShrink, MouldCavityLevelContour) {
    const std::string path =
        testkit::shared_models_dir() + "/reference/polygons/cavity_levels_z-0.5_vs_z-0.03.txt";
    const auto rings = testkit::reference_rings(path, "subject");
    if (rings.empty()) GTEST_SKIP() << "no reference polygons at " << path;
    ASSERT_EQ(rings.size(), 5u);
    testkit::scratch_dir dir;
    std::string text;
    for (std::size_t i = 0; i < rings.size(); ++i) text += bnd_block(static_cast<int>(i) + 1, rings[i]);
    for (const double shrink : {0.0, 0.0625}) {
        const boundary_owner chain = read_boundary(text, 0.0, shrink);
        ASSERT_NE(chain, nullptr);
        double material = 0;
        int outer = 0, links = 0;
        for (boundary_rec* b = chain.get(); b != nullptr; b = b->next) {
            material += b->outer != 0 ? std::fabs(area(*b)) : -std::fabs(area(*b));
            outer += b->outer;
            links += static_cast<int>(island_positions(chain.get(), *b).size());
            expect_closed_chain_in_box(*b);
        }
        EXPECT_EQ(outer, 1);
        EXPECT_EQ(links, 4);
        if (shrink == 0.0) {
            EXPECT_NEAR(material, 10.405692, 1e-5);
        } else {
            EXPECT_NEAR(material, 8.89527398, 0.1);
        }
    }
}

struct nest_case {
    const char* name;
    std::string text;
    int sign;  // 0: nesting by pairs, else by orientation with this sign
    std::vector<int> outer;
    std::vector<std::vector<int>> islands;
};

void PrintTo(const nest_case& c, std::ostream* os) { *os << c.name; }

class BoundaryNesting : public ::testing::TestWithParam<nest_case> {};

TEST_P(BoundaryNesting, OuterFlagsAndIslandLinks) {
    testkit::scratch_dir dir;
    const nest_case& c = GetParam();
    const boundary_owner chain = c.sign == 0 ? read_boundary(c.text) : read_nested_text(c.text, c.sign);
    ASSERT_NE(chain, nullptr);
    const std::vector<boundary_rec*> all = members(chain.get());
    ASSERT_EQ(all.size(), c.outer.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->outer, c.outer[i]) << "boundary " << i;
        EXPECT_EQ(island_positions(chain.get(), *all[i]), c.islands[i]) << "boundary " << i;
    }
}

std::string sq(int n, double x0, double side, bool ccw = true) { return bnd_block(n, bnd_square(x0, x0, side, ccw)); }

INSTANTIATE_TEST_SUITE_P(
    Files, BoundaryNesting,
    ::testing::Values(
        nest_case{"PairOuterFirst", sq(1, 0, 100) + sq(2, 40, 20), 0, {1, 0}, {{1}, {}}},
        nest_case{"PairInnerFirst", sq(1, 40, 20) + sq(2, 0, 100), 0, {0, 1}, {{}, {0}}},
        nest_case{"ThreeNestedByPairsAllGoToTheOuter", sq(1, 0, 100) + sq(2, 20, 60) + sq(3, 40, 20), 0,
                  {1, 0, 0}, {{1, 2}, {}, {}}},
        nest_case{"DisjointStayOuter", sq(1, 0, 10) + sq(2, 20, 10), 0, {1, 1}, {{}, {}}},
        nest_case{"CrossingContoursAreNotNested", sq(1, 0, 10) + bnd_block(2, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}), 0,
                  {1, 1}, {{}, {}}},
        nest_case{"OrientationCcwCwCcw", sq(1, 0, 100) + sq(2, 20, 60, false) + sq(3, 40, 20), 1, {1, 0, 1},
                  {{1}, {}, {}}},
        nest_case{"OrientationCcwCwCcwInnerFirst", sq(1, 40, 20) + sq(2, 20, 60, false) + sq(3, 0, 100), 1,
                  {1, 0, 1}, {{}, {}, {1}}},
        nest_case{"OrientationSignNegative", sq(1, 0, 100) + sq(2, 20, 60, false) + sq(3, 40, 20), -1, {0, 1, 0},
                  {{}, {2}, {}}},
        // The island lies in both outer contours and goes to the inner one.
        nest_case{"IslandGoesToTheInnermostOuter", sq(1, 0, 100) + sq(2, 10, 50) + sq(3, 30, 5, false), 1,
                  {1, 1, 0}, {{}, {2}, {}}},
        nest_case{"IslandsOfTwoSeparateOuters",
                  bnd_block(1, bnd_square(50, 50, 5, false)) + sq(2, 0, 20) + sq(3, 40, 30) +
                      bnd_block(4, bnd_square(5, 5, 5, false)) + bnd_block(5, bnd_square(45, 45, 2, false)),
                  1, {0, 1, 1, 0, 0}, {{}, {3}, {0, 4}, {}, {}}},
        nest_case{"IslandOutsideEveryOuter", sq(1, 0, 10) + bnd_block(2, bnd_square(50, 50, 5, false)), 1, {1, 0},
                  {{}, {}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The nesting of every pair, as the reader did before it asked a box tree for the pairs worth
// a test: the oracle for random files. It works on the chain read without nesting and gives
// each boundary's outer flag and its islands' positions.
struct nest_oracle_result {
    std::vector<int> outer;
    std::vector<std::vector<int>> islands;
};

bool nest_oracle_inside(const boundary_rec& b, const boundary_rec& of) {
    const pt2 q{of.segments[0].x1, of.segments[0].y1};
    return contour2_winding(b.segments, b.segment_count, &q) != 0;
}

nest_oracle_result nest_oracle_pairs(const std::vector<boundary_rec*>& all) {
    nest_oracle_result r{std::vector<int>(all.size(), 1), std::vector<std::vector<int>>(all.size())};
    std::vector<isect_rec> scratch(static_cast<std::size_t>(boundary_cross_capacity));
    for (std::size_t p = 0; p < all.size(); ++p) {
        for (std::size_t q = p + 1; q < all.size(); ++q) {
            if (chain2_chains_cross(all[p]->segments, all[p]->segment_count, all[q]->segments,
                                    all[q]->segment_count, scratch.data(), boundary_cross_capacity) != 0)
                continue;
            if (r.outer[p] != 0 && nest_oracle_inside(*all[p], *all[q])) {
                r.islands[p].push_back(static_cast<int>(q));
                r.outer[q] = 0;
            }
            if (r.outer[q] != 0 && nest_oracle_inside(*all[q], *all[p])) {
                r.islands[q].push_back(static_cast<int>(p));
                r.outer[p] = 0;
            }
        }
    }
    return r;
}

nest_oracle_result nest_oracle_orientation(const std::vector<boundary_rec*>& all, int sign) {
    nest_oracle_result r{std::vector<int>(all.size(), 0), std::vector<std::vector<int>>(all.size())};
    std::vector<int> outers, islands;
    for (std::size_t i = 0; i < all.size(); ++i) {
        r.outer[i] = sign * contour2_orientation(all[i]->segments, all[i]->segment_count) > 0 ? 1 : 0;
        (r.outer[i] != 0 ? outers : islands).push_back(static_cast<int>(i));
    }
    const auto n = static_cast<std::int32_t>(outers.size());
    const containment_matrix_owner m(containment_matrix_new(n));
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            if (i != j && nest_oracle_inside(*all[static_cast<std::size_t>(outers[static_cast<std::size_t>(j)])],
                                             *all[static_cast<std::size_t>(outers[static_cast<std::size_t>(i)])]))
                containment_matrix_set_inside(m.get(), i, j);
        }
    }
    std::vector<int> order;
    if (n > 1) {
        std::vector<std::vector<std::int32_t>> children(outers.size());
        std::vector<std::int32_t> stack;
        for (std::int32_t i = n - 1; i >= 0; --i) {
            const std::int32_t parent = containment_direct_parent(m.get(), i);
            if (parent < 0) stack.push_back(i);
            else children[static_cast<std::size_t>(parent)].push_back(i);
        }
        while (!stack.empty()) {
            const std::int32_t i = stack.back();
            stack.pop_back();
            order.push_back(outers[static_cast<std::size_t>(i)]);
            for (const std::int32_t c : children[static_cast<std::size_t>(i)]) stack.push_back(c);
        }
    } else {
        order = outers;
    }
    std::vector<int> parent_of(islands.size(), -1);
    for (std::size_t k = 0; k < islands.size(); ++k) {
        for (auto o = order.rbegin(); o != order.rend(); ++o) {
            if (nest_oracle_inside(*all[static_cast<std::size_t>(*o)], *all[static_cast<std::size_t>(islands[k])])) {
                parent_of[k] = *o;
                break;
            }
        }
    }
    for (const int o : outers) {
        for (std::size_t k = 0; k < islands.size(); ++k) {
            if (parent_of[k] == o) r.islands[static_cast<std::size_t>(o)].push_back(islands[k]);
        }
    }
    return r;
}

// Seeded random files of squares and rectangles, either orientation: nested in chains, side
// by side, touching, crossing, repeated. The reader, asking the box tree for the pairs, makes
// the same outer flags and island lists as the test of every pair.
TEST(BoundaryNesting, BoxTreeNestingMatchesTheTestOfEveryPair) {
    testkit::scratch_dir dir;
    std::mt19937 rng(65);
    std::uniform_int_distribution<int> coordinate(0, 40), size(1, 30), coin(0, 3);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const int count = 2 + round % 25;
        for (int k = 0; k < count; ++k) {
            const double x = coordinate(rng), y = coordinate(rng);
            const double w = size(rng), h = coin(rng) == 0 ? w : size(rng);
            std::vector<bnd_point> p = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
            if (coin(rng) == 0) std::reverse(p.begin(), p.end());
            text += bnd_block(k + 1, p);
            if (coin(rng) == 0) text += bnd_block(k + 1, p);  // the same contour again
        }
        boundary_nesting_off_set(1);
        const boundary_owner flat = read_boundary(text);
        boundary_nesting_off_set(0);
        ASSERT_NE(flat, nullptr);
        const std::vector<boundary_rec*> all = members(flat.get());
        for (const int sign : {0, 1, -1}) {
            const nest_oracle_result expected = sign == 0 ? nest_oracle_pairs(all) : nest_oracle_orientation(all, sign);
            const boundary_owner chain = sign == 0 ? read_boundary(text) : read_nested_text(text, sign);
            ASSERT_NE(chain, nullptr);
            const std::vector<boundary_rec*> got = members(chain.get());
            ASSERT_EQ(got.size(), all.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i]->outer, expected.outer[i]) << "round " << round << " sign " << sign << " boundary " << i;
                EXPECT_EQ(island_positions(chain.get(), *got[i]), expected.islands[i])
                    << "round " << round << " sign " << sign << " boundary " << i;
            }
        }
    }
}

TEST(BoundaryNesting, SwitchTurnsPairsOffAndNestedReadResetsIt) {
    testkit::scratch_dir dir;
    const std::string text = sq(1, 0, 100) + sq(2, 40, 20);
    boundary_nesting_off_set(1);
    const boundary_owner flat = read_boundary(text);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->outer, 1);
    EXPECT_EQ(flat->next->outer, 1);
    EXPECT_EQ(flat->islands, nullptr);
    // The nested read leaves the switch at 0 whatever it was.
    const boundary_owner nested = read_nested_text(text, 1);
    EXPECT_EQ(boundary_nesting_off(), 0);
    const boundary_owner paired = read_boundary(text);
    EXPECT_EQ(paired->next->outer, 0);
}

TEST(BoundaryRect, SegmentsAndBox) {
    const boundary_owner b(boundary_new_rect(0, 10, 0, 5));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->segment_count, 4);
    const std::vector<bnd_point> expected = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    EXPECT_EQ(starts(*b), expected);
    EXPECT_EQ(b->segments[3].x2, 0.0);
    EXPECT_EQ(b->segments[3].y2, 0.0);
    EXPECT_EQ(b->xmin, 0.0);
    EXPECT_EQ(b->ymin, 0.0);
    EXPECT_EQ(b->xmax, 10.0);
    EXPECT_EQ(b->ymax, 5.0);
    EXPECT_EQ(b->kind, boundary_kind_rect);
    EXPECT_EQ(b->outer, 1);
    EXPECT_EQ(b->z_low, 0.0);
    EXPECT_EQ(contour2_orientation(b->segments, b->segment_count), 1);
}

struct boundary_offset_case {
    const char* name;
    bool ccw;
    double d;
    double area_min, area_max;
    double box_lo, box_hi;  // the box after the offset, the same in x and y
};

void PrintTo(const boundary_offset_case& c, std::ostream* os) { *os << c.name; }

// The square [0, 10] x [0, 10], counter-clockwise or clockwise.
boundary_owner square_rec(bool ccw) {
    boundary_owner b(boundary_new_rect(0, 10, 0, 10));
    if (!ccw) {
        std::vector<seg2> reversed;
        for (std::int32_t i = b->segment_count - 1; i >= 0; --i) {
            const seg2& s = b->segments[i];
            reversed.push_back(seg2{s.x2, s.y2, s.x1, s.y1});
        }
        std::copy(reversed.begin(), reversed.end(), b->segments);
    }
    return b;
}

class BoundaryOffset : public ::testing::TestWithParam<boundary_offset_case> {};

TEST_P(BoundaryOffset, DirectionAreaAndBox) {
    const boundary_offset_case& c = GetParam();
    const boundary_owner b = square_rec(c.ccw);
    ASSERT_EQ(contour2_orientation(b->segments, b->segment_count), c.ccw ? 1 : -1);
    ASSERT_EQ(boundary_offset(b.get(), c.d), 1);
    EXPECT_GE(std::fabs(area(*b)), c.area_min);
    EXPECT_LE(std::fabs(area(*b)), c.area_max);
    EXPECT_DOUBLE_EQ(b->xmin, c.box_lo);
    EXPECT_DOUBLE_EQ(b->ymin, c.box_lo);
    EXPECT_DOUBLE_EQ(b->xmax, c.box_hi);
    EXPECT_DOUBLE_EQ(b->ymax, c.box_hi);
    const double lo = -c.d, hi = 10 + c.d;  // where the moved sides lie
    for (std::int32_t i = 0; i < b->segment_count; ++i) {
        EXPECT_GE(b->segments[i].x1, lo - 1e-9);
        EXPECT_LE(b->segments[i].x1, hi + 1e-9);
        EXPECT_GE(b->segments[i].y1, lo - 1e-9);
        EXPECT_LE(b->segments[i].y1, hi + 1e-9);
    }
}

// Outward offsets cut the corners (area between 10 x 10 grown by the sides and the full
// square) and grow the box by d; inward offsets give the smaller square and keep the box.
INSTANTIATE_TEST_SUITE_P(Cases, BoundaryOffset,
                         ::testing::Values(boundary_offset_case{"OutwardCcw", true, 1, 140, 144, -1, 11},
                                           boundary_offset_case{"OutwardCw", false, 1, 140, 144, -1, 11},
                                           boundary_offset_case{"InwardCcw", true, -1, 64 - 1e-6, 64 + 1e-6, 0, 10},
                                           boundary_offset_case{"InwardCw", false, -1, 64 - 1e-6, 64 + 1e-6, 0, 10}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(BoundaryOffset, FailuresLeaveTheRecordUnchanged) {
    testkit::scratch_dir dir;
    // Degenerate orientation: a contour there and back.
    const boundary_owner flat = read_boundary("**BND 1\nX0 Y0\nX5 Y0\n**END\n");
    ASSERT_NE(flat, nullptr);
    const seg2 before = flat->segments[0];
    EXPECT_EQ(boundary_offset(flat.get(), 1.0), -1);
    EXPECT_EQ(flat->segment_count, 2);
    EXPECT_EQ(flat->segments[0].x2, before.x2);
    EXPECT_EQ(boundary_offset(nullptr, 1.0), -1);
    const boundary_owner b(boundary_new_rect(0, 10, 0, 10));
    EXPECT_EQ(boundary_offset(b.get(), NAN), -1);
    EXPECT_EQ(b->segment_count, 4);
}

TEST(BoundaryOffset, LargeContourGetsRoomForTheRobustOffset) {
    // A comb of many teeth: more than 500 segments, so the result array is sized by the
    // segment count and not by the fixed minimum.
    std::string text = "**BND 1\n";
    int points = 0;
    for (int i = 0; i < 300; ++i) {
        text += "X" + std::to_string(i * 2) + " Y0\nX" + std::to_string(i * 2) + " Y5\nX" + std::to_string(i * 2 + 1) +
                " Y5\nX" + std::to_string(i * 2 + 1) + " Y0\n";
        points += 4;
    }
    text += "X600 Y-10\nX0 Y-10\n**END\n";
    testkit::scratch_dir dir;
    const boundary_owner b = read_boundary(text);
    ASSERT_NE(b, nullptr);
    ASSERT_GT(b->segment_count, 1000);
    const double before = std::fabs(area(*b));
    ASSERT_EQ(boundary_offset(b.get(), -0.2), 1);
    expect_closed_chain_in_box(*b);
    EXPECT_LT(std::fabs(area(*b)), before);
    EXPECT_GT(std::fabs(area(*b)), 0.5 * before);
}

TEST(BoundaryCopies, ContactModeCopyOfOuterAndIsland) {
    testkit::scratch_dir dir;
    const boundary_owner chain =
        read_boundary(bnd_block(1, bnd_square(0, 0, 10)) + bnd_block(2, bnd_square(3, 3, 4, false)), 1.0, 0.0);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->next->outer, 0);
    const boundary_owner copy(boundary_copy_offset(chain.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_GE(std::fabs(area(*copy)), 140);  // the outer grows by the contact offset
    EXPECT_LE(std::fabs(area(*copy)), 144);
    EXPECT_EQ(copy->xmin, 0.0);  // the box stays b's
    EXPECT_EQ(copy->xmax, 10.0);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->islands, nullptr);
    EXPECT_EQ(copy->intervals, nullptr);
    EXPECT_EQ(copy->cln_points, nullptr);
    EXPECT_NE(copy->segments, chain->segments);

    const boundary_owner all(boundary_copy_offset_all(chain.get()));
    ASSERT_NE(all, nullptr);
    ASSERT_NE(all->islands, nullptr);
    const boundary_rec* island = all->islands->island;
    EXPECT_EQ(island, all->next);  // owned through the chain
    EXPECT_EQ(all->islands->next, nullptr);
    EXPECT_NEAR(std::fabs(area(*island)), 4.0, 1e-6);  // the 4 x 4 island shrinks: less is excluded

    const boundary_owner flat = read_boundary("**BND 1\nX0 Y0\nX5 Y0\n**END\n", 1.0, 0.0);
    EXPECT_EQ(boundary_copy_offset(flat.get()), nullptr);
    EXPECT_EQ(boundary_copy_offset(nullptr), nullptr);
}

TEST(BoundaryCopies, IslandCopiesShareArraysAndAreRemade) {
    testkit::scratch_dir dir;
    const boundary_owner chain = read_boundary(sq(1, 0, 100) + sq(2, 10, 10) + sq(3, 50, 10));
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(boundary_islands_copy(chain.get()), 1);
    ASSERT_EQ(boundary_islands_copy(chain.get()), 1);  // again: the first copies are released
    const boundary_rec* c = chain->island_copies;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->segments, chain->next->segments);
    ASSERT_NE(c->next, nullptr);
    EXPECT_EQ(c->next->segments, chain->next->next->segments);
    EXPECT_EQ(c->next->next, nullptr);
    EXPECT_EQ(boundary_islands_copy(nullptr), 0);
    EXPECT_EQ(boundary_island_add(nullptr, chain.get()), 0);
}

// Every field a caller sees, the arrays by content and the islands by their positions; the two
// chains must own arrays of their own.
void expect_same_chain(boundary_rec* a, boundary_rec* b, const std::string& what) {
    const std::vector<boundary_rec*> x = members(a), y = members(b);
    ASSERT_EQ(x.size(), y.size()) << what;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const boundary_rec& p = *x[i];
        const boundary_rec& q = *y[i];
        SCOPED_TRACE(what + ", boundary " + std::to_string(i));
        EXPECT_NE(&p, &q);
        for (const auto& [u, v] : {std::pair{p.xmin, q.xmin}, {p.ymin, q.ymin}, {p.xmax, q.xmax}, {p.ymax, q.ymax},
                                   {p.contact_offset, q.contact_offset}, {p.shrink, q.shrink}, {p.z_low, q.z_low}})
            EXPECT_EQ(u, v);
        EXPECT_EQ(p.kind, q.kind);
        EXPECT_EQ(p.outer, q.outer);
        EXPECT_EQ(p.interval_count, q.interval_count);
        EXPECT_EQ(p.island_copies, nullptr);
        EXPECT_EQ(q.island_copies, nullptr);
        ASSERT_EQ(p.segment_count, q.segment_count);
        EXPECT_NE(p.segments, q.segments);
        EXPECT_EQ(std::memcmp(p.segments, q.segments, sizeof(seg2) * static_cast<std::size_t>(p.segment_count)), 0);
        ASSERT_EQ(p.cln_count, q.cln_count);
        if (p.cln_count > 0) {
            EXPECT_NE(p.cln_points, q.cln_points);
            EXPECT_EQ(std::memcmp(p.cln_points, q.cln_points, sizeof(vec3) * static_cast<std::size_t>(p.cln_count)), 0);
        }
        EXPECT_EQ(island_positions(a, p), island_positions(b, q));
    }
}

boundary_owner read_reused(const char* path, double contact = 0.0, double shrink = 0.0) {
    return boundary_owner(boundary_read_reused(path, contact, shrink));
}

// The reused read gives the records of a fresh read, both when it reads the file (first call)
// and when it copies the kept result (second call): over every file of the reading table
// (pieces of long lines, line ends, dropped blocks, centre lines), files with islands, and text
// with a NUL inside a line and without a final line end (read in memory as the file reader
// reads them).
TEST(BoundaryReadReused, EqualsAFreshReadFirstAndAgain) {
    testkit::scratch_dir dir;
    std::vector<std::pair<std::string, std::string>> texts;
    for (const read_case& c : read_cases()) texts.emplace_back(c.name, c.text);
    texts.emplace_back("Islands", sq(1, 0, 100) + sq(2, 40, 20) + sq(3, 10, 5, false) + sq(4, 200, 10) +
                                      "**CLN 4\nX1 Y1 Z1\nX2 Y2 Z2\n**END\n" + sq(5, 45, 5));
    texts.emplace_back("NulInALine", std::string("**BND 1\nX0 Y0\nX10 Y0\0X99\nX10 Y10\nX0 Y10\n**END\n", 46));
    texts.emplace_back("NoFinalLineEnd", "**BND 1\nX0 Y0\nX10 Y0\nX10 Y10\nX0 Y10");
    texts.emplace_back("LineOfExactlyOnePiece", "**BND 1\nX0 Y0" + std::string(122, ' ') + "\nX10 Y0\nX10 Y10\n**END\n");
    for (const int off : {0, 1}) {
        for (const auto& [name, text] : texts) {
            boundary_read_reuse_clear();
            testkit::write_file("b.bnd", text);
            boundary_nesting_off_set(off);
            const boundary_owner fresh{boundary_read("b.bnd", 0.5, 0.0)};
            ASSERT_NE(fresh, nullptr) << name;
            const boundary_owner first = read_reused("b.bnd", 0.5);
            const boundary_owner again = read_reused("b.bnd", 0.5);
            boundary_nesting_off_set(0);
            ASSERT_NE(first, nullptr) << name;
            ASSERT_NE(again, nullptr) << name;
            expect_same_chain(fresh.get(), first.get(), name + " first");
            expect_same_chain(fresh.get(), again.get(), name + " again");
        }
    }
    boundary_read_reuse_clear();
}

// A change of the text or of any setting the read depends on reads the file anew; a caller
// that changes its copy changes nothing for the next one.
TEST(BoundaryReadReused, ChangedTextOrSettingIsReadAnew) {
    testkit::scratch_dir dir;
    boundary_read_reuse_clear();
    const std::string text = sq(1, 0, 100) + sq(2, 40, 20);
    testkit::write_file("b.bnd", text);
    const auto expect_fresh = [](const std::string& what, double contact = 0.0) {
        const boundary_owner fresh{boundary_read("b.bnd", contact, 0.0)};
        const boundary_owner reused = read_reused("b.bnd", contact);
        ASSERT_NE(fresh, nullptr) << what;
        ASSERT_NE(reused, nullptr) << what;
        expect_same_chain(fresh.get(), reused.get(), what);
    };
    {
        const boundary_owner kept = read_reused("b.bnd");
        ASSERT_NE(kept, nullptr);
        kept->segments[0].x1 = 77;
        kept->outer = 5;
    }
    expect_fresh("after the copy was changed");
    // Same length, one digit changed.
    std::string moved = text;
    moved[moved.find("40.000000")] = '3';
    testkit::write_file("b.bnd", moved);
    expect_fresh("changed text");
    testkit::write_file("b.bnd", text);
    expect_fresh("text as before");
    expect_fresh("contact offset", 0.25);
    boundary_nesting_off_set(1);
    expect_fresh("nesting switch");
    boundary_nesting_off_set(0);
    expect_fresh("nesting switch back");
    comp_scale = 2.0;
    expect_fresh("computation scale");
    comp_scale = 1.0;
    const vec3 origin{100, 0, 0}, ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1}, zero{0, 0, 0};
    csys_set_a(&origin, &ex, &ey, &ez);
    ASSERT_EQ(csys_init(), 1);
    expect_fresh("frame");
    csys_set_a(&zero, &ex, &ey, &ez);
    ASSERT_EQ(csys_init(), 1);
    expect_fresh("frame back");
    // Another file of the same text gives the same records.
    testkit::write_file("c.bnd", text);
    const boundary_owner fresh{boundary_read("b.bnd", 0.0, 0.0)};
    const boundary_owner other = read_reused("c.bnd");
    ASSERT_NE(other, nullptr);
    expect_same_chain(fresh.get(), other.get(), "other file");
    EXPECT_EQ(read_reused("absent.bnd"), nullptr);
    EXPECT_EQ(read_reused(""), nullptr);
    boundary_read_reuse_clear();
}

// A read with a shrink (which may report) or a failed read (which reports) is never kept: each
// call reports again as boundary_read does.
TEST(BoundaryReadReused, ReadsThatReportAreNotKept) {
    testkit::scratch_dir dir;
    testkit::message_sink sink;
    boundary_read_reuse_clear();
    testkit::write_file("b.bnd", "**BND 1\nX0 Y0\nX5 Y0\n**END\n");
    for (int i = 0; i < 2; ++i) {
        sink.clear();
        const boundary_owner chain = read_reused("b.bnd", 0.0, 1.0);
        ASSERT_NE(chain, nullptr);
        EXPECT_TRUE(sink.has("700,0")) << "call " << i;
    }
    testkit::write_file("b.bnd", "**BND 1\nX1 Y1\n**END\n" + centre_line_of(2000));
    for (int i = 0; i < 2; ++i) {
        sink.clear();
        EXPECT_EQ(read_reused("b.bnd"), nullptr);
        EXPECT_TRUE(sink.has("706,2")) << "call " << i;
    }
    boundary_read_reuse_clear();
}

}  // namespace
}  // namespace tarnwick
