// Level masks from drop-height grids, region labelling from seeds against an independent
// 8-connected labelling, the integer grids' walks and the integer stack.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "cycle/base/alloc_fault.h"

namespace tarnwick {
namespace {

using cells = std::vector<std::vector<int>>;

// Union-find labelling of the cells equal to `value`, 8-connected: the component id of every
// such cell (its smallest flat index), -1 elsewhere.
cells oracle_components(const cells& g, int value) {
    // The column count comes from the first row, so the rows must have equal length. A cell (i, j)
    // has the flat index i * cols + j; with 5 columns, (1, 3) becomes 8.
    const int rows = static_cast<int>(g.size());
    const int cols = rows > 0 ? static_cast<int>(g[0].size()) : 0;
    std::vector<int> parent(static_cast<std::size_t>(rows * cols));
    for (std::size_t k = 0; k < parent.size(); ++k) parent[k] = static_cast<int>(k);
    // Finds the root of a cell's set and shortens the path on the way by pointing visited nodes at
    // their grandparents.
    auto find = [&](int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            if (g[i][j] != value) continue;
            // The nine offsets include the cell itself, which only joins a set to itself. Diagonal
            // offsets make the labelling 8-connected.
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int r = i + di, c = j + dj;
                    if (r < 0 || r >= rows || c < 0 || c >= cols || g[r][c] != value) continue;
                    const int a = find(i * cols + j), b = find(r * cols + c);
                    // The larger root always goes under the smaller one, so a root is the smallest
                    // flat index of its component. With roots 3 and 8, parent[8] becomes 3.
                    parent[std::max(a, b)] = std::min(a, b);
                }
        }
    // The ids are read in a second pass because a root is final only after every union has been
    // made. Cells of another value keep -1, which no flat index can equal.
    cells out(static_cast<std::size_t>(rows), std::vector<int>(static_cast<std::size_t>(cols), -1));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (g[i][j] == value) out[i][j] = find(i * cols + j);
    return out;
}

// Builds an integer grid from nested vectors. The caller owns the returned pointer and the tests
// hand it straight to an intgrid_owner. The width is taken from the first row, so no later row may
// be longer.
intgrid* grid_of(const cells& g) {
    intgrid* out = intgrid_new(static_cast<std::int32_t>(g.size()),
                               static_cast<std::int32_t>(g.empty() ? 0 : g[0].size()));
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g[i].size(); ++j) out->cells[i][j] = g[i][j];
    return out;
}

// Copies the grid out row by row, so that a whole grid can be compared in one expectation and a
// snapshot is unaffected by later changes to the grid.
cells cells_of(const intgrid* g) {
    cells out(static_cast<std::size_t>(g->rows));
    for (int i = 0; i < g->rows; ++i) out[i].assign(g->cells[i], g->cells[i] + g->columns);
    return out;
}

cells cells_of(const levelmask* m) {
    cells out(static_cast<std::size_t>(m->rows));
    for (int i = 0; i < m->rows; ++i) out[i].assign(m->cells[i], m->cells[i] + m->columns);
    return out;
}

// A DropNet of unit spacing whose heights are the given values; NaN means no height.
dropnet_owner net_of(const std::vector<std::vector<double>>& h) {
    // Needs at least one row, since the width is read from h[0]. With origin 0 and unit spacing a
    // cell's x equals its column and its y equals its row.
    dropnet_owner net{dropnet_new(0.0, 0.0, static_cast<std::int32_t>(h.size()),
                                  static_cast<std::int32_t>(h[0].size()), 1.0, 1.0)};
    for (std::size_t i = 0; i < h.size(); ++i)
        for (std::size_t j = 0; j < h[i].size(); ++j) {
            // The state tells a missing height from a real one. The stored height of 0.0 lies
            // below the level of 2 used in these tests, so code that ignored the state would count
            // the cell as free.
            net->state[i][j] = std::isnan(h[i][j]) ? 0 : 1;
            net->height[i][j] = std::isnan(h[i][j]) ? 0.0 : h[i][j];
        }
    return net;
}

