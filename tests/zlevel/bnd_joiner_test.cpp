// Boundary joiner: island-free outlines from BND files and segment lists, the cut/sort/trace
// steps' result codes and the point line parser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "geom/kont2d.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/bnd_joiner.h"

namespace tarnwick {
namespace {

using joiner_poly = std::vector<pt2>;

// Each ring is closed by writing its first point again, so a block must hold at least one point.
// The written height is -3 throughout, while read_blocks expects 0, which shows that the joiner
// does not pass the input height on.
std::string bnd_text(const std::vector<joiner_poly>& blocks) {
    std::string s;
    int n = 0;
    for (const joiner_poly& b : blocks) {
        s += "**BND " + std::to_string(++n) + "\n";
        for (const pt2& p : b) {
            char line[96];
            // The %g format keeps six significant digits, enough here: the largest coordinate any
            // test writes is 3 * 1024 + 1 = 3073.
            std::snprintf(line, sizeof line, "X%g Y%g Z-3\n", p.x, p.y);
            s += line;
        }
        char line[96];
        std::snprintf(line, sizeof line, "X%g Y%g Z-3\n", b[0].x, b[0].y);
        s += line;
        s += "**END\n";
    }
    return s;
}

// Blocks of a written BND file, the repeated closing point dropped.
std::vector<joiner_poly> read_blocks(const std::string& path) {
    std::istringstream in(testkit::read_file(path));
    std::vector<joiner_poly> blocks;
    std::string line;
    while (std::getline(in, line)) {
        // The header opens a new block, so it has to come before any point line; blocks.back()
        // below needs a block to exist.
        if (line.rfind("**BND", 0) == 0) blocks.emplace_back();
        else if (!line.empty() && line[0] == 'X') {
            // z starts at 1, so a line without a readable Z also fails the zero check.
            double x = 0, y = 0, z = 1;
            EXPECT_EQ(std::sscanf(line.c_str(), "X%lf Y%lf Z%lf", &x, &y, &z), 3) << line;
            EXPECT_EQ(z, 0.0);
            blocks.back().push_back({x, y});
        }
    }
    for (joiner_poly& b : blocks) {
        // Four points are the least a closed outline can have: a triangle plus its repeated first
        // point.
        EXPECT_GE(b.size(), 4u);
        EXPECT_NEAR(b.front().x, b.back().x, 1e-9);
        EXPECT_NEAR(b.front().y, b.back().y, 1e-9);
        b.pop_back();
    }
    return blocks;
}

// The sum of cross products gives twice the signed area, positive for counter-clockwise rings. For
// rect the terms are 0, 60, 60 and 0, so the result is 120 / 2 = 60.
double area(const joiner_poly& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const pt2 u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// The corner order matters: this ring already starts at the lower left and runs counter-clockwise,
// so outputs can be compared with it index by index.
const joiner_poly rect{{0, 0}, {10, 0}, {10, 6}, {0, 6}};
const joiner_poly joiner_island{{4, 2}, {6, 2}, {6, 4}, {4, 4}};
joiner_poly reversed(joiner_poly p) { return {p.rbegin(), p.rend()}; }

struct BndJoiner : ::testing::Test {
    testkit::scratch_dir dir;
};

TEST_F(BndJoiner, OneRectangleGivesItselfCounterClockwiseFromLowerLeft) {
    // The reversed ring starts at (0, 6) and runs clockwise, yet must give the same output as the
    // plain one.
    for (const joiner_poly& given : {rect, reversed(rect)}) {
        testkit::write_file("in.bnd", bnd_text({given}));
        ASSERT_EQ(bndjoin_read_boundaries("in.bnd", 0, "out.bnd"), 1);
        const auto blocks = read_blocks("out.bnd");
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(blocks[0].size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(blocks[0][i].x, rect[i].x) << i;
            EXPECT_DOUBLE_EQ(blocks[0][i].y, rect[i].y) << i;
        }
        // Kont.kf appears as a by-product; the test never passes that name.
        EXPECT_TRUE(testkit::read_file("Kont.kf").size() > 0);
    }
}

TEST_F(BndJoiner, IslandSplitsTheRectangleIntoANotchedOutlineAndTheCapAbove) {
    // Island given either way round and before or after its outline; both swap flags.
    for (int swap : {0, 1}) {
        for (const auto& blocks_in : {std::vector<joiner_poly>{rect, joiner_island},
                                      std::vector<joiner_poly>{reversed(joiner_island), reversed(rect)}}) {
            testkit::write_file("in.bnd", bnd_text(blocks_in));
            ASSERT_EQ(bndjoin_read_boundaries("in.bnd", swap, ""), 1);
            const auto blocks = read_blocks("tmp.bnd");
            ASSERT_EQ(blocks.size(), 2u) << "swap " << swap;
            double total = 0;
            for (const joiner_poly& b : blocks) {
                EXPECT_GT(area(b), 0) << "counter-clockwise, swap " << swap;
                total += area(b);
                // The comparisons are strict, so corners lying on the island's edge, such as (4,
                // 2), are allowed.
                for (const pt2& p : b) {  // no outline is the island itself
                    EXPECT_FALSE(p.x > 4 && p.x < 6 && p.y > 2 && p.y < 4);
                }
            }
            // The rectangle covers 10 * 6 and the island 2 * 2. With both outlines
            // counter-clockwise, a gap or an overlap would shift the total away from 56.
            EXPECT_NEAR(total, 60 - 4, 1e-9);
            // The exact corner order is fixed only for swap 0; with swap 1 the count, direction
            // and total area have to do.
            if (swap == 0) {
                // The notch runs from the island's lower edge at y 2 up to the top, taking 2 * 4 =
                // 8 and leaving 52. The cap above the island gives back 4, which makes 56.
                const joiner_poly notched{{0, 0}, {10, 0}, {10, 6}, {6, 6}, {6, 2}, {4, 2}, {4, 6}, {0, 6}};
                ASSERT_EQ(blocks[0].size(), notched.size());
                for (std::size_t i = 0; i < notched.size(); ++i) {
                    EXPECT_DOUBLE_EQ(blocks[0][i].x, notched[i].x) << i;
                    EXPECT_DOUBLE_EQ(blocks[0][i].y, notched[i].y) << i;
                }
                EXPECT_NEAR(area(blocks[1]), 4, 1e-9);  // 4..6 x 4..6 above the island
            }
        }
    }
}

TEST_F(BndJoiner, SegmentListIsReplacedByTheOutlines) {
    for (int swap : {0, 1}) {
        seg_list_owner list{seg_list_new(4)};
        for (const joiner_poly& b : {rect, reversed(joiner_island)}) {
            for (std::size_t i = 0; i < b.size(); ++i) {
                // The modulo adds the segment from the last corner back to the first, so each ring
                // enters the list closed. The two rings together give 8 segments.
                const pt2 u = b[i], v = b[(i + 1) % b.size()];
                ASSERT_GE(seg_list_add(list.get(), {u.x, u.y, v.x, v.y}), 0);
            }
        }
        ASSERT_EQ(bndjoin_segments(list.get(), swap), 1);
        double total = 0;
        int loops = 0;
        joiner_poly cur;
        for (std::int32_t i = 0; i < list->count; ++i) {
            const seg2& s = list->items[i];
            // Only start points are collected. The closing point is therefore not doubled, and
            // area can wrap around by itself.
            cur.push_back({s.x1, s.y1});
            // The flat list has no separators, so a loop ends where a segment returns to the first
            // collected point. This requires the segments of one outline to lie next to each other
            // and in order.
            if (std::fabs(s.x2 - cur[0].x) < 1e-9 && std::fabs(s.y2 - cur[0].y) < 1e-9) {
                EXPECT_GT(area(cur), 0);
                total += area(cur);
                ++loops;
                cur.clear();
            }
        }
        // Points left over here would belong to a chain that never closed.
        EXPECT_TRUE(cur.empty());
        EXPECT_EQ(loops, 2) << "swap " << swap;
        EXPECT_NEAR(total, 56, 1e-9);
    }
    EXPECT_EQ(bndjoin_segments(nullptr, 0), -1);
}

TEST_F(BndJoiner, FailuresGiveTheirCodes) {
    testing::internal::CaptureStderr();
    // A missing file gives 0 and a message on stderr, unlike the cut and trace errors, which have
    // codes of their own.
    EXPECT_EQ(bndjoin_read_boundaries("missing.bnd", 0, "out.bnd"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File nicht gefunden missing.bnd"),
              std::string::npos);
    // An open chain ends at an x that no segment starts at.
    testkit::write_file("open.bnd", "**BND 1\nX0 Y0 Z0\nX1 Y1 Z0\nX2 Y0 Z0\n**END\n");
    EXPECT_EQ(bndjoin_read_boundaries("open.bnd", 0, "out.bnd"), bndjoin_err_cut);
    // An odd number of slab pieces cannot pair up.
    kont2d_owner pieces{kont2d_new(nullptr, 4)};
    // Three pieces over the same span 0..1 leave one without a partner.
    for (const seg2& s : {seg2{0, 0, 1, 0}, seg2{1, 1, 0, 1}, seg2{0, 2, 1, 2}})
        ASSERT_GE(kont2d_append(pieces.get(), s), 0);
    seg_list_owner result{seg_list_new(4)};
    EXPECT_EQ(bndjoin_trace_outlines(pieces.get(), 0, result.get()), bndjoin_err_trace);
    EXPECT_EQ(bndjoin_trace_outlines(pieces.get(), 0, nullptr), -1);
    // The count is lowered by hand. One piece is odd as well, but gives 0 and not the trace error.
    pieces->count = 1;
    EXPECT_EQ(bndjoin_trace_outlines(pieces.get(), 0, result.get()), 0);
}

TEST_F(BndJoiner, MoreThanTheTableHoldsJoinsTheFirst1024) {
    std::vector<joiner_poly> squares;
    for (int i = 0; i < bndjoin_max_boundaries + 1; ++i) {
        // Unit squares at a pitch of 3 leave gaps of 2, so none touch and each must come back as
        // its own outline.
        const double x = 3.0 * i;
        squares.push_back({{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}});
    }
    testkit::write_file("many.bnd", bnd_text(squares));
    testing::internal::CaptureStderr();
    // The surplus boundary is reported but is no failure; the result is still 1.
    ASSERT_EQ(bndjoin_read_boundaries("many.bnd", 0, "out.bnd"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Kann nicht alle Boundaries verarbeiten, MAXANZ erhoehen"),
              std::string::npos);
    EXPECT_NE(err.find("Bearbeite 1024 Boundaries"), std::string::npos);
    const auto blocks = read_blocks("out.bnd");
    ASSERT_EQ(blocks.size(), 1024u);
    // The last outline starts at 3069, so the square dropped is the last one in the file, at 3072.
    EXPECT_DOUBLE_EQ(blocks.back()[0].x, 3.0 * 1023);
}

TEST(BndJoinerParse, PointLines) {
    struct parse_case {
        const char* line;
        double x, y, z;
        int letters;
    };
    const parse_case cases[] = {
        {"X-1.5 Y 2", -1.5, 2, 9, 2},
        {"X1 Y2 Z3", 1, 2, 3, 3},
        {"Y7", 9, 7, 9, 1},           // missing letters keep their values
        {"XA Y+2 Z.5", 9, 9, 9, 0},    // not followed by a digit, '-' or a blank
        {"Z4 X5", 5, 9, 4, 2},
    };
    for (const parse_case& c : cases) {
        // The preset 9 is not a number in any of the lines, so a 9 afterwards means the value was
        // left alone.
        double x = 9, y = 9, z = 9;
        // The result counts the letters whose number was read, in whatever order they stand: "Z4
        // X5" gives 2.
        EXPECT_EQ(bndjoin_parse_xyz(c.line, &x, &y, &z), c.letters) << c.line;
        EXPECT_EQ(x, c.x) << c.line;
        EXPECT_EQ(y, c.y) << c.line;
        EXPECT_EQ(z, c.z) << c.line;
    }
}

TEST(BndJoinerSort, PieceOrder) {
    const seg2 vertical{1, 0, 1, 5};
    // high is stored from x 1 to x 0 but still sorts by its left end: after low, which has the
    // same span at a smaller y, and before right, which starts at 1.
    const seg2 low{0, 0, 1, 0}, high{1, 3, 0, 3}, right{1, 0, 2, 0};
    EXPECT_LT(bndjoin_piece_compare(low, high), 0);
    EXPECT_LT(bndjoin_piece_compare(high, right), 0);
    // Both touch x 1, yet the vertical piece goes behind. Two vertical pieces compare equal
    // wherever they lie, as the next check shows.
    EXPECT_GT(bndjoin_piece_compare(vertical, right), 0);
    EXPECT_EQ(bndjoin_piece_compare(vertical, seg2{4, 1, 4, 0}), 0);
    // Same span: the one running towards smaller x first.
    EXPECT_LT(bndjoin_piece_compare(seg2{1, 0, 0, 0}, low), 0);
}

}  // namespace
}  // namespace tarnwick
