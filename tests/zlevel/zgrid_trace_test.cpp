// Grid path tracing: a single cell into a diamond, an empty grid, a ring with its hole loop,
// two cells touching at a corner, the collinear thinning and the snap onto a boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "zlevel/finish/zgrid_trace.h"

namespace tarnwick {
namespace {

// Traces small grids drawn as text and checks the resulting segments as closed loops. Each grid is
// built from rows of '#', a trace call fills a flat segment list, and that list is cut back into
// loops whose counts and signed areas carry most of the checks. The sign tells an outer contour
// from a hole, so the order of the segments and their direction matter as much as their positions.
// Grids, lists and the boundary are held by owners that release them when a test ends.
struct seg_free {
    void operator()(seg_list* s) const { (void)bbox_list_free(s); }
};
using seg_owner = std::unique_ptr<seg_list, seg_free>;

// The first row fixes the column count for the whole grid, so there must be at least one row and
// no later row may be shorter than it. Any character other than '#' gives an empty cell.
intgrid_owner make_grid(const std::vector<const char*>& rows) {
    const int nr = static_cast<int>(rows.size());
    const int nc = static_cast<int>(std::string(rows[0]).size());
    intgrid_owner g{intgrid_new(nr, nc)};
    for (int i = 0; i < nr; ++i)
        for (int j = 0; j < nc; ++j) g->cells[i][j] = rows[i][j] == '#' ? 1 : 0;
    return g;
}

struct loop_info {
    int segments;
    double area;  // signed, positive counter-clockwise
};

// Relies on the segments of one loop lying consecutively in the list. A loop ends at the first
// segment whose end meets the start of the loop's first segment within 1e-5 in both x and y; a
// chain that never closes runs to the end of the list and still counts as one loop. The area is
// half the sum of cross products: a counter-clockwise unit square gives (0 + 1 + 1 + 0) / 2 = 1.
std::vector<loop_info> loops(const seg_list* s) {
    std::vector<loop_info> out;
    for (int first = 0; first < s->count;) {
        int last = first;
        while (last < s->count - 1 && !(std::fabs(s->items[last].x2 - s->items[first].x1) < 1e-5 &&
                                         std::fabs(s->items[last].y2 - s->items[first].y1) < 1e-5))
            ++last;
        double a = 0;
        for (int i = first; i <= last; ++i)
            a += s->items[i].x1 * s->items[i].y2 - s->items[i].x2 * s->items[i].y1;
        out.push_back({last - first + 1, a / 2});
        first = last + 1;
    }
    return out;
}

TEST(GridTrace, SingleCellBecomesDiamond) {
    intgrid_owner g = make_grid({"#"});
    seg_owner s{seg_list_new(16)};
    ASSERT_EQ(grid_trace_paths(g.get(), pt2{10, 20}, pt2{2, 2}, 0, s.get()), 1);
    ASSERT_EQ(s->count, 4);
    for (int i = 0; i < 4; ++i) {
        const seg2& e = s->items[i];
        // Each corner is an edge midpoint of the cell square [9, 11] x [19, 21].
        EXPECT_NEAR(std::fabs(e.x1 - 10) + std::fabs(e.y1 - 20), 1.0, 1e-12);
        // The index wraps with % 4, so the last segment must also end where the first one starts.
        EXPECT_NEAR(e.x2, s->items[(i + 1) % 4].x1, 1e-12);
        EXPECT_NEAR(e.y2, s->items[(i + 1) % 4].y1, 1e-12);
    }
    const auto l = loops(s.get());
    ASSERT_EQ(l.size(), 1u);
    // The diamond's diagonals are both 2 long, giving 2 * 2 / 2 = 2, half of the cell's area of 4.
    EXPECT_NEAR(l[0].area, 2.0, 1e-12);
}

TEST(GridTrace, EmptyGridAndBadLists) {
    intgrid_owner g = make_grid({"...", "..."});
    seg_owner s{seg_list_new(16)};
    EXPECT_EQ(grid_trace_paths(g.get(), pt2{0, 0}, pt2{1, 1}, 0, s.get()), 1);
    EXPECT_EQ(s->count, 0);
    // A missing grid counts as nothing to trace and returns 1, while a missing list below is an
    // error.
    EXPECT_EQ(grid_trace_paths(nullptr, pt2{0, 0}, pt2{1, 1}, 0, s.get()), 1);
    intgrid_owner one = make_grid({"#"});
    EXPECT_EQ(grid_trace_paths(one.get(), pt2{0, 0}, pt2{1, 1}, 0, nullptr), -1);
    // The bound 2 lies past the only cell of this grid; the call still returns 1 but adds no
    // segment.
    EXPECT_EQ(grid_trace_block(one.get(), 0, 2, 0, 1, pt2{0, 0}, pt2{1, 1}, s.get()), 1);
    EXPECT_EQ(s->count, 0);
}

TEST(GridTrace, RingGivesOuterCcwAndHoleCw) {
    intgrid_owner g = make_grid({"#####", "#####", "##.##", "#####", "#####"});
    seg_owner s{seg_list_new(16)};
    ASSERT_EQ(grid_trace_paths(g.get(), pt2{0, 0}, pt2{1, 1}, 0, s.get()), 1);
    const auto l = loops(s.get());
    ASSERT_EQ(l.size(), 2u);
    int pos = 0, neg = 0;
    for (const loop_info& li : l) (li.area > 0 ? pos : neg)++;
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(neg, 1);
}

// A trace that ran through the shared corner would join both cells into one loop; two positive
// areas show that each cell keeps its own outer contour.
TEST(GridTrace, CornerTouchGivesTwoLoops) {
    intgrid_owner g = make_grid({"#.", ".#"});
    seg_owner s{seg_list_new(16)};
    ASSERT_EQ(grid_trace_paths(g.get(), pt2{0, 0}, pt2{1, 1}, 0, s.get()), 1);
    const auto l = loops(s.get());
    ASSERT_EQ(l.size(), 2u);
    for (const loop_info& li : l) EXPECT_GT(li.area, 0);
}

TEST(GridTrace, DropCollinear) {
    seg_owner s{seg_list_new(16)};
    for (seg2 e : {seg2{0, 0, 1, 0}, seg2{1, 0, 2, 0}, seg2{2, 0, 2, 1}})
        ASSERT_GE(seg_list_add(s.get(), e), 0);
    // The first two segments are collinear, but the chain is still open, so nothing is merged.
    // Once the segment back to (0, 0) closes it, they become one from (0, 0) to (2, 0) and four
    // segments shrink to three.
    EXPECT_EQ(path_drop_collinear(s.get()), 0);
    EXPECT_EQ(s->count, 3);
    ASSERT_GE(seg_list_add(s.get(), seg2{2, 1, 0, 0}), 0);
    EXPECT_EQ(path_drop_collinear(s.get()), 1);
    EXPECT_EQ(s->count, 3);
    EXPECT_DOUBLE_EQ(s->items[0].x2, 2.0);
}

TEST(GridTrace, SnapKeepsVerticesInsideBoundary) {
    intgrid_owner g = make_grid({"####", "####", "####", "####"});
    kont2d_owner b{kont2d_rectangle(pt2{0.5, 0.5}, pt2{10, 10})};
    seg_owner s{seg_list_new(16)};
    // The trace call has no boundary parameter, so the boundary reaches it through this setter.
    // Without it the outline would start half a cell before the origin, at -0.5, outside the
    // rectangle's lower limit of 0.5.
    grid_trace_set_snap_boundary(b.get());
    ASSERT_EQ(grid_trace_paths(g.get(), pt2{0, 0}, pt2{1, 1}, 0, s.get()), 1);
    grid_trace_set_snap_boundary(nullptr);
    ASSERT_GT(s->count, 0);
    for (int i = 0; i < s->count; ++i) {
        EXPECT_GE(s->items[i].x1, 0.5 - 1e-9);
        EXPECT_GE(s->items[i].y1, 0.5 - 1e-9);
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

intgrid_owner transposed(const intgrid* g) {
    intgrid_owner t{intgrid_new(g->columns, g->rows)};
    for (int i = 0; i < g->rows; ++i)
        for (int j = 0; j < g->columns; ++j) t->cells[j][i] = g->cells[i][j];
    return t;
}

// Sorting makes two traces comparable pair by pair, whatever order their loops were written in.
std::vector<double> sorted_areas(const seg_list* s) {
    std::vector<double> a;
    for (const loop_info& l : loops(s)) a.push_back(l.area);
    std::sort(a.begin(), a.end());
    return a;
}

// Modes 1 and 2 cut the filled cells into rectangles, one counter-clockwise loop each, inside
// the filled cells' box; the grid itself is left as it was; mode 2 on the transposed grid gives
// the loops of mode 1 mirrored (same areas).
TEST(GridTrace, BlockModesGiveOneLoopPerRectangle) {
    struct block_case {
        const char* name;
        std::vector<const char*> rows;
        int mode;
        std::size_t loops;
    };
    // The ring by rows gives four blocks: the two rows before the hole, the two after it, and the
    // two-cell runs on either side of it.
    const std::vector<block_case> cases{
        {"ring by rows", {"#####", "#####", "##.##", "#####", "#####"}, 1, 4},
        {"ring by columns", {"#####", "#####", "##.##", "#####", "#####"}, 2, 4},
        {"L by rows", {"###", "#..", "#.."}, 1, 2},
        {"L by columns", {"###", "#..", "#.."}, 2, 2},
        {"corner touch", {"#.", ".#"}, 1, 2},
        {"single cell", {"#"}, 2, 1},
    };
    for (const block_case& c : cases) {
        intgrid_owner g = make_grid(c.rows);
        seg_owner s{seg_list_new(16)};
        ASSERT_EQ(grid_trace_paths(g.get(), pt2{0, 0}, pt2{1, 1}, c.mode, s.get()), 1) << c.name;
        const auto l = loops(s.get());
        EXPECT_EQ(l.size(), c.loops) << c.name;
        for (const loop_info& li : l) EXPECT_GT(li.area, 0.0) << c.name;
        for (int i = 0; i < s->count; ++i) {
            const seg2& e = s->items[i];
            // Cell centres lie at whole numbers from 0, so the cells reach half a step further:
            // five columns span -0.5 to 4.5.
            EXPECT_TRUE(e.x1 >= -0.5 && e.x1 <= g->columns - 0.5 && e.y1 >= -0.5 && e.y1 <= g->rows - 0.5)
                << c.name << " " << e.x1 << "," << e.y1;
        }
        intgrid_owner again = make_grid(c.rows);
        for (int i = 0; i < g->rows; ++i)
            for (int j = 0; j < g->columns; ++j) EXPECT_EQ(g->cells[i][j], again->cells[i][j]) << c.name;
        intgrid_owner t = transposed(g.get());
        seg_owner st{seg_list_new(16)};
        // 3 - mode swaps modes 1 and 2.
        ASSERT_EQ(grid_trace_paths(t.get(), pt2{0, 0}, pt2{1, 1}, 3 - c.mode, st.get()), 1) << c.name;
        const auto a = sorted_areas(s.get()), b = sorted_areas(st.get());
        ASSERT_EQ(a.size(), b.size()) << c.name;
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-9) << c.name;
    }
    // The ring by rows: the two full top rows are one block; each is smaller than its cells.
    intgrid_owner ring = make_grid({"#####", "#####", "##.##", "#####", "#####"});
    seg_owner s{seg_list_new(16)};
    ASSERT_EQ(grid_trace_paths(ring.get(), pt2{0, 0}, pt2{1, 1}, 1, s.get()), 1);
    const auto a = sorted_areas(s.get());
    // The largest block covers 2 x 5 cells, an area of 10, which its loop must stay below.
    EXPECT_LT(a.back(), 10.0);
    EXPECT_GT(a.back(), a.front());
    // Mode 3 is refused with -1.
    EXPECT_EQ(grid_trace_paths(ring.get(), pt2{0, 0}, pt2{1, 1}, 3, s.get()), -1);
}

}  // namespace
}  // namespace tarnwick