// Stands for "no height" in the tables below. NaN compares unequal even to itself, so it has to be
// detected with std::isnan.
constexpr double nh = std::numeric_limits<double>::quiet_NaN();

TEST(LevelMask, NewClearAndFree) {
    dropnet_owner net{dropnet_new(3.0, 4.0, 2, 3, 1.0, 1.0)};
    // The origin is taken from the net, but the spacing comes from the arguments: the net has
    // spacing 1 and the mask must report 0.5.
    levelmask_owner m{levelmask_new(net.get(), 2, 3, 0.5, 0.25)};
    ASSERT_TRUE(m);
    EXPECT_EQ(m->x0, 3.0);
    EXPECT_EQ(m->y0, 4.0);
    EXPECT_EQ(m->row_spacing, 0.5);
    // A new mask starts with each cell blocked (-1) and a count of 0. Clearing turns them all free
    // (0), so the count becomes 2 * 3 = 6.
    EXPECT_EQ(cells_of(m.get()), (cells{{-1, -1, -1}, {-1, -1, -1}}));
    EXPECT_EQ(m->count, 0);
    EXPECT_EQ(levelmask_clear(m.get()), 1);
    EXPECT_EQ(cells_of(m.get()), (cells{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(m->count, 6);
    EXPECT_EQ(levelmask_clear(nullptr), 1);
    EXPECT_EQ(levelmask_free(nullptr), 1);
    // Fails the first, second, third and fourth allocation in turn. Each time the constructor must
    // return null instead of a partly built mask.
    for (int k = 1; k <= 4; ++k) {
        alloc_fault_arm(k);
        levelmask* f = levelmask_new(net.get(), 2, 3, 1, 1);
        // Disarmed before the expectation, so that an allocation made by the test framework cannot
        // be the one that fails.
        alloc_fault_arm(0);
        EXPECT_EQ(f, nullptr) << "allocation " << k;
        (void)levelmask_free(f);
    }
}

TEST(LevelMask, FromGridWithoutSeeds) {
    // The values probe the tolerance at level 2: 0.5e-5 above it still counts as free, 2e-5 above
    // it is blocked. Cells are marked 0 for free, -1 for blocked and -2 for no height.
    auto net = net_of({{1.0, 2.0, nh}, {5.0, 2.0 + 0.5e-5, 2.0 + 2e-5}});
    levelmask_owner m{levelmask_new(net.get(), 2, 3, 1, 1)};
    m->count = 99;  // reset by the cut
    EXPECT_EQ(levelmask_from_dropnet(net.get(), nullptr, 2.0, m.get()), 0);
    EXPECT_EQ(cells_of(m.get()), (cells{{0, 0, -2}, {-1, 0, -1}}));
    EXPECT_EQ(m->count, 3);
    // Every height lies above 0.5, so no cell is free. The result is then -1 and the count left by
    // the previous cut must drop to 0.
    EXPECT_EQ(levelmask_from_dropnet(net.get(), nullptr, 0.5, m.get()), -1);
    EXPECT_EQ(m->count, 0);
}

// One row of the seeded test. In the expected cells 0 is a free cell reached from a seed, -1 is a
// blocked or unreached cell and -2 has no height. The count is the number of zeros, and the result
// is -1 when there are none.
struct seed_case {
    const char* name;
    std::vector<std::pair<int, int>> seeds;  // (row, column)
    cells expected;
    int result;
    int count;
};

// Heights: 1 free at level 2, 9 blocked, NaN no height. Three free regions: the left column
// block, the right block touching the middle one only at a corner, and the lone cell (3, 0).
const std::vector<std::vector<double>> seeded_heights = {
    {1, 1, 9, 9, 1},
    {1, 1, 9, 1, 9},
    {9, 9, 1, 9, nh},
    {1, 9, 9, 9, 9},
};

class LevelMaskSeeds : public ::testing::TestWithParam<seed_case> {};

TEST_P(LevelMaskSeeds, LabelsOnlyTheSeededRegions) {
    const seed_case& c = GetParam();
    // With corner links the free cells split in two: (3, 0) alone, and seven cells joined through
    // (1, 1), (2, 2), (1, 3) and (0, 4). That is why a seed at (0, 0) gives a count of 7.
    auto net = net_of(seeded_heights);
    seedlist_owner seeds{seedlist_new(0)};
    ASSERT_TRUE(seeds);
    // A requested capacity of 0 is raised to 3, so the case with four seeds has to grow the list.
    EXPECT_EQ(seeds->capacity, 3);
    // Adding succeeds even for a seed on a blocked cell or one without height. Such a seed simply
    // labels nothing later.
    for (const auto& [r, k] : c.seeds) ASSERT_EQ(seedlist_add(seeds.get(), net.get(), r, k, 2.0), 0);
    levelmask_owner m{levelmask_new(net.get(), 4, 5, 1, 1)};
    // Unlike the bare labelling step, which leaves seed numbers in the cells, the full cut reports
    // all reached cells as 0 whichever seed reached them.
    EXPECT_EQ(levelmask_from_dropnet(net.get(), seeds.get(), 2.0, m.get()), c.result);
    EXPECT_EQ(cells_of(m.get()), c.expected);
    EXPECT_EQ(m->count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelMaskSeeds,
    ::testing::Values(
        // (1, 1) and (0, 4) both lie in the region that runs along the corner-touching diagonal.
        seed_case{"one seed in the diagonal region",
                  {{0, 0}},
                  {{0, 0, -1, -1, 0}, {0, 0, -1, 0, -1}, {-1, -1, 0, -1, -2}, {-1, -1, -1, -1, -1}},
                  0,
                  7},
        seed_case{"seed on the lone cell",
                  {{3, 0}},
                  {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -2}, {0, -1, -1, -1, -1}},
                  0,
                  1},
        seed_case{"seed on a blocked cell labels nothing",
                  {{0, 2}},
                  {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -2}, {-1, -1, -1, -1, -1}},
                  -1,
                  0},
        seed_case{"seed without height labels nothing",
                  {{2, 4}},
                  {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -2}, {-1, -1, -1, -1, -1}},
                  -1,
                  0},
        seed_case{"four seeds, two in one region, the list grows",
                  {{0, 2}, {1, 3}, {0, 0}, {3, 0}},
                  {{0, 0, -1, -1, 0}, {0, 0, -1, 0, -1}, {-1, -1, 0, -1, -2}, {0, -1, -1, -1, -1}},
                  0,
                  8}),
    [](const ::testing::TestParamInfo<seed_case>& param_info) {
        // GoogleTest does not accept spaces or commas in parameter names, so only letters and
        // digits are kept. The case names must stay distinct after this. The cast is needed
        // because std::isalnum is undefined for negative char values.
        std::string n;
        for (const char* p = param_info.param.name; *p != 0; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
        return n;
    });

TEST(LevelMask, SecondSeedInARegionKeepsTheFirstLabel) {
    auto net = net_of(seeded_heights);
    seedlist_owner seeds{seedlist_new(4)};
    ASSERT_EQ(seedlist_add(seeds.get(), net.get(), 3, 0, 2.0), 0);
    ASSERT_EQ(seedlist_add(seeds.get(), net.get(), 0, 4, 2.0), 0);
    ASSERT_EQ(seedlist_add(seeds.get(), net.get(), 0, 0, 2.0), 0);
    // The seed was given as row 0, column 4, and is stored as x = 4, y = 0: the column becomes x
    // and the row becomes y.
    EXPECT_EQ(seeds->seeds[1].x, 4.0);
    EXPECT_EQ(seeds->seeds[1].y, 0.0);
    EXPECT_EQ(seeds->seeds[1].flag, 1);
    levelmask_owner m{levelmask_new(net.get(), 4, 5, 1, 1)};
    // Marking must come first, because it writes the zeros that the labelling then replaces with
    // seed numbers, counted from 1.
    ASSERT_EQ(dropnet_mark_level(net.get(), 2.0, m.get()), 0);
    ASSERT_EQ(levelmask_label_regions(seeds.get(), m.get()), 0);
    // Seed 3 at (0, 0) lies in the region that seed 2 has already filled from (0, 4), so the
    // number 3 appears nowhere.
    EXPECT_EQ(cells_of(m.get()),
              (cells{{2, 2, -1, -1, 2}, {2, 2, -1, 2, -1}, {-1, -1, 2, -1, -2}, {1, -1, -1, -1, -1}}));
}

TEST(LevelMask, LabellingMatchesAnIndependentLabelling) {
    // A fixed generator seed makes a failing round repeatable.
    std::mt19937 g(33);
    for (int round = 0; round < 40; ++round) {
        const int rows = 3 + static_cast<int>(g() % 12u), cols = 3 + static_cast<int>(g() % 12u);
        std::vector<std::vector<double>> h(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(cols)));
        cells free(static_cast<std::size_t>(rows), std::vector<int>(static_cast<std::size_t>(cols)));
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                // Of ten equally likely values, 0 to 4 give a free cell, 5 to 8 a blocked one and
                // 9 a cell without height.
                const auto v = static_cast<unsigned>(g() % 10u);
                h[i][j] = v < 5 ? 1.0 : (v < 9 ? 9.0 : nh);
                free[i][j] = v < 5 ? 1 : 0;
            }
        auto net = net_of(h);
        // Room for three seeds but four are added, so each round also exercises the growth of the
        // list.
        seedlist_owner seeds{seedlist_new(3)};
        std::vector<std::pair<int, int>> at;
        for (int k = 0; k < 4; ++k) {
            // Seeds may repeat or fall on cells that are not free. The latter have component -1 in
            // the oracle, so they match no free cell but still use up a number.
            at.emplace_back(static_cast<int>(g() % rows), static_cast<int>(g() % cols));
            ASSERT_EQ(seedlist_add(seeds.get(), net.get(), at.back().first, at.back().second, 2.0), 0);
        }
        levelmask_owner m{levelmask_new(net.get(), rows, cols, 1, 1)};
        ASSERT_EQ(dropnet_mark_level(net.get(), 2.0, m.get()), 0);
        ASSERT_EQ(levelmask_label_regions(seeds.get(), m.get()), 0);
        const cells comp = oracle_components(free, 1);
        // Each seeded component carries the number of its first seed; others stay 0.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                int want = free[i][j] == 1 ? 0 : (std::isnan(h[i][j]) ? -2 : -1);
                if (free[i][j] == 1)
                    for (std::size_t k = 0; k < at.size(); ++k)
                        if (comp[at[k].first][at[k].second] == comp[i][j]) {
                            // The loop runs in seed order and stops at the first match, which
                            // encodes the rule that the earliest seed in a region wins.
                            want = static_cast<int>(k) + 1;
                            break;
                        }
                ASSERT_EQ(m->cells[i][j], want) << "round " << round << " cell " << i << "," << j;
            }
    }
}

