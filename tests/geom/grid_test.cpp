// Bucket grids, height grids, segment grids and dynarrays: cell location with clamping, item
// entry by widened boxes, grid sizes and the dynarray growth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "geom/grid.h"

namespace tarnwick {
namespace {

struct cell_case {
    const char* name;
    double x, y;
    std::int32_t row, column;
};

void PrintTo(const cell_case& c, std::ostream* os) { *os << c.name; }

class BucketGridCell : public ::testing::TestWithParam<cell_case> {};

// A 4 x 5 grid over (0, 0)-(10, 8): cells 2 wide and 2 high.
TEST_P(BucketGridCell, TruncatesTowardZeroAndClampsToTheGrid) {
    const cell_case& c = GetParam();
    bucket_grid* g = bucket_grid_new(4, 5, 100);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(bucket_grid_fill(g, nullptr, 0, vec3{0, 0, 0}, vec3{10, 8, 0}, nullptr, nullptr, 0), 1);
    const bucket_cell* cell = bucket_grid_cell(g, c.x, c.y);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell, &g->cells[c.row][c.column]);
    bucket_grid_free(g);
}

INSTANTIATE_TEST_SUITE_P(
    Points, BucketGridCell,
    ::testing::Values(cell_case{"Inside", 5.5, 3.9, 1, 2}, cell_case{"LowerCorner", 0, 0, 0, 0},
                      cell_case{"UpperCorner", 10, 8, 3, 4},
                      cell_case{"JustLeftOfOrigin", -0.5, -0.5, 0, 0},
                      cell_case{"FarLeftAndBelow", -1e9, -1e300, 0, 0},
                      cell_case{"RightOf", 11, 3, 1, 4}, cell_case{"Above", 3, 1e300, 3, 1},
                      cell_case{"CellEdge", 4, 6, 3, 2}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(BucketGrid, FillEntersItemsInOrderOnceInEveryTouchedCell) {
    bucket_grid* g = bucket_grid_new(3, 3, 2);
    const std::vector<vec3> lo{{-100, -100, 0}, {20, 20, 0}, {4, 4, 0}};
    const std::vector<vec3> hi{{100, 100, 0}, {30, 30, 0}, {5, 5, 0}};
    ASSERT_EQ(bucket_grid_fill(g, nullptr, 3, vec3{0, 0, 0}, vec3{9, 9, 0}, lo.data(), hi.data(), 0.5), 1);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const bucket_cell& cell = g->cells[r][c];
            std::vector<int> items(cell.items, cell.items + cell.count);
            std::vector<int> expected{0};  // covers the whole grid
            if (r == 1 && c == 1) expected.push_back(2);
            if (r == 2 && c == 2) expected.push_back(1);  // wholly outside: the nearest cell
            EXPECT_EQ(items, expected) << r << "," << c;
        }
    }
    EXPECT_EQ(g->cells[2][2].capacity, 2);
    ASSERT_EQ(bucket_grid_append(g, 2, 2, 7), 1);  // a full cell doubles
    EXPECT_EQ(g->cells[2][2].capacity, 4);
    EXPECT_EQ(bucket_grid_append(g, 3, 0, 7), -1);
    bucket_grid_free(g);
}

// The fill against an append per item and touched cell (the oracle), on grids made with no,
// little and ample room and already holding items, and of several shapes (a single row or
// column puts every item against the grid's last row or column): the same lists and the same
// capacities.
TEST(BucketGrid, FillMatchesOneAppendPerItemOnGridsThatHoldItems) {
    std::uint32_t seed = 7;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    struct shape {
        std::int32_t rows, columns;
    };
    for (const shape sh : {shape{4, 6}, shape{1, 6}, shape{4, 1}, shape{1, 1}}) {
        for (const std::int32_t room : {0, 1, 3, 500}) {
            bucket_grid* g = bucket_grid_new(sh.rows, sh.columns, room);
            bucket_grid* oracle = bucket_grid_new(sh.rows, sh.columns, room);
            ASSERT_NE(g, nullptr);
            ASSERT_NE(oracle, nullptr);
            for (std::int32_t k = 0; k < 5; ++k) {  // items already there
                ASSERT_EQ(bucket_grid_append(g, k % sh.rows, k % sh.columns, 100 + k), 1);
                ASSERT_EQ(bucket_grid_append(oracle, k % sh.rows, k % sh.columns, 100 + k), 1);
            }
            std::vector<vec3> lo, hi;
            for (int i = 0; i < 300; ++i) {
                const double x = 14.0 * next() - 2.0, y = 10.0 * next() - 1.0;
                const double w = (i % 10 == 0 ? 8.0 : 1.0) * next();
                lo.push_back({x, y, 0});
                hi.push_back({x + w, y + 0.5 * w, 0});
            }
            const double margin = 0.25;
            ASSERT_EQ(bucket_grid_fill(g, nullptr, 300, vec3{0, 0, 0}, vec3{12, 8, 0}, lo.data(), hi.data(), margin), 1);
            ASSERT_EQ(bucket_grid_fill(oracle, nullptr, 0, vec3{0, 0, 0}, vec3{12, 8, 0}, nullptr, nullptr, 0), 1);
            const double cw = 12.0 / sh.columns, ch = 8.0 / sh.rows;
            const std::int32_t last_r = sh.rows - 1, last_c = sh.columns - 1;
            for (int i = 0; i < 300; ++i) {
                for (int r = 0; r < sh.rows; ++r) {
                    for (int c = 0; c < sh.columns; ++c) {
                        const double cx0 = cw * c, cy0 = ch * r;
                        // Border cells reach out to everything beyond the box.
                        const bool in_x = (c == 0 || hi[i].x + margin >= cx0) && (c == last_c || lo[i].x - margin < cx0 + cw);
                        const bool in_y = (r == 0 || hi[i].y + margin >= cy0) && (r == last_r || lo[i].y - margin < cy0 + ch);
                        if (in_x && in_y) {
                            ASSERT_EQ(bucket_grid_append(oracle, r, c, i), 1);
                        }
                    }
                }
            }
            for (int r = 0; r < sh.rows; ++r) {
                for (int c = 0; c < sh.columns; ++c) {
                    const bucket_cell& a = g->cells[r][c];
                    const bucket_cell& b = oracle->cells[r][c];
                    const std::string where = "shape " + std::to_string(sh.rows) + "x" + std::to_string(sh.columns) +
                                              " room " + std::to_string(room) + " cell " + std::to_string(r) + "," +
                                              std::to_string(c);
                    EXPECT_EQ(std::vector<int>(a.items, a.items + a.count), std::vector<int>(b.items, b.items + b.count))
                        << where;
                    EXPECT_EQ(a.capacity, b.capacity) << where;
                }
            }
            bucket_grid_free(g);
            bucket_grid_free(oracle);
        }
    }
}

// Items (boxes lo[i]-hi[i] widened by the margin) entered one append per touched cell, the
// way the fill must come out; the grid's box is set by an empty fill first.
void enter_by_appends(bucket_grid* g, const std::vector<vec3>& lo, const std::vector<vec3>& hi, double margin,
                      std::int32_t first_item) {
    const double cw = g->cell_width, ch = g->cell_height;
    for (std::size_t i = 0; i < lo.size(); ++i) {
        for (std::int32_t r = 0; r < g->rows; ++r) {
            for (std::int32_t c = 0; c < g->columns; ++c) {
                const double cx0 = g->x0 + cw * c, cy0 = g->y0 + ch * r;
                const bool in_x = (c == 0 || hi[i].x + margin >= cx0) && (c == g->columns - 1 || lo[i].x - margin < cx0 + cw);
                const bool in_y = (r == 0 || hi[i].y + margin >= cy0) && (r == g->rows - 1 || lo[i].y - margin < cy0 + ch);
                if (in_x && in_y) {
                    ASSERT_EQ(bucket_grid_append(g, r, c, first_item + static_cast<std::int32_t>(i)), 1);
                }
            }
        }
    }
}

void expect_same_cells(const bucket_grid* a, const bucket_grid* b, const std::string& where) {
    for (std::int32_t r = 0; r < a->rows; ++r) {
        for (std::int32_t c = 0; c < a->columns; ++c) {
            const bucket_cell& x = a->cells[r][c];
            const bucket_cell& y = b->cells[r][c];
            EXPECT_EQ(std::vector<int>(x.items, x.items + x.count), std::vector<int>(y.items, y.items + y.count))
                << where << " cell " << r << "," << c;
            EXPECT_EQ(x.capacity, y.capacity) << where << " cell " << r << "," << c;
        }
    }
}

// Lists filled into one block of the grid: appends after such a fill (into cells with room left
// and into full ones), a second fill over it (into one block again, or into lists of their
// own), and fills large enough for the large-page hint keep the lists and capacities of one
// append per item, and free cleanly.
TEST(BucketGrid, AppendsAndRefillsAfterAFillKeepTheListsOfOneAppendPerItem) {
    struct fill_case {
        const char* name;
        std::int32_t rows, columns, room, first_items, second_items;
        double second_spread;  // 1: the second items over the whole box, less: near its low corner
        bool second_block;     // the second fill into one block too
    };
    for (const fill_case& fc : {fill_case{"refill", 3, 4, 2, 200, 150, 1.0, true},
                                fill_case{"refill into one corner", 3, 4, 2, 200, 40, 0.05, true},
                                fill_case{"refill into lists of their own", 3, 4, 2, 200, 150, 1.0, false},
                                fill_case{"no room", 2, 5, 0, 60, 60, 1.0, true},
                                fill_case{"single cell", 1, 1, 100, 70, 30, 1.0, true},
                                fill_case{"large block", 2, 2, 100, 600000, 0, 1.0, true}}) {
        std::uint32_t seed = 11;
        const auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
        };
        const auto boxes = [&](std::int32_t n, double spread, std::vector<vec3>* lo, std::vector<vec3>* hi) {
            lo->clear();
            hi->clear();
            for (std::int32_t i = 0; i < n; ++i) {
                const double x = 12.0 * spread * next() - 1.0, y = 9.0 * spread * next() - 0.5;
                const double w = 3.0 * spread * next();
                lo->push_back({x, y, 0});
                hi->push_back({x + w, y + 0.7 * w, 0});
            }
        };
        const vec3 box_lo{0, 0, 0}, box_hi{10, 8, 0};
        const double margin = 0.1;
        bucket_grid* g = bucket_grid_new(fc.rows, fc.columns, fc.room);
        bucket_grid* oracle = bucket_grid_new(fc.rows, fc.columns, fc.room);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(oracle, nullptr);
        ASSERT_EQ(bucket_grid_fill(oracle, nullptr, 0, box_lo, box_hi, nullptr, nullptr, 0), 1);
        std::vector<vec3> lo, hi;
        boxes(fc.first_items, 1.0, &lo, &hi);
        ASSERT_EQ(bucket_grid_fill_block(g, fc.first_items, box_lo, box_hi, lo.data(), hi.data(), margin), 1);
        enter_by_appends(oracle, lo, hi, margin, 0);
        expect_same_cells(g, oracle, std::string(fc.name) + " first fill");
        // One append into every other cell (a list filled to its capacity grows, one with room
        // keeps it); the cells left alone keep their filled lists into the second fill.
        for (std::int32_t r = 0; r < fc.rows; ++r) {
            for (std::int32_t c = 0; c < fc.columns; ++c) {
                if ((r + c) % 2 != 0) continue;
                ASSERT_EQ(bucket_grid_append(g, r, c, -1 - r * fc.columns - c), 1);
                ASSERT_EQ(bucket_grid_append(oracle, r, c, -1 - r * fc.columns - c), 1);
            }
        }
        expect_same_cells(g, oracle, std::string(fc.name) + " appends");
        boxes(fc.second_items, fc.second_spread, &lo, &hi);
        const int second = fc.second_block
                               ? bucket_grid_fill_block(g, fc.second_items, box_lo, box_hi, lo.data(), hi.data(), margin)
                               : bucket_grid_fill(g, nullptr, fc.second_items, box_lo, box_hi, lo.data(), hi.data(), margin);
        ASSERT_EQ(second, 1);
        enter_by_appends(oracle, lo, hi, margin, 0);
        expect_same_cells(g, oracle, std::string(fc.name) + " second fill");
        bucket_grid_free(g);
        bucket_grid_free(oracle);
    }
}

