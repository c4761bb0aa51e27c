// Segment lists and hatching: the two mask scans over rows and columns, the region test, the
// repeatable random first hatch, the predicates and the comparators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "geom/kont2d.h"
#include "geom/stellist.h"
#include "testkit/level_masks.h"

namespace tarnwick {
namespace {

using testkit::mask_rows;

// The copy lets the results be compared as plain vectors, independent of the list that owns the
// items.
std::vector<seg2> segments(const stellist* l) { return std::vector<seg2>(l->items, l->items + l->count); }

// Direction counts: a segment and its reverse are different hatches. Exact equality is enough
// because the expected coordinates are whole numbers that a double holds exactly.
bool same(const seg2& a, const seg2& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

struct row_case {
    std::string name;
    std::vector<std::int16_t> row;
    // A run goes from a free node (0) over marked nodes (-1) to the next free node, or to the
    // border of the mask. Each free end starts its own direction, so {0, -1, -1, 0} gives 0 to 3
    // and 3 to 0, while a fully marked row has no start and gives nothing.
    std::vector<seg2> runs;   // from stellist_from_mask
    // A step covers only the first cell, from a free node onto its marked neighbour: {0, -1, -1,
    // 0} gives 0 to 1 and 3 to 2. In {0, -1, 5, 0, 5, 0} the 5 prolongs the run but starts none,
    // and it gives no step from node 3.
    std::vector<seg2> steps;  // from stellist_from_mask_b
};

void PrintTo(const row_case& c, std::ostream* os) { *os << c.name; }

class StellistRow : public testing::TestWithParam<row_case> {};

// One row: the columns hold single cells and add nothing.
TEST_P(StellistRow, BothScans) {
    const row_case& c = GetParam();
    const mask_rows m({c.row});
    // The rectangle contains every node of the rows in the table, so the region test drops nothing
    // and the scans are seen alone.
    kont2d_owner region(kont2d_rectangle(pt2{-100, -100}, pt2{100, 100}));
    stellist_owner runs(stellist_from_mask(m.get(), region.get()));
    stellist_owner steps(stellist_from_mask_b(m.get(), region.get()));
    ASSERT_NE(runs, nullptr);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(runs->kind, stellist_kind_runs);
    EXPECT_EQ(steps->kind, stellist_kind_steps);
    const auto check = [](const std::vector<seg2>& got, const std::vector<seg2>& want) {
        // The sizes must agree before the loop indexes both vectors. A fatal failure here leaves
        // only the lambda, so the second scan is still checked.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], want[i])) << i;
    };
    check(segments(runs.get()), c.runs);
    check(segments(steps.get()), c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Geom, StellistRow,
    testing::Values(row_case{"RunBetweenFreeNodes", {0, -1, -1, 0}, {{0, 0, 3, 0}, {3, 0, 0, 0}}, {{0, 0, 1, 0}, {3, 0, 2, 0}}},
                    row_case{"RunFromTheStart", {-1, -1, 0}, {{2, 0, 0, 0}}, {{2, 0, 1, 0}}},
                    row_case{"RunToTheEnd", {0, -1, -1}, {{0, 0, 2, 0}}, {{0, 0, 1, 0}}},
                    row_case{"FullRow", {-1, -1, -1}, {}, {}},
                    row_case{"OtherValuesContinueARun", {0, -1, 5, 0, 5, 0}, {{0, 0, 3, 0}, {3, 0, 0, 0}}, {{0, 0, 1, 0}}},
                    row_case{"TwoRuns", {0, -1, 0, -1, 0}, {{0, 0, 2, 0}, {2, 0, 0, 0}, {2, 0, 4, 0}, {4, 0, 2, 0}},
                             {{0, 0, 1, 0}, {2, 0, 1, 0}, {2, 0, 3, 0}, {4, 0, 3, 0}}}),
    [](const testing::TestParamInfo<row_case>& i) { return i.param.name; });

TEST(Stellist, ColumnsAndTheRegion) {
    // One column of three rows (nodes at y 0, 10, 20), the middle marked.
    const mask_rows column({{0}, {-1}, {0}});
    kont2d_owner all(kont2d_rectangle(pt2{-100, -100}, pt2{100, 100}));
    stellist_owner runs(stellist_from_mask(column.get(), all.get()));
    ASSERT_EQ(runs->count, 2);
    EXPECT_TRUE(same(runs->items[0], seg2{0, 0, 0, 20}));
    // A region holding only the lower node keeps only the direction that starts there.
    kont2d_owner low(kont2d_rectangle(pt2{-1, -1}, pt2{1, 5}));
    stellist_owner kept(stellist_from_mask(column.get(), low.get()));
    ASSERT_EQ(kept->count, 1);
    EXPECT_TRUE(same(kept->items[0], seg2{0, 0, 0, 20}));
    stellist_owner steps(stellist_from_mask_b(column.get(), low.get()));
    ASSERT_EQ(steps->count, 1);
    // The step ends at y = 10, outside the region that stops at y = 5, and is kept all the same:
    // the start node decides.
    EXPECT_TRUE(same(steps->items[0], seg2{0, 0, 0, 10}));
    EXPECT_EQ(stellist_from_mask(nullptr, all.get()), nullptr);
    EXPECT_EQ(stellist_from_mask_b(nullptr, all.get()), nullptr);
}

TEST(Stellist, AppendGrowsByHalf) {
    stellist_owner l(stellist_new(0));
    EXPECT_EQ(l->capacity, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stellist_append(l.get(), seg2{double(i), 0, 0, 0}), 1);
    // The fourth append finds the list full at 3 and adds 3 / 2 = 1; the fifth finds it full at 4
    // and adds 2. Unlike the triangle lists, a successful append returns 1 and not the new count.
    EXPECT_EQ(l->capacity, 4);
    EXPECT_EQ(stellist_append(l.get(), seg2{}), 1);
    EXPECT_EQ(l->capacity, 6);
    EXPECT_EQ(stellist_append(nullptr, seg2{}), -1);
}

TEST(Stellist, ShuffleFirstIsRepeatable) {
    stellist_owner two(stellist_new(3));
    (void)stellist_append(two.get(), seg2{1, 0, 0, 0});
    (void)stellist_append(two.get(), seg2{2, 0, 0, 0});
    two->sort_state = stellist_sorted;
    for (unsigned seed : {0u, 1u, 77u, 123456u}) {
        stellist_shuffle_first(two.get(), seed);
        // With two items the only other candidate for the front is the second, so every seed has
        // to exchange them, and the same call again has to bring the first one back.
        EXPECT_DOUBLE_EQ(two->items[0].x1, 2);
        stellist_shuffle_first(two.get(), seed);
        EXPECT_DOUBLE_EQ(two->items[0].x1, 1);
    }
    // A new front item breaks the sorted order, so the mark set above must not survive the
    // shuffle.
    EXPECT_EQ(two->sort_state, 0);
    // Each call builds a fresh list, so equal results for equal seeds cannot come from state left
    // in an earlier list.
    const auto first_after = [](unsigned seed) {
        stellist_owner l(stellist_new(10));
        for (int i = 0; i < 10; ++i) (void)stellist_append(l.get(), seg2{double(i), 0, 0, 0});
        stellist_shuffle_first(l.get(), seed);
        return l->items[0].x1;
    };
    EXPECT_DOUBLE_EQ(first_after(42), first_after(42));
    // Item 0 was appended with x1 = 0, so any other value shows that a different hatch came to the
    // front.
    EXPECT_NE(first_after(42), 0);
    stellist_owner one(stellist_new(3));
    (void)stellist_append(one.get(), seg2{5, 0, 0, 0});
    stellist_shuffle_first(one.get(), 3);
    EXPECT_DOUBLE_EQ(one->items[0].x1, 5);
}

// Run hatches of a 10 x 20 mask with every inner node marked: horizontal hatches on rows 1..8
// (y 10 .. 80) and vertical ones on columns 1..18, nodes 1 apart in x and 10 in y.
struct predicate_case {
    std::string name;
    seg2 a, h;
    int t;
    // The expected results of the two predicates for the same input. They are kept apart because
    // the tolerances differ: a hatch that starts 0.4 beyond the contour still counts for the run
    // but not for the edge.
    int run, edge;
};

void PrintTo(const predicate_case& c, std::ostream* os) { *os << c.name; }

class StellistPredicate : public testing::TestWithParam<predicate_case> {};

TEST_P(StellistPredicate, Covers) {
    const predicate_case& c = GetParam();
    // On the far side the run predicate goes by the hatch's start: 0.4 away is accepted, 0.6 is
    // not, and a hatch whose end is 0.15 away but whose start is 1.15 away is refused.
    EXPECT_EQ(stellist_covers_run(c.a, c.h, c.t), c.run);
    // The edge predicate accepts either end near the contour, at 0.15 in the table, but refuses a
    // start 0.4 away. A parallel hatch on the tested side passes both predicates at 0.1 and fails
    // both at 0.3.
    EXPECT_EQ(stellist_covers_edge(c.a, c.h, c.t), c.edge);
}

// The contour segment a runs up x = 0; side +1 is its right (x > 0).
INSTANTIATE_TEST_SUITE_P(
    Geom, StellistPredicate,
    testing::Values(predicate_case{"Crossing", {0, 0, 0, 10}, {1, 5, -1, 5}, 1, 1, 1},
                    predicate_case{"CrossingFromTheOtherSide", {0, 0, 0, 10}, {1, 5, -1, 5}, -1, 0, 0},
                    predicate_case{"MovedCopyReaches", {0, 0, 0, 10}, {0.1, 2, 0.1, 8}, 1, 1, 1},
                    predicate_case{"TooFarToMove", {0, 0, 0, 10}, {0.3, 2, 0.3, 8}, 1, 0, 0},
                    predicate_case{"OtherSideNearFoot", {0, 0, 0, 10}, {-0.4, 5, -3, 5}, 1, 1, 0},
                    predicate_case{"OtherSideNearEnd", {0, 0, 0, 10}, {-0.2, 10.2, -3, 12}, 1, 1, 0},
                    predicate_case{"OtherSideFar", {0, 0, 0, 10}, {-0.6, 5, -3, 5}, 1, 0, 0},
                    predicate_case{"EdgeStartNear", {0, 0, 0, 10}, {-0.15, 5, -1.15, 5}, 1, 1, 1},
                    predicate_case{"EdgeEndNear", {0, 0, 0, 10}, {-1.15, 5, -0.15, 5}, 1, 0, 1}),
    [](const testing::TestParamInfo<predicate_case>& i) { return i.param.name; });

TEST(Stellist, Comparators) {
    const seg2 v1{1, 5, 1, 9}, v2{2, 0, 2, 3}, h1{0, 1, 5, 1}, h2{0, 2, 5, 2};
    // Vertical hatches sort before horizontal ones whatever their position. Among vertical ones
    // the lower x leads, even though v1 starts at y = 5 and v2 at y = 0; among horizontal ones the
    // lower y leads.
    EXPECT_LT(stellist_cmp_hatch(&v2, &h1), 0);
    EXPECT_GT(stellist_cmp_hatch(&h1, &v1), 0);
    EXPECT_LT(stellist_cmp_hatch(&v1, &v2), 0);
    EXPECT_LT(stellist_cmp_hatch(&h1, &h2), 0);
    EXPECT_EQ(stellist_cmp_hatch(&h1, &h1), 0);
    // Lower y up, then the taller first, then lower x up, then the wider first.
    const seg2 a{0, 0, 1, 5}, b{0, 0, 1, 3}, c{-1, 0, 1, 3}, d{-1, 0, 2, 3};
    // All four boxes start at y = 0, so each comparison is settled by the next rule in turn:
    // height 5 before 3, then x = -1 before 0, then width 3 before 2.
    EXPECT_LT(stellist_cmp_ybox(&a, &b), 0);
    EXPECT_LT(stellist_cmp_ybox(&c, &b), 0);
    EXPECT_LT(stellist_cmp_ybox(&d, &c), 0);
    EXPECT_GT(stellist_cmp_ybox(&h2, &h1), 0);
    EXPECT_EQ(stellist_cmp_ybox(&a, &a), 0);
}

}  // namespace
}  // namespace tarnwick