TEST(LevelMask, FloatGridTwin) {
    // The state of the middle cell is never set, and the -2 expected for it shows that a new grid
    // starts without heights.
    fdropnet_owner f{fdropnet_new(0, 0, 1, 3, 1, 1)};
    f->height[0][0] = 1.0f;
    f->height[0][2] = 1.0f;
    f->state[0][0] = f->state[0][2] = 1;
    // A mask can be created without a net, since the cut needs only matching dimensions here.
    levelmask_owner m{levelmask_new(nullptr, 1, 3, 1, 1)};
    EXPECT_EQ(levelmask_from_fdropnet(f.get(), nullptr, 1.0, m.get()), 0);
    EXPECT_EQ(cells_of(m.get()), (cells{{0, -2, 0}}));
    EXPECT_EQ(m->count, 2);
}

TEST(IntGrid, FloodFillMatchesTheOracleAndPushOrderIsHarmless) {
    std::mt19937 g(7);
    for (int round = 0; round < 30; ++round) {
        // Sizes run from 1 to 20, so single rows, single columns and single cells can occur, where
        // most neighbours lie outside the grid.
        const int rows = 1 + static_cast<int>(g() % 20), cols = 1 + static_cast<int>(g() % 20);
        cells c(static_cast<std::size_t>(rows), std::vector<int>(static_cast<std::size_t>(cols)));
        // About a third of the cells become walls of value 5. The fill label 4 differs from both
        // values, so every changed cell shows.
        for (auto& r : c)
            for (int& v : r) v = g() % 3 == 0 ? 5 : 0;
        const int sr = static_cast<int>(g() % rows), sc = static_cast<int>(g() % cols);
        intgrid_owner grid{grid_of(c)};
        ASSERT_EQ(intgrid_flood_fill(grid.get(), sr, sc, 4), 1);
        const cells comp = oracle_components(c, 0);
        cells want = c;
        // A start on a wall must change nothing. Without this guard the walls, which all have
        // component -1, would compare equal and be expected as 4.
        if (c[sr][sc] == 0)
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j)
                    if (comp[i][j] == comp[sr][sc]) want[i][j] = 4;
        ASSERT_EQ(cells_of(grid.get()), want) << "round " << round;
    }
}