// A block fill answers for the very arguments it was given while its lists stay as it made
// them: any change to the box, margin, count, item arrays or a single bit of a box, and any
// change to the lists since, makes the grid one that a new fill could not promise to match.
// The margin puts every item into each of the 16 cells, so that the lists outweigh the copy of
// the boxes; with a small margin they do not, and the fill answers for nothing.
TEST(BucketGrid, SameFillOnlyForTheFillsArgumentsAndUnchangedLists) {
    std::vector<vec3> lo, hi;
    for (int i = 0; i < 40; ++i) {
        lo.push_back({0.25 * i, 0.125 * i, 0.0});
        hi.push_back({0.25 * i + 1.0, 0.125 * i + 0.5, 1.0});
    }
    const vec3 box_lo{0, 0, 0}, box_hi{10, 5, 1};
    const double margin = 12.0;
    {
        bucket_grid* g = bucket_grid_new(4, 4, 2);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(bucket_grid_fill_block(g, 40, box_lo, box_hi, lo.data(), hi.data(), 0.2), 1);
        EXPECT_FALSE(bucket_grid_same_fill(g, 40, box_lo, box_hi, lo.data(), hi.data(), 0.2)) << "lists lighter than the copy";
        bucket_grid_free(g);
    }
    struct change_case {
        const char* name;
        void (*change)(bucket_grid* g, std::vector<vec3>* lo, std::vector<vec3>* hi);
        bool same;
    };
    const change_case cases[] = {
        {"nothing changed", [](bucket_grid*, std::vector<vec3>*, std::vector<vec3>*) {}, true},
        {"a box top moved", [](bucket_grid*, std::vector<vec3>*, std::vector<vec3>* h) { (*h)[17].z += 1e-12; }, false},
        {"a zero turned negative", [](bucket_grid*, std::vector<vec3>* l, std::vector<vec3>*) { (*l)[0].x = -0.0; }, false},
        {"an append", [](bucket_grid* g, std::vector<vec3>*, std::vector<vec3>*) { ASSERT_EQ(bucket_grid_append(g, 0, 0, 5), 1); }, false},
        {"a fill into lists of their own",
         [](bucket_grid* g, std::vector<vec3>* l, std::vector<vec3>* h) {
             ASSERT_EQ(bucket_grid_fill(g, nullptr, 40, vec3{0, 0, 0}, vec3{10, 5, 1}, l->data(), h->data(), 12.0), 1);
         },
         false},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vec3> l = lo, h = hi;
        bucket_grid* g = bucket_grid_new(4, 4, 2);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(bucket_grid_same_fill(g, 40, box_lo, box_hi, l.data(), h.data(), margin)) << "never filled";
        ASSERT_EQ(bucket_grid_fill_block(g, 40, box_lo, box_hi, l.data(), h.data(), margin), 1);
        c.change(g, &l, &h);
        EXPECT_EQ(bucket_grid_same_fill(g, 40, box_lo, box_hi, l.data(), h.data(), margin), c.same);
        // Other arguments never match, whatever happened to the lists.
        const std::vector<vec3> l_copy = l;
        EXPECT_FALSE(bucket_grid_same_fill(g, 40, box_lo, box_hi, l_copy.data(), h.data(), margin));
        EXPECT_FALSE(bucket_grid_same_fill(g, 39, box_lo, box_hi, l.data(), h.data(), margin));
        EXPECT_FALSE(bucket_grid_same_fill(g, 40, box_lo, vec3{10, 5.5, 1}, l.data(), h.data(), margin));
        EXPECT_FALSE(bucket_grid_same_fill(g, 40, box_lo, box_hi, l.data(), h.data(), 12.5));
        bucket_grid_free(g);
    }
    // A fill that ran out of memory answers for nothing.
    for (int failing = 1; failing <= 3; ++failing) {
        bucket_grid* g = bucket_grid_new(4, 4, 2);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(bucket_grid_fill_block(g, 40, box_lo, box_hi, lo.data(), hi.data(), margin), 1);
        alloc_fault_arm(failing);
        const int filled = bucket_grid_fill_block(g, 40, box_lo, box_hi, lo.data(), hi.data(), margin);
        alloc_fault_arm(0);
        EXPECT_EQ(bucket_grid_same_fill(g, 40, box_lo, box_hi, lo.data(), hi.data(), margin), filled == 1)
            << failing;
        bucket_grid_free(g);
    }
}

