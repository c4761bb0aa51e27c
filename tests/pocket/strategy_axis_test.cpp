// The axis-parallel strategy: scan line counts, clipping by the contours, the zigzag chains with
// their alternating directions and the entry from the more open end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pocket/cycle/run_start.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/strategy_axis.h"
#include "testkit/pocket_moves.h"

namespace tarnwick {
namespace {

std::vector<pocket_element> axis_rect(double x0, double y0, double x1, double y1, const std::vector<int>& tags = {}) {
    const pt2 p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::vector<pocket_element> e;
    for (int i = 0; i < 4; ++i) {
        e.push_back(elem_make_line(p[i].x, p[i].y, p[(i + 1) % 4].x, p[(i + 1) % 4].y,
                                   static_cast<std::size_t>(i) < tags.size() ? tags[static_cast<std::size_t>(i)] : 0));
    }
    return e;
}

void put_axis(const char* layer, const std::vector<pocket_element>& e, int id) {
    layer_entry h{};
    h.count = static_cast<int>(e.size());
    h.ccw = contour_orientation(e.data(), h.count) > 0 ? 1 : 0;
    h.left_side = h.ccw;
    h.group = static_cast<std::int16_t>(id);
    ASSERT_EQ(layer_insert(layer, e.data(), &h, -1), 1);
}

TEST(ScanLines, CountTable) {
    struct tcase {
        double w;
        int lines;
    };
    // s = 2, R = 1: (w - 3) / 2 truncated towards zero, plus 2.
    for (const tcase c : {tcase{9, 5}, tcase{8.9, 4}, tcase{3, 2}, tcase{2, 2}, tcase{1.01, 2}, tcase{1, 1},
                          tcase{0.5, 1}, tcase{-0.99, 1}, tcase{-1, 0}, tcase{-5, 0}}) {
        const double seg[4] = {0, 0, 10, 0};
        const scan_list_owner list(scan_lines_build(seg, c.w, 1.0, 2.0));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, c.lines) << c.w;
        EXPECT_GE(list->capacity, scan_list_initial_min);
        for (int m = 0; m < list->count; ++m) {
            const scan_segment& s = list->items[m];
            EXPECT_EQ(s.line, m + 1);
            EXPECT_NEAR(s.start.y, 2.0 * (m + 1), 1e-12);  // on the left of the segment's direction
            EXPECT_NEAR(s.end.x - s.start.x, 10.0, 1e-12);
            EXPECT_EQ(s.start_contour, scan_line_none);
        }
    }
}

TEST(ScanLines, ListGrowsAndRenumbers) {
    const scan_list_owner list(scan_list_new(0));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 2500; ++i) {
        scan_segment s{};
        s.line = 3 + i % 5;
        ASSERT_GE(scan_list_append(list.get(), &s), 0);
    }
    EXPECT_EQ(list->count, 2500);
    EXPECT_GE(list->capacity, 2500);
    EXPECT_EQ(list->smallest, 3);
    EXPECT_EQ(list->largest, 7);
    scan_lines_renumber_reversed(list.get());
    EXPECT_EQ(list->items[0].line, 7);
    EXPECT_EQ(list->items[4].line, 3);
}

class AxisParallel : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_state_reset();  // the kernel as a pocket run starts it
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        g_pocket_state.pocket_tool_radius = 2.0;
        g_pocket_state.pocket_step_ratio = 0.6;
        g_pocket_state.pocket_stock_mode = 0;
        pocket_output_reset();
        g_pocket_state.pocket_moves = pocket_move_settings{};
        for (const char* l : {"MAIN", "GKT", "INSEL"}) ASSERT_EQ(layer_open(l), 1);
        ASSERT_EQ(pocket_tree_init(1), 1);
    }
    void TearDown() override {
        (void)pocket_tree_free();
        for (const char* l : {"MAIN", "GKT", "INSEL"}) (void)layer_free(l);
    }
    // The tree nodes that are scan passes (one line element tagged with a line number > 0).
    static std::vector<pocket_element> passes() {
        std::vector<pocket_element> out;
        for (int v = 0; v < pocket_tree_node_count(); ++v) {
            const pocket_tree_node* t = pocket_tree_node_at(v);
            std::vector<pocket_element> e(static_cast<std::size_t>(t->count));
            (void)pocket_tree_read_contour(v, e.data());
            if (e.size() == 1 && e[0].tag > 0) out.push_back(e[0]);
        }
        return out;
    }
};

