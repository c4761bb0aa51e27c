// Label grid: creation limits and clamping, marking and neighbour lists with overflow blocks,
// grouping through a chain of neighbours, one-to-one matching between levels, and failures of
// allocation leaving nothing behind.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "zlevel/rough/label_grid.h"

namespace tarnwick {
namespace {

// A cell value of 0 stands for unmarked and is left out, so an empty set means a blank grid.
std::set<int> labels_in(const label_grid* g) {
    std::set<int> s;
    for (int r = 0; r < g->rows; ++r)
        for (int c = 0; c < g->columns; ++c)
            if (g->cells[r][c] != 0) s.insert(g->cells[r][c]);
    return s;
}

int marked_cells(const label_grid* g, int label) {
    int n = 0;
    for (int r = 0; r < g->rows; ++r)
        for (int c = 0; c < g->columns; ++c) n += g->cells[r][c] == label ? 1 : 0;
    return n;
}

// rows and columns count only when made is true; the test skips them for refused grids.
struct create_case {
    const char* name;
    double x0, x1, y0, y1, cell;
    bool made;
    int rows, columns;
};

TEST(LabelGrid, CreateSizesAndRefusals) {
    const create_case cases[] = {
        {"cell zero", 0, 10, 0, 10, 0.0, false, 0, 0},
        {"cell 1e-6", 0, 10, 0, 10, 1e-6, false, 0, 0},
        {"negative cell below limit", 0, 10, 0, 10, -1e-6, false, 0, 0},
        {"plain", 0, 10, 0, 5, 1.0, true, 6, 11},
        {"fraction truncated", 0, 2.5, 0, 0.9, 1.0, true, 1, 3},
        {"max below min x", 10, 0, 0, 3, 1.0, true, 4, 1},
        {"max below min y", 0, 3, 5, 1, 1.0, true, 1, 4},
    };
    for (const auto& c : cases) {
        label_grid_owner g{label_grid_create(c.x0, c.x1, c.y0, c.y1, c.cell, 4)};
        EXPECT_EQ(g != nullptr, c.made) << c.name;
        if (!g) continue;
        // Each count is the extent divided by the cell size, truncated, plus one: 10 / 1 gives 11
        // columns and 2.5 / 1 gives 3. A maximum below the minimum still leaves one row or column.
        EXPECT_EQ(g->rows, c.rows) << c.name;
        EXPECT_EQ(g->columns, c.columns) << c.name;
        // Labels start at 1, so four labels need five slots with slot 0 included. The block array
        // starts at twice the label count.
        EXPECT_EQ(g->label_slots, 5) << c.name;
        EXPECT_EQ(g->block_capacity, 8) << c.name;
        EXPECT_EQ(g->blocks_used, 0) << c.name;
        EXPECT_EQ(g->group_count, 0) << c.name;
        EXPECT_TRUE(labels_in(g.get()).empty()) << c.name;
    }
}

TEST(LabelGrid, CellRangeReachesOneBeyondAndClamps) {
    label_grid_owner g{label_grid_create(0, 9.5, 0, 9.5, 1.0, 2)};  // 10 x 10
    ASSERT_TRUE(g);
    struct rc {
        const char* name;
        double x, y, r;
        // The upper index goes one cell past the square: 3.5 with half width 0.2 ends at 3.7 in
        // column 3, so the range is 3 to 4. Clamping comes after that, which is why a square far
        // to the left collapses to column 0.
        int c0, c1, r0, r1;
    } cases[] = {
        {"inside", 3.5, 4.5, 0.2, 3, 4, 4, 5},
        {"left of grid clamps to column 0", -20.0, 4.5, 0.2, 0, 0, 4, 5},
        {"above grid clamps to last row", 4.5, 50.0, 0.2, 4, 5, 9, 9},
        {"larger than the grid", 5.0, 5.0, 100.0, 0, 9, 0, 9},
    };
    for (const auto& c : cases) {
        // The preset -9 can be no cell index, so a result that was not written would show up.
        int c0 = -9, c1 = -9, r0 = -9, r1 = -9;
        ASSERT_EQ(label_grid_cell_range(g.get(), c.x, c.y, c.r, &c0, &c1, &r0, &r1), 1) << c.name;
        EXPECT_EQ(c0, c.c0) << c.name;
        EXPECT_EQ(c1, c.c1) << c.name;
        EXPECT_EQ(r0, c.r0) << c.name;
        EXPECT_EQ(r1, c.r1) << c.name;
    }
    // a negative half width can turn the range over
    int c0, c1, r0, r1;
    // With -3 the lower end becomes 5 + 3 = 8 and the upper end 5 - 3 + 1 = 3, so the range is
    // turned over. Marking such a square is no error: it returns 1 and changes nothing.
    EXPECT_EQ(label_grid_cell_range(g.get(), 5.0, 5.0, -3.0, &c0, &c1, &r0, &r1), -1);
    EXPECT_EQ(label_grid_mark(g.get(), 5.0, 5.0, -3.0, 1), 1);
    EXPECT_TRUE(labels_in(g.get()).empty());
    // a square larger than the grid marks all of it
    ASSERT_EQ(label_grid_mark(g.get(), 5.0, 5.0, 100.0, 1), 1);
    EXPECT_EQ(marked_cells(g.get(), 1), 100);
}

TEST(LabelGrid, MarkingRecordsEachPairOnceBothWays) {
    label_grid_owner g{label_grid_create(0, 9, 0, 9, 1.0, 3)};
    ASSERT_TRUE(g);
    ASSERT_EQ(label_grid_mark(g.get(), 2.5, 2.5, 0.1, 1), 1);
    const int first = marked_cells(g.get(), 1);
    // A label meeting its own cells must not become its own neighbour.
    ASSERT_EQ(label_grid_mark(g.get(), 2.5, 2.5, 0.1, 1), 1);  // same label again
    EXPECT_EQ(marked_cells(g.get(), 1), first);
    EXPECT_EQ(g->labels[1].neighbour_count, 0);
    // Marking three times checks that a pair already recorded is not entered again, on either
    // side.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(label_grid_mark(g.get(), 2.5, 2.5, 0.1, 2), 1);
    EXPECT_EQ(marked_cells(g.get(), 1), first);  // the older label keeps its cells
    EXPECT_EQ(g->labels[1].neighbour_count, 1);
    EXPECT_EQ(g->labels[2].neighbour_count, 1);
    EXPECT_EQ(label_grid_has_neighbour(g.get(), 1, 2), 1);
    EXPECT_EQ(label_grid_has_neighbour(g.get(), 2, 1), 1);
    EXPECT_EQ(label_grid_has_neighbour(g.get(), 1, 3), 0);
}

TEST(LabelGrid, OverflowNeighboursAreAllFoundAndTheBlockArrayGrows) {
    // 30 labels all touching label 1: 29 neighbours, 5 inline and 24 in 5 overflow blocks;
    // labels 2..30 each need none, so label 1 alone uses blocks 1..5 of the initial 60
    constexpr int n = 30;
    label_grid_owner g{label_grid_create(0, 1, 0, 1, 1.0, n)};
    ASSERT_TRUE(g);
    // Each square covers all four cells of this 2 x 2 grid. Label 1 takes them first, so every
    // later label meets label 1 alone.
    for (int l = 1; l <= n; ++l) ASSERT_EQ(label_grid_mark(g.get(), 0.5, 0.5, 0.1, l), 1) << l;
    EXPECT_EQ(g->labels[1].neighbour_count, n - 1);
    for (int l = 2; l <= n; ++l) {
        EXPECT_EQ(label_grid_has_neighbour(g.get(), 1, l), 1) << l;
        EXPECT_EQ(label_grid_has_neighbour(g.get(), l, 1), 1) << l;
    }
    // The extra 1 is block 0, which is counted as used but holds no neighbours.
    EXPECT_EQ(g->blocks_used, 1 + 5);

    // a grid of two labels has 4 blocks; 26 neighbours of one label need 5, so it must grow
    label_grid_owner h{label_grid_create(0, 1, 0, 1, 1.0, 2)};
    ASSERT_TRUE(h);
    for (int other = 100; other < 126; ++other)
        ASSERT_EQ(label_grid_add_neighbour(h.get(), 1, other), 1) << other;
    EXPECT_GT(h->block_capacity, 4);
    for (int other = 100; other < 126; ++other)
        EXPECT_EQ(label_grid_has_neighbour(h.get(), 1, other), 1) << other;
    EXPECT_EQ(label_grid_has_neighbour(h.get(), 1, 126), 0);

    // the growth failing reports -1 and keeps what was recorded
    label_grid_owner f{label_grid_create(0, 1, 0, 1, 1.0, 1)};  // 2 blocks: 1 usable
    ASSERT_TRUE(f);
    // Ten neighbours fill the five inline places and the one usable block exactly, so the eleventh
    // has to enlarge the array.
    for (int other = 10; other < 20; ++other) ASSERT_EQ(label_grid_add_neighbour(f.get(), 1, other), 1);
    // Arming with 1 makes the next allocation fail, and 0 switches the fault off again.
    alloc_fault_arm(1);
    EXPECT_EQ(label_grid_add_neighbour(f.get(), 1, 20), -1);
    alloc_fault_arm(0);
    EXPECT_EQ(f->labels[1].neighbour_count, 10);
    // The same call succeeds once memory is available, so the failed attempt left the list in a
    // usable state.
    EXPECT_EQ(label_grid_add_neighbour(f.get(), 1, 20), 1);
    EXPECT_EQ(label_grid_has_neighbour(f.get(), 1, 20), 1);
}

TEST(LabelGrid, ChainedLabelsShareAGroupAndEarlierGroupsStay) {
    // labels 1 and 3 touch only through 2; label 4 stands apart
    label_grid_owner g{label_grid_create(0, 19, 0, 4, 1.0, 4)};
    ASSERT_TRUE(g);
    ASSERT_EQ(label_grid_mark(g.get(), 2.5, 2.5, 0.4, 1), 1);
    ASSERT_EQ(label_grid_mark(g.get(), 4.5, 2.5, 0.4, 3), 1);
    // Label 2 comes last on purpose. Its columns 3 and 4 already belong to labels 1 and 3, so it
    // gets no cell of its own but becomes a neighbour of both.
    ASSERT_EQ(label_grid_mark(g.get(), 3.5, 2.5, 0.4, 2), 1);
    ASSERT_EQ(label_grid_mark(g.get(), 15.5, 2.5, 0.4, 4), 1);
    EXPECT_EQ(label_grid_has_neighbour(g.get(), 1, 3), 0);
    // The call names only labels 1 and 2; label 3 joins through the neighbour list of label 2.
    // Label 4 keeps group 0, which means not grouped yet.
    label_grid_group(g.get(), 1, 2);
    EXPECT_EQ(g->group_count, 1);
    EXPECT_EQ(g->labels[1].group, 1);
    EXPECT_EQ(g->labels[2].group, 1);
    EXPECT_EQ(g->labels[3].group, 1);
    EXPECT_EQ(g->labels[4].group, 0);
    // Labels that already have a group keep it, so only label 4 gets a new number, the next after
    // the current count.
    label_grid_group(g.get(), 1, 4);
    EXPECT_EQ(g->group_count, 2);
    EXPECT_EQ(g->labels[1].group, 1);
    EXPECT_EQ(g->labels[4].group, 2);
    label_grid_apply_groups(g.get());
    // The cells now hold group numbers in place of labels: those of label 3 became 1 and those of
    // label 4 became 2.
    EXPECT_EQ(labels_in(g.get()), (std::set<int>{1, 2}));

    // clearing keeps the groups and the count, drops cells and neighbours
    label_grid_clear(g.get());
    EXPECT_TRUE(labels_in(g.get()).empty());
    EXPECT_EQ(g->group_count, 2);
    EXPECT_EQ(g->labels[1].group, 1);
    EXPECT_EQ(g->labels[1].neighbour_count, 0);
    EXPECT_EQ(g->blocks_used, 0);
}

// A one-row grid of 20 columns whose cells hold group numbers over the given column spans;
// label s carries group s.
label_grid_owner level_grid(const std::vector<std::pair<int, std::pair<int, int>>>& spans,
                            int slots, int group_count) {
    // The create call adds slot 0 itself, so slots - 1 labels give exactly the wanted number of
    // slots. Equal y limits give a single row.
    label_grid_owner g{label_grid_create(0, 19, 0, 0, 1.0, slots - 1)};
    for (const auto& [grp, cols] : spans)
        for (int c = cols.first; c <= cols.second; ++c) g->cells[0][c] = grp;
    // Giving each label its own number as group makes any renumbering by the match visible in the
    // label records.
    for (int s = 1; s < slots; ++s) g->labels[s].group = s;
    g->group_count = group_count;
    return g;
}

TEST(LabelGrid, MatchTakesTheOldNumberOnlyOneToOne) {
    // A number is taken over only if the overlap is unique on both sides. In the first case
    // current group 5 on columns 2..6 meets previous group 2 on columns 2..4 and nothing else, so
    // label 5 changes to 2. In the second case group 6 on the same columns meets group 1 at 2..3
    // and group 2 at 5..6, so it keeps its number.
    struct mc {
        const char* name;
        std::vector<std::pair<int, std::pair<int, int>>> prev, cur;
        std::vector<int> expected_label_groups;  // groups of labels 1..7 after matching
    } cases[] = {
        {"one to one takes the old number", {{2, {0, 4}}}, {{5, {2, 6}}}, {1, 2, 3, 4, 2, 6, 7}},
        {"current overlaps two previous keeps fresh",
         {{1, {0, 3}}, {2, {5, 8}}},
         {{6, {2, 6}}},
         {1, 2, 3, 4, 5, 6, 7}},
        {"previous overlapped by two current keep fresh",
         {{1, {0, 9}}},
         {{5, {0, 3}}, {6, {6, 9}}},
         {1, 2, 3, 4, 5, 6, 7}},
        {"two separate regions both matched",
         {{1, {0, 3}}, {2, {10, 14}}},
         {{6, {1, 2}}, {7, {12, 13}}},
         {1, 2, 3, 4, 5, 1, 2}},
        {"no overlap keeps fresh", {{1, {0, 3}}}, {{5, {10, 12}}}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        auto prev = level_grid(c.prev, 8, 4);
        auto cur = level_grid(c.cur, 8, 7);
        ASSERT_TRUE(prev && cur) << c.name;
        // The match rewrites the cells in place, so the old values must be copied beforehand.
        std::vector<int> before_cells(cur->cells[0], cur->cells[0] + cur->columns);
        ASSERT_EQ(label_grid_match(cur.get(), prev.get()), 1) << c.name;
        for (int l = 1; l <= 7; ++l)
            EXPECT_EQ(cur->labels[l].group, c.expected_label_groups[l - 1]) << c.name << " " << l;
        for (int col = 0; col < cur->columns; ++col) {
            const int was = before_cells[col];
            // Label s starts with group s, so the expected label groups also serve as a table for
            // the cells: an old 5 looks up entry 4, which is 2 in the first case. Blank cells must
            // stay blank.
            const int want = was == 0 ? 0 : c.expected_label_groups[was - 1];
            EXPECT_EQ(cur->cells[0][col], want) << c.name << " column " << col;
        }
    }
}

TEST(LabelGrid, CloneCarriesCellsOnlyAndCopiesBack) {
    label_grid_owner g{label_grid_create(0, 4, 0, 4, 1.0, 3)};
    ASSERT_TRUE(g);
    ASSERT_EQ(label_grid_mark(g.get(), 1.5, 1.5, 0.2, 2), 1);
    // The count is set to a value other than 0 so that the clone's 0 proves it was not copied.
    g->group_count = 9;
    label_grid_owner c{label_grid_clone(g.get())};
    ASSERT_TRUE(c);
    EXPECT_EQ(c->labels, nullptr);
    EXPECT_EQ(c->blocks, nullptr);
    EXPECT_EQ(c->group_count, 0);
    EXPECT_EQ(c->label_slots, g->label_slots);
    EXPECT_EQ(marked_cells(c.get(), 2), marked_cells(g.get(), 2));
    EXPECT_EQ(label_grid_cells_overlap(c.get(), g.get()), 1);
    // Clearing the clone must leave g as it was; copying the cells back from g below depends on
    // that.
    label_grid_clear(c.get());  // a clone has no label records to touch
    EXPECT_EQ(label_grid_cells_overlap(c.get(), g.get()), 0);
    label_grid_copy_cells(c.get(), g.get());
    EXPECT_EQ(marked_cells(c.get(), 2), marked_cells(g.get(), 2));
    EXPECT_EQ(label_grid_clone(nullptr), nullptr);
    label_grid_free(nullptr);
}

TEST(LabelGrid, AllocationFailuresGiveNullOrMinusOne) {
    // The fault moves through all six allocations of a three-row grid, one per row and three more,
    // and each failure must give a null grid.
    for (int which = 1; which <= 6; ++which) {
        alloc_fault_arm(which);
        label_grid_owner g{label_grid_create(0, 3, 0, 2, 1.0, 2)};  // 3 rows: 3 + 3 allocations
        // The fault is switched off at once, so that it cannot hit an allocation outside the call
        // under test.
        alloc_fault_arm(0);
        EXPECT_EQ(g, nullptr) << which;
    }
    label_grid_owner g{label_grid_create(0, 3, 0, 2, 1.0, 2)};
    ASSERT_TRUE(g);
    g->cells[0][0] = 1;
    g->labels[1].group = 1;
    label_grid_owner prev{label_grid_clone(g.get())};
    ASSERT_TRUE(prev);
    // Cell (0, 0) holds 1 here and 2 in prev, a one-to-one overlap that a successful match would
    // renumber to 2. The values still being 1 afterwards shows that the failed match changed
    // nothing.
    prev->cells[0][0] = 2;
    alloc_fault_arm(1);
    EXPECT_EQ(label_grid_match(g.get(), prev.get()), -1);
    alloc_fault_arm(0);
    EXPECT_EQ(g->cells[0][0], 1);
    EXPECT_EQ(g->labels[1].group, 1);
}

}  // namespace
}  // namespace tarnwick