// Memory that runs out at any allocation of a fill into one block ends it with -1 and leaves a grid whose
// lists are whole (those entered before) and that frees cleanly.
TEST(BucketGrid, FillThatRunsOutOfMemoryLeavesAGridThatFrees) {
    std::vector<vec3> lo, hi;
    for (int i = 0; i < 50; ++i) {
        lo.push_back({0.2 * i, 0.1 * i, 0});
        hi.push_back({0.2 * i + 1.0, 0.1 * i + 1.0, 0});
    }
    for (int failing = 1; failing <= 4; ++failing) {
        bucket_grid* g = bucket_grid_new(3, 3, 2);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(bucket_grid_append(g, 1, 1, 99), 1);
        alloc_fault_arm(failing);
        const int filled = bucket_grid_fill_block(g, 50, vec3{0, 0, 0}, vec3{10, 5, 0}, lo.data(), hi.data(), 0.0);
        alloc_fault_arm(0);
        EXPECT_TRUE(filled == -1 || filled == 1) << failing;
        if (filled == -1) {
            // Nothing entered: the list from before stays as it was.
            EXPECT_EQ(g->cells[1][1].count, 1) << failing;
            EXPECT_EQ(g->cells[1][1].items[0], 99) << failing;
        }
        EXPECT_EQ(bucket_grid_append(g, 1, 1, 7), 1) << failing;
        bucket_grid_free(g);
    }
}