TEST_F(AxisParallel, ClipKeepsInsidePiecesAndCutsAroundIslands) {
    const double seg[4] = {-1, 0, 41, 0};
    const scan_list_owner list(scan_lines_build(seg, 20, 1.0, 5.0));
    ASSERT_EQ(list->count, 4);  // y = 5, 10, 15, 20
    const std::vector<pocket_element> outline = axis_rect(0, 0, 40, 18);
    const std::vector<pocket_element> island = axis_rect(10, 8, 20, 12);
    ASSERT_EQ(scan_lines_clip(list.get(), outline.data(), 4, 0, 0), 1);
    ASSERT_EQ(list->count, 3);  // the line at y = 20 lies wholly outside and is dropped
    ASSERT_EQ(scan_lines_clip(list.get(), island.data(), 4, 1, 1), 1);
    ASSERT_EQ(list->count, 4);  // y = 10 is split around the island
    struct want {
        double y;
        double x0;
        double x1;
        int c0;
        int c1;
    };
    const want w[] = {{5, 0, 40, 0, 0}, {10, 0, 10, 0, 1}, {10, 20, 40, 1, 0}, {15, 0, 40, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const scan_segment& s = list->items[i];
        EXPECT_NEAR(s.start.y, w[i].y, 1e-9);
        EXPECT_NEAR(std::fmin(s.start.x, s.end.x), w[i].x0, 1e-9);
        EXPECT_NEAR(std::fmax(s.start.x, s.end.x), w[i].x1, 1e-9);
        EXPECT_EQ(s.start_contour, w[i].c0);
        EXPECT_EQ(s.end_contour, w[i].c1);
    }
    // A line that no contour cuts stays whole; one wholly inside an island goes.
    const std::vector<pocket_element> far = axis_rect(100, 100, 110, 110);
    ASSERT_EQ(scan_lines_clip(list.get(), far.data(), 4, 2, 1), 1);
    EXPECT_EQ(list->count, 4);
    EXPECT_NEAR(list->items[0].end.x - list->items[0].start.x, 40.0, 1e-9);
    const std::vector<pocket_element> cover = axis_rect(-5, 13, 45, 17);
    ASSERT_EQ(scan_lines_clip(list.get(), cover.data(), 4, 3, 1), 1);
    EXPECT_EQ(list->count, 3);
}

TEST_F(AxisParallel, ZigzagAlternatesAndEntersFromTheOpenEnd) {
    struct tcase {
        const char* name;
        std::vector<int> tags;
        int open_side;  // -1: first pass starts at small x, +1 at large x, 0 either
    };
    const tcase cases[] = {
        {"closed walls", {0, 0, 0, 0}, 0},
        {"left side open", {0, 0, 0, -1}, -1},
        {"right side open", {0, -1, 0, 0}, 1},
    };
    for (const tcase& c : cases) {
        SetUp();
        put_axis("MAIN", axis_rect(0, 0, 60, 20, c.tags), 0);
        ASSERT_EQ(axis_zigzag(2.0, 2.4), 1) << c.name;
        const std::vector<pocket_element> p = passes();
        ASSERT_EQ(p.size(), 8U) << c.name;  // (20 - 2.4 - 2) / 2.4 -> 6, plus 2
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            const double d0 = elem_end(p[i]).x - elem_start(p[i]).x;
            const double d1 = elem_end(p[i + 1]).x - elem_start(p[i + 1]).x;
            EXPECT_LT(d0 * d1, 0.0) << c.name << " pass " << i;
            EXPECT_NEAR(std::fabs(d0), 60.0, 1e-6) << c.name;
        }
        if (c.open_side != 0) {
            EXPECT_NEAR(elem_start(p[0]).x, c.open_side < 0 ? 0.0 : 60.0, 1e-6) << c.name;
        }
        // One chain: every pass after the first is reached by a link along the wall.
        EXPECT_EQ(pocket_tree_node_count(), 15) << c.name;
        TearDown();
    }
}