TEST(IntGrid, LargeRegionGrowsTheStack) {
    // All 90000 cells are 0 and form one region, so the fill must reach every corner from the
    // centre while its work stack grows.
    intgrid_owner grid{intgrid_new(300, 300)};
    ASSERT_EQ(intgrid_flood_fill(grid.get(), 150, 150, 3), 1);
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j) ASSERT_EQ(grid->cells[i][j], 3);
    // A failing growth of the work stack gives -1.
    intgrid_owner other{intgrid_new(30, 30)};
    alloc_fault_arm(3);  // stack record, its items, then the first growth
    EXPECT_EQ(intgrid_flood_fill(other.get(), 0, 0, 3), -1);
    alloc_fault_arm(0);
}

TEST(IntGrid, WalkEdgeCases) {
    const cells start{{0, 2, 2, 0}, {0, 0, 2, 0}, {2, 0, 0, 2}};
    intgrid_owner grid{grid_of(start)};
    // from is the value the walk replaces and to is the value it writes.
    struct walk_case {
        const char* name;
        int row, column, from, to;
        cells expected;
    };
    // Replace: from == to and a start cell holding another value do nothing.
    const walk_case cases[] = {
        {"from equals to", 0, 1, 2, 2, start},
        {"start holds another value", 0, 0, 2, 7, start},
        {"start outside", -1, 0, 0, 7, start},
        {"the 2-region, corner links included", 0, 1, 2, 7, {{0, 7, 7, 0}, {0, 0, 7, 0}, {2, 0, 0, 7}}},
    };
    for (const walk_case& c : cases) {
        // Each case gets a fresh grid, so a replacement in one cannot affect the next. Calls that
        // do nothing still return 1.
        intgrid_owner g{grid_of(start)};
        EXPECT_EQ(intgrid_flood_replace(g.get(), c.row, c.column, c.from, c.to), 1) << c.name;
        EXPECT_EQ(cells_of(g.get()), c.expected) << c.name;
    }
    EXPECT_EQ(intgrid_flood_fill(grid.get(), 0, 1, 5), 1);  // start cell not 0
    EXPECT_EQ(cells_of(grid.get()), start);
    EXPECT_EQ(intgrid_flood_fill(grid.get(), 0, 0, 0), 1);  // label 0 does nothing
    EXPECT_EQ(cells_of(grid.get()), start);
}

