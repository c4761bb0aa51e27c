// Open and cutting runs on a ring and the moves of link positions to the stock edge, alone and
// inside the default traversal of a stock level with rapid stock moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pocket/cycle/pocket_params.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_traverse.h"
#include "pocket/strategy/stock_edge.h"
#include "pocket/strategy/strategy_stock.h"
#include "testkit/pocket_traverse_kit.h"

namespace tarnwick {
namespace {

// Elements along the x axis, element i from (i, 0) to (i + 1, 0) with tags[i]; the scans and
// moves look only at tags and end points, so the chain need not close.
std::vector<pocket_element> run_of(const std::vector<int>& tags) {
    std::vector<pocket_element> e;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        e.push_back(elem_make_line(static_cast<double>(i), 0, static_cast<double>(i + 1), 0, tags[i]));
    }
    return e;
}

TEST(StockEdgeScans, TableOfScans) {
    struct tcase {
        const char* name;
        std::vector<int> tags;
        int s;
        int next_open, next_cut, prev_open, prev_cut;
    };
    const tcase cases[] = {
        {"only index 1 open, from 3", {0, -1, 0, 0, 0}, 3, 1, 3, 1, 3},
        {"from the open element itself", {0, -1, 0, 0, 0}, 1, 1, 2, 1, 0},
        {"prev wraps from 0 to the end", {0, 0, 0, -2}, 0, 3, 0, 3, 0},
        {"connector tag counts as open", {-2, 0, 0}, 2, 0, 2, 0, 2},
        {"all cutting", {0, 1, 2}, 1, -1, 1, -1, 1},
        {"all open", {-1, -1}, 0, 0, -1, 0, -1},
        {"start beyond the contour", {0, -1}, 2, -1, -1, -1, -1},
        {"negative start", {0, -1}, -1, -1, -1, -1, -1},
    };
    for (const tcase& c : cases) {
        const std::vector<pocket_element> e = run_of(c.tags);
        const int n = static_cast<int>(e.size());
        EXPECT_EQ(next_open_element(e.data(), n, c.s), c.next_open) << c.name;
        EXPECT_EQ(next_cut_element(e.data(), n, c.s), c.next_cut) << c.name;
        EXPECT_EQ(prev_open_element(e.data(), n, c.s), c.prev_open) << c.name;
        EXPECT_EQ(prev_cut_element(e.data(), n, c.s), c.prev_cut) << c.name;
    }
    EXPECT_EQ(next_open_element(nullptr, 3, 0), -1);
    EXPECT_EQ(prev_cut_element(run_of({0}).data(), 0, 0), -1);
}

TEST(StockEdgeMoves, TableOfMoves) {
    enum class op { leave, entry, prev_end };
    struct tcase {
        const char* name;
        op what;
        std::vector<int> tags;
        contour_pos pos;
        int result;
        int elem;  // expected element number of out
        double x;  // expected out point (on the x axis)
    };
    const tcase cases[] = {
        {"leave at a cut start after an open element stays", op::leave, {-1, 0, 0, -1}, {2, {1.0, 0}}, 1, 2, 1.0},
        {"leave inside a run goes to the next open start", op::leave, {-1, 0, 0, -1}, {2, {1.5, 0}}, 1, 4, 3.0},
        {"leave on an open element: past the next cutting run", op::leave, {-1, 0, -1, -1}, {1, {0.5, 0}}, 1, 3, 2.0},
        {"leave: contour start after an open last element stays", op::leave, {0, 0, -1}, {0, {0, 0}}, 1, 1, 0.0},
        {"leave without an open element", op::leave, {0, 0, 0}, {2, {1.5, 0}}, -1, 0, 0},
        {"entry goes back to the start of its cutting run", op::entry, {0, -1, 0, 0}, {4, {3.5, 0}}, 1, 3, 2.0},
        {"entry when the open run ends at the last element", op::entry, {0, 0, -1, -1}, {2, {1.5, 0}}, 1, 1, 0.0},
        {"entry on an open element: start of the run before", op::entry, {-1, 0, -1}, {3, {2.5, 0}}, 1, 2, 1.0},
        {"entry without an open element", op::entry, {0, 0}, {1, {0.5, 0}}, -1, 0, 0},
        {"entry past the contour", op::entry, {0, -1}, {5, {0.5, 0}}, -1, 0, 0},
        {"previous cut end", op::prev_end, {0, 0, -1, 0}, {4, {3.0, 0}}, 1, 2, 2.0},
        {"previous cut end wraps from element 1", op::prev_end, {-1, 0, 0, -1}, {1, {0.0, 0}}, 1, 3, 3.0},
        {"previous cut end without a cutting element", op::prev_end, {-1, -1}, {1, {0.0, 0}}, -1, 0, 0},
    };
    for (const tcase& c : cases) {
        const std::vector<pocket_element> e = run_of(c.tags);
        const int n = static_cast<int>(e.size());
        contour_pos out{-7, {-7, -7}};
        int r = 0;
        switch (c.what) {
            case op::leave: r = leave_point_to_stock_edge(e.data(), n, &c.pos, &out); break;
            case op::entry: r = entry_point_to_stock_edge(e.data(), n, &c.pos, &out); break;
            case op::prev_end: r = position_to_prev_cut_end(e.data(), n, &c.pos, &out); break;
        }
        EXPECT_EQ(r, c.result) << c.name;
        if (r != 1) {
            EXPECT_EQ(out.elem, -7) << c.name << ": out untouched on failure";
            continue;
        }
        EXPECT_EQ(out.elem, c.elem) << c.name;
        EXPECT_DOUBLE_EQ(out.p.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(out.p.y, 0.0) << c.name;
    }
}

TEST(StockEdgeMoves, CutStartNeedsTheExactStartAfterAnOpenElement) {
    const std::vector<pocket_element> e = run_of({-1, 0, 0, -1});
    struct tcase {
        contour_pos pos;
        int expected;
    } cases[] = {{{2, {1.0, 0}}, 1}, {{2, {1.2, 0}}, 0}, {{3, {2.0, 0}}, 0}, {{1, {0.0, 0}}, 0},
                 {{0, {0, 0}}, 0}, {{9, {1.0, 0}}, 0}};
    for (const tcase& c : cases) EXPECT_EQ(position_at_cut_start(e.data(), 4, &c.pos), c.expected) << c.pos.elem;
    // Element 1 follows the last element cyclically.
    const std::vector<pocket_element> w = run_of({0, 0, -1});
    const contour_pos first{1, {0.0, 0}};
    EXPECT_EQ(position_at_cut_start(w.data(), 3, &first), 1);
}

TEST(StockEdgeMoves, LinkMoveToARingWithoutOpenElementsGoesBackToTheRunEnd) {
    // Current ring: an open bottom, cutting elsewhere; the leave position is the start of the
    // cutting element after the open one, so it goes back to the end of the previous cutting
    // run (the left side's end at the origin) and the entry becomes the nearest point there.
    const std::vector<pocket_element> c = {elem_make_line(0, 0, 10, 0, -1), elem_make_line(10, 0, 10, 10, 0),
                                           elem_make_line(10, 10, 0, 10, 0), elem_make_line(0, 10, 0, 0, 0)};
    const std::vector<pocket_element> c2 = {elem_make_line(2, 2, 8, 2, 0), elem_make_line(8, 2, 8, 8, 0),
                                            elem_make_line(8, 8, 2, 8, 0), elem_make_line(2, 8, 2, 2, 0)};
    contour_pos leave{2, {10, 0}};
    contour_pos entry{2, {8, 2}};
    stock_edge_link_move(c.data(), 4, c2.data(), 4, &leave, &entry);
    EXPECT_EQ(leave.elem, 4);
    EXPECT_DOUBLE_EQ(leave.p.x, 0.0);
    EXPECT_DOUBLE_EQ(leave.p.y, 0.0);
    // (2, 2) is the start of element 1 and the end of element 4.
    EXPECT_TRUE(entry.elem == 1 || entry.elem == 4) << entry.elem;
    EXPECT_DOUBLE_EQ(entry.p.x, 2.0);
    EXPECT_DOUBLE_EQ(entry.p.y, 2.0);
    // Anywhere else the positions stay.
    contour_pos l2{3, {5, 10}};
    contour_pos e2{3, {5, 8}};
    stock_edge_link_move(c.data(), 4, c2.data(), 4, &l2, &e2);
    EXPECT_EQ(l2.elem, 3);
    EXPECT_EQ(e2.elem, 3);
}

// Inner ring 1 inside outer ring 0 whose bottom is open: the traversal of a stock level with
// rapid stock moves enters the outer ring at the start of its cutting run, not at the nearest
// point of the open bottom.
class StockTraverse : public testkit::pocket_traverse_fixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(pocket_traverse_fixture::SetUp());
        ASSERT_EQ(add({elem_make_line(0, 0, 20, 0, -1), elem_make_line(20, 0, 20, 20, 0),
                       elem_make_line(20, 20, 0, 20, 0), elem_make_line(0, 20, 0, 0, 0)}),
                  0);
        ASSERT_EQ(add({elem_make_line(1, 1, 19, 1, 1), elem_make_line(19, 1, 19, 19, 1),
                       elem_make_line(19, 19, 1, 19, 1), elem_make_line(1, 19, 1, 1, 1)}),
                  1);
        ASSERT_GT(pocket_tree_link(1, 0), 0);
    }
    void TearDown() override {
        g_pocket_state.pocket_stock_mode = 0;
        g_pocket_state.pocket_stock_movement = 0;
        pocket_traverse_fixture::TearDown();
    }
    std::vector<std::string> cuts_after_first_ring() const {
        std::vector<std::string> out;
        int feeds = 0;
        for (const std::string& l : rec_.log()) {
            if (l.rfind("fxy ", 0) == 0 && ++feeds > 4) out.push_back(l);
        }
        return out;
    }
};