TEST(BucketGrid, RefusesEmptySizesAndGrowsCellsMadeWithoutRoom) {
    EXPECT_EQ(bucket_grid_new(0, 5, 100), nullptr);
    EXPECT_EQ(bucket_grid_new(5, -1, 100), nullptr);
    bucket_grid* g = bucket_grid_new(1, 1, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bucket_grid_append(g, 0, 0, i), 1);
    EXPECT_EQ(g->cells[0][0].count, 5);
    EXPECT_EQ(g->cells[0][0].items[4], 4);
    bucket_grid_free(g);
    bucket_grid_free(nullptr);
    EXPECT_EQ(bucket_grid_cell(nullptr, 0, 0), nullptr);
}

TEST(HeightGrid, SizeFromCellSize) {
    height_grid* g = hgrid_new(1.0, vec3{0, 0, 0}, vec3{10, 4, 0});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->rows, 5);
    EXPECT_EQ(g->columns, 11);
    EXPECT_EQ(g->base_height, -10000.0);
    EXPECT_EQ(g->buckets, nullptr);
    g->heights[4][10] = 3.0;  // every node can be written
    hgrid_free(g);

    height_grid* empty = hgrid_new(0.0, vec3{0, 0, 0}, vec3{10, 4, 0});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->rows, 0);
    EXPECT_EQ(empty->columns, 0);
    EXPECT_EQ(empty->heights, nullptr);
    std::int32_t range[4];
    EXPECT_EQ(hgrid_cell_range(empty, pt2{0, 0}, pt2{1, 1}, range), -1);
    hgrid_free(empty);

    height_grid* flipped = hgrid_new(1.0, vec3{0, 0, 0}, vec3{-5, -5, 0});
    EXPECT_EQ(flipped->rows, 1);  // a negative extent still gives one node
    EXPECT_EQ(flipped->columns, 1);
    flipped->buckets = bucket_grid_new(2, 2, 4);  // freed with the grid
    hgrid_free(flipped);
}