TEST(IntGrid, CopyRegionFindDilateNeighbour) {
    const cells start{{0, 3, 0, 0}, {0, 0, 3, 0}, {3, 0, 0, 1}};
    intgrid_owner grid{grid_of(start)};
    intgrid_owner target{intgrid_new(3, 4)};
    // The region of the start cell (0, 1) is copied with its own value 3 into the target. The 3 at
    // (2, 0) touches no cell of that region and is left out.
    EXPECT_EQ(intgrid_copy_region(grid.get(), 0, 1, target.get()), 1);
    EXPECT_EQ(cells_of(grid.get()), start);
    EXPECT_EQ(cells_of(target.get()), (cells{{0, 3, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}}));

    struct find_case {
        int row, column, found, row_out, column_out;
    };
    // A set start cell is returned itself. An unset start, or one outside the grid, yields (0, 1),
    // the first set cell in row order.
    const find_case finds[] = {{1, 2, 1, 1, 2}, {1, 1, 1, 0, 1}, {-1, 7, 1, 0, 1}, {5, 5, 1, 0, 1}};
    for (const find_case& f : finds) {
        // No cell has the index -9, so outputs that were never written would fail the checks.
        std::int32_t r = -9, k = -9;
        EXPECT_EQ(intgrid_find_set_cell(grid.get(), f.row, f.column, &r, &k), f.found);
        EXPECT_EQ(r, f.row_out);
        EXPECT_EQ(k, f.column_out);
    }
    intgrid_owner empty{intgrid_new(2, 2)};
    std::int32_t r = -9, k = -9;
    EXPECT_EQ(intgrid_find_set_cell(empty.get(), 0, 0, &r, &k), 0);

    // The value sought is the middle argument, between row and column: this looks for a 1 around
    // cell (1, 2).
    EXPECT_EQ(intgrid_has_neighbour(grid.get(), 1, 1, 2), 1);  // (2, 3) is diagonal to (1, 2)
    EXPECT_EQ(intgrid_has_neighbour(grid.get(), 2, 1, 3), 0);  // the cell itself is excluded
    // Looks for a 3 around the corner cell (0, 0) and finds it at (0, 1); neighbours outside the
    // grid must be skipped.
    EXPECT_EQ(intgrid_has_neighbour(grid.get(), 0, 3, 0), 1);

    // Only cells equal to 1 spread, and by one ring per call: the 1 at (2, 2) fills rows 1 to 3
    // and columns 1 to 3. The 2 neither spreads nor changes.
    intgrid_owner d{grid_of({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 2}})};
    intgrid_dilate(d.get());
    EXPECT_EQ(cells_of(d.get()), (cells{{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 2}}));
    // Without any 1 in the grid the dilation leaves it as it was.
    intgrid_owner none{grid_of({{0, 2}, {3, 0}})};
    intgrid_dilate(none.get());
    EXPECT_EQ(cells_of(none.get()), (cells{{0, 2}, {3, 0}}));
}