TEST_F(AxisParallel, IslandSplitsLinesAndEveryPieceIsCut) {
    // An island across the middle lines splits them; the pieces on both sides are all cut.
    put_axis("MAIN", axis_rect(0, 0, 60, 20), 0);
    put_axis("MAIN", axis_rect(20, 5, 40, 15), 1);
    ASSERT_EQ(axis_zigzag(2.0, 2.4), 1);
    const std::vector<pocket_element> p = passes();
    double covered = 0.0;
    for (const pocket_element& e : p) covered += elem_length(&e);
    // Lines at 2.4 .. 19.2 minus the island stretch on the four lines that cross it.
    EXPECT_NEAR(covered, 8 * 60.0 - 4 * 20.0, 1e-6);
}

TEST_F(AxisParallel, WholeLevelEmitsPasses) {
    put_axis("MAIN", axis_rect(0, 0, 60, 20), 0);
    put_axis("MAIN", axis_rect(20, 5, 40, 15), 1);
    (void)pocket_tree_free();
    testkit::pocket_move_recorder rec;
    ASSERT_EQ(pocket_axis_parallel(), 1);
    EXPECT_GT(rec.count_prefix("fxy"), 8);
    EXPECT_EQ(layer_count("INSEL"), 0);  // the island's passes were cut at the first segment
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

std::vector<pocket_element> node_elems(int v) {
    const pocket_tree_node* t = pocket_tree_node_at(v);
    std::vector<pocket_element> e(static_cast<std::size_t>(t->count));
    (void)pocket_tree_read_contour(v, e.data());
    return e;
}

TEST_F(AxisParallel, WallPassesOfAnOpenPocket) {
    // A 60 x 20 pocket with a wall only at the bottom: one pass one step-over off the wall,
    // the wall itself, and the contour inset by half the step-over there.
    put_axis("MAIN", axis_rect(0, 0, 60, 20, {0, -1, -1, -1}), 0);
    ASSERT_EQ(axis_prepare_walls(2.4, 1), 1);
    bool pass = false;
    bool wall = false;
    for (int v = 0; v < pocket_tree_node_count(); ++v) {
        for (const pocket_element& e : node_elems(v)) {
            const pt2 a = elem_start(e);
            const pt2 b = elem_end(e);
            if (std::fabs(a.y - 2.4) < 1e-6 && std::fabs(b.y - 2.4) < 1e-6 &&
                std::fabs(std::fabs(b.x - a.x) - 60) < 1e-6)
                pass = true;
            if (std::fabs(a.y) < 1e-9 && std::fabs(b.y) < 1e-9 && std::fabs(b.x - a.x - 60) < 1e-9) wall = true;
        }
    }
    EXPECT_TRUE(pass);
    EXPECT_TRUE(wall);
    layer_entry h{};
    ASSERT_GE(layer_get_header("MAIN", &h, 0), 0);
    std::vector<pocket_element> c(static_cast<std::size_t>(h.count));
    ASSERT_GE(layer_get("MAIN", c.data(), &h, 0), 0);
    pt2 mn{};
    pt2 mx{};
    contour_bbox(c.data(), h.count, &mn, &mx);
    EXPECT_NEAR(mn.y, 1.2, 1e-6);
    EXPECT_NEAR(mx.y, 20.0, 1e-6);
    for (const pocket_element& e : c) EXPECT_TRUE(e.tag < 0 || e.tag == 0);
}

TEST_F(AxisParallel, ClosedPocketGetsRingAndInset) {
    put_axis("MAIN", axis_rect(0, 0, 60, 20), 0);
    ASSERT_EQ(axis_prepare_walls(2.4, 1), 1);
    ASSERT_EQ(layer_count("INSEL"), 1);
    ASSERT_EQ(layer_count("GKT"), 1);
    layer_entry h{};
    ASSERT_GE(layer_get_header("GKT", &h, 0), 0);
    std::vector<pocket_element> g(static_cast<std::size_t>(h.count));
    ASSERT_GE(layer_get("GKT", g.data(), &h, 0), 0);
    pt2 mn{};
    pt2 mx{};
    contour_bbox(g.data(), h.count, &mn, &mx);
    EXPECT_NEAR(mn.x, 2.4, 1e-6);
    EXPECT_NEAR(mx.y, 17.6, 1e-6);
}

}  // namespace
}  // namespace tarnwick