struct grid_range_case {
    const char* name;
    pt2 lower, upper;
    int result;
    std::int32_t range[4];
};

void PrintTo(const grid_range_case& c, std::ostream* os) { *os << c.name; }

class HeightGridRange : public ::testing::TestWithParam<grid_range_case> {};

// 11 columns x 5 rows of nodes with cell size 1 from the origin.
TEST_P(HeightGridRange, ClampsAndRefusesEmptyRanges) {
    const grid_range_case& c = GetParam();
    height_grid* g = hgrid_new(1.0, vec3{0, 0, 0}, vec3{10, 4, 0});
    std::int32_t range[4] = {-9, -9, -9, -9};
    EXPECT_EQ(hgrid_cell_range(g, c.lower, c.upper, range), c.result);
    if (c.result == 1) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(range[i], c.range[i]) << i;
    }
    hgrid_free(g);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, HeightGridRange,
    ::testing::Values(grid_range_case{"Inner", {2.5, 1.5}, {5.3, 2.2}, 1, {2, 1, 6, 3}},
                      grid_range_case{"WhollyLeft", {-20, 1}, {-10, 2}, 1, {0, 1, 0, 3}},
                      grid_range_case{"CoversGrid", {-5, -5}, {50, 50}, 1, {0, 0, 10, 4}},
                      grid_range_case{"UpperFarBelowLower", {6, 1}, {3.5, 2}, -1, {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(SegGrid, SideGrowsWithTheRootOfTheCount) {
    for (const auto& [n, side] : std::vector<std::pair<int, int>>{{1, 2}, {15, 2}, {16, 3}, {80, 3}, {81, 4}}) {
        std::vector<seg2> segs;
        for (int i = 0; i < n; ++i) segs.push_back(seg2{1.0 * i, 0, 1.0 * i + 1, 1});
        seggrid* g = seggrid_build(segs.data(), sizeof(seg2), n, 0.0, seg2_bbox);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->rows, side) << n;
        EXPECT_EQ(g->columns, side) << n;
        EXPECT_EQ(g->x0, 0.0);
        EXPECT_EQ(g->x1, n + 0.0);
        seggrid_free(g);
    }
    // No items: an empty one-cell grid at the origin, without reading an item.
    seggrid* none = seggrid_build(nullptr, sizeof(seg2), 0, 0.0, seg2_bbox);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->rows, 1);
    EXPECT_EQ(none->columns, 1);
    EXPECT_EQ(none->x1, 0.0);
    const int_list* cell = seggrid_cell_at(none, 5, -5);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->count, 0);
    seggrid_free(none);
}