TEST(IntStack, PushPopAndGrowth) {
    intstack_owner s{intstack_new(0)};
    ASSERT_TRUE(s);
    // A requested capacity of 0 is raised to 2, so that growth by half always gains at least one
    // slot.
    EXPECT_EQ(s->capacity, 2);
    for (int v = 0; v < 5; ++v) EXPECT_EQ(intstack_push(s.get(), v * 10), 1);
    EXPECT_EQ(s->capacity, 6);  // 2 -> 3 -> 4 -> 6
    std::int32_t v = -1;
    // Values come back in reverse order, which also shows that the three growths kept the earlier
    // items.
    for (int k = 4; k >= 0; --k) {
        EXPECT_EQ(intstack_pop(s.get(), &v), 1);
        EXPECT_EQ(v, k * 10);
    }
    EXPECT_EQ(intstack_pop(s.get(), &v), 0);
    EXPECT_EQ(intstack_pop(nullptr, &v), 0);
    EXPECT_EQ(intstack_push(nullptr, 1), 0);
    intstack_owner big{intstack_new(50)};
    for (int k = 0; k < 50; ++k) ASSERT_EQ(intstack_push(big.get(), k), 1);
    // Fifty pushes fit exactly; only the next one grows the stack, by half, from 50 to 75.
    EXPECT_EQ(intstack_push(big.get(), 50), 1);
    EXPECT_EQ(big->capacity, 75);
}

}  // namespace
}  // namespace tarnwick