TEST_F(StockTraverse, RapidStockMovesEnterAtTheCuttingRunStart) {
    // The feed moves after the inner ring: with contour stock moves the link runs to the
    // nearest point of the open bottom and the whole outer ring is cut from there; with rapid
    // stock moves the pass ends, the tool goes to the start of the cutting run at (20, 0) and
    // the open bottom is never cut.
    const std::vector<std::string> contour = {"fxy 1 0", "fxy 20 0", "fxy 20 20", "fxy 0 20", "fxy 0 0", "fxy 1 0"};
    const std::vector<std::string> rapid = {"fxy 20 0", "fxy 20 20", "fxy 0 20", "fxy 0 0"};
    struct tcase {
        const char* name;
        int stock_mode;
        int movement;
        std::vector<std::string> after_inner;
        int passes;
    };
    const tcase cases[] = {
        {"contour stock moves", 1, 0, contour, 1},
        {"rapid stock moves", 1, 1, rapid, 2},
        {"not stock mode: the setting is ignored", 0, 1, contour, 1},
    };
    for (const tcase& c : cases) {
        TearDown();
        SetUp();
        rec_.clear();
        g_pocket_state.pocket_stock_mode = c.stock_mode;
        g_pocket_state.pocket_stock_movement = c.movement;
        EXPECT_EQ(pocket_traverse_default(1, 1.0, 0), 1) << c.name;
        EXPECT_EQ(pocket_tree_flag(0), tree_state_done) << c.name;
        EXPECT_EQ(cuts_after_first_ring(), c.after_inner) << c.name;
        EXPECT_EQ(rec_.count_prefix("pbegin"), c.passes) << c.name;
    }
}

TEST_F(StockTraverse, OutsideInSelectionMovesTheLinkToo) {
    // The outside-in traversal links to the outer ring by the forward search; under rapid stock
    // moves its entry goes to the start of the cutting run, so no feed move lands inside the
    // open bottom.
    for (int movement : {0, 1}) {
        TearDown();
        SetUp();
        rec_.clear();
        g_pocket_state.pocket_stock_mode = 1;
        g_pocket_state.pocket_stock_movement = movement;
        EXPECT_EQ(pocket_traverse_outside_in(1, 1.0, 0), 1) << movement;
        EXPECT_EQ(g_pocket_state.pocket_last_error, 0) << movement;
        const std::vector<std::string> cuts = cuts_after_first_ring();
        const bool on_open_bottom = std::any_of(cuts.begin(), cuts.end(), [](const std::string& l) {
            return l.size() > 6 && l.compare(l.size() - 2, 2, " 0") == 0 && l != "fxy 0 0" && l != "fxy 20 0";
        });
        EXPECT_EQ(on_open_bottom, movement == 0) << movement;
    }
}

}  // namespace
}  // namespace tarnwick