TEST(SegGrid, CellsHoldTheSegmentsThatTouchThem) {
    // Two diagonals of the square (0,0)-(4,4) and a short segment near its upper corner.
    const std::vector<seg2> segs{{0, 0, 4, 4}, {4, 0, 0, 4}, {3.5, 3.5, 3.9, 3.6}};
    seggrid* g = seggrid_build(segs.data(), sizeof(seg2), 3, 0.0, seg2_bbox);
    ASSERT_EQ(g->rows, 2);
    const int_list* upper = seggrid_cell_at(g, 3.8, 3.8);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(std::vector<int>(upper->items, upper->items + upper->count), (std::vector<int>{0, 1, 2}));
    const int_list* lower = seggrid_cell_at(g, -7, -7);  // clamped to cell (0, 0)
    EXPECT_EQ(std::vector<int>(lower->items, lower->items + lower->count), (std::vector<int>{0, 1}));
    EXPECT_EQ(seggrid_cell_at(nullptr, 0, 0), nullptr);
    seggrid_free(g);
}

struct rec24 {
    double a, b, c;
};

TEST(Dynarray, GrowsByHalfFromThree) {
    dynarray* d = dynarray_new(0, sizeof(rec24));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->capacity, 3);
    std::vector<int> caps;
    for (int i = 0; i < 10; ++i) {
        const rec24 r{1.0 * i, 2.0 * i, 3.0 * i};
        EXPECT_EQ(dynarray_append(d, &r), 1);
        caps.push_back(d->capacity);
    }
    EXPECT_EQ(caps, (std::vector<int>{3, 3, 3, 4, 6, 6, 9, 9, 9, 13}));
    rec24 out{};
    EXPECT_EQ(dynarray_copy_out(d, &out, 7), 1);
    EXPECT_EQ(out.c, 21.0);
    dynarray_remove_at(d, 0);
    EXPECT_EQ(d->count, 9);
    EXPECT_EQ(static_cast<rec24*>(dynarray_get(d, 0))->a, 1.0);
    EXPECT_EQ(dynarray_get(d, 9), nullptr);
    EXPECT_EQ(dynarray_copy_out(d, &out, -1), 0);
    EXPECT_EQ(dynarray_pop(d, &out, sizeof(rec24)), 1);
    EXPECT_EQ(out.a, 9.0);
    EXPECT_EQ(dynarray_clear(d), d);
    EXPECT_EQ(d->count, 0);
    const rec24 untouched{-1, -1, -1};
    out = untouched;
    EXPECT_EQ(dynarray_pop(d, &out, sizeof(rec24)), 0);
    EXPECT_EQ(out.a, -1.0);
    dynarray_free(d);
    dynarray_free(nullptr);
}

TEST(Dynarray, AppendsAnElementOfItsOwnDuringGrowth) {
    dynarray* d = dynarray_new(3, sizeof(rec24));
    for (int i = 0; i < 3; ++i) {
        const rec24 r{1.0 * i, 0, 0};
        ASSERT_EQ(dynarray_append(d, &r), 1);
    }
    ASSERT_EQ(d->count, d->capacity);
    EXPECT_EQ(dynarray_append_sized(d, dynarray_get(d, 1), sizeof(rec24)), 1);
    EXPECT_EQ(static_cast<rec24*>(dynarray_get(d, 3))->a, 1.0);
    EXPECT_EQ(dynarray_append_ok(d, dynarray_get(d, 2), sizeof(rec24)), 1);
    // A size beyond the element would write past its slot.
    const double big[4] = {};
    EXPECT_EQ(dynarray_append_sized(d, big, sizeof big), -1);
    EXPECT_EQ(dynarray_append_ok(d, big, sizeof big), 0);
    EXPECT_EQ(dynarray_append_sized(nullptr, big, 8), -1);
    dynarray_free(d);
}

}  // namespace
}  // namespace tarnwick
