// Set-up steps of the layer offsets: the pocket contour pass's level-0 nodes that start behind
// the first run of open elements, and the relaxed offset checks that the open pocket mode
// keeps only up to the island offsets.
#include <gtest/gtest.h>

#include <vector>

#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/layer_offsets.h"
#include "pocket/strategy/strategy_open.h"

namespace tarnwick {
namespace {

using offsets_contour = std::vector<pocket_element>;

// A closed polygon of unit steps around a 6 x 1 box (eight lines), tagged as given.
offsets_contour tagged_ring(const std::vector<int>& tags) {
    const pt2 p[] = {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {6, 1}, {4, 1}, {2, 1}, {0, 1}};
    offsets_contour c;
    for (int i = 0; i < 8; ++i) {
        const pt2 a = p[i];
        const pt2 b = p[(i + 1) % 8];
        c.push_back(elem_make_line(a.x, a.y, b.x, b.y, tags[static_cast<std::size_t>(i)]));
    }
    return c;
}

void put_offsets(const char* layer, const offsets_contour& c, int mark) {
    layer_entry h{};
    h.count = static_cast<int>(c.size());
    h.ccw = contour_orientation(c.data(), h.count) == 1 ? 1 : 0;
    h.left_side = h.ccw;
    h.pocket_mark = static_cast<std::int16_t>(mark);
    ASSERT_EQ(layer_insert(layer, c.data(), &h, -1), 1);
}

class LayerOffsetSetup : public ::testing::Test {
protected:
    void SetUp() override {
        pocket_set_epsilon(1e-4);
        g_pocket_state.pocket_scale = 1.0;
        ASSERT_EQ(layer_fresh("MAIN"), 1);
        ASSERT_EQ(pocket_tree_init(1), 1);
    }
    void TearDown() override {
        (void)layer_free("MAIN");
        (void)layer_free("GKT");
        (void)pocket_tree_free();
        g_pocket_state.pocket_open_mode = 0;
        offset_stock_flag_set(0);
    }
};

TEST_F(LayerOffsetSetup, MarkedContoursBecomeNodesStartingBehindTheirOpenRun) {
    struct rotate_case {
        const char* what;
        std::vector<int> tags;
        double start_x;  // x of the node copy's first point (y is 0 for all cases here)
        double start_y;
        int main_tag;    // the tag every MAIN element has afterwards
    };
    const rotate_case cases[] = {
        {"no open element: unchanged", {3, 3, 3, 3, 3, 3, 3, 3}, 0, 0, 3},
        {"open run in the middle", {5, -1, -1, 5, 5, 5, 5, 5}, 6, 0, 5},
        {"contour starting open", {-1, -1, 7, 7, 7, 7, 7, 7}, 4, 0, 7},
        {"last element open: unchanged", {2, 2, 2, 2, 2, 2, 2, -1}, 0, 0, 2},
        {"first non-negative tag wins", {-1, 4, 9, 9, 9, 9, 9, 9}, 2, 0, 4},
    };
    for (const rotate_case& rc : cases) {
        SCOPED_TRACE(rc.what);
        SetUp();
        put_offsets("MAIN", tagged_ring(rc.tags), 1);
        put_offsets("MAIN", tagged_ring({-1, -1, -1, -1, -1, -1, -1, -1}), 0);
        ASSERT_EQ(main_rotate_open_start(), 1);
        ASSERT_EQ(pocket_tree_node_count(), 1);
        std::vector<pocket_element> node(10);
        ASSERT_GE(pocket_tree_read_contour(0, node.data()), 0);
        const pt2 s = elem_start(node[0]);
        EXPECT_NEAR(s.x, rc.start_x, 1e-12);
        EXPECT_NEAR(s.y, rc.start_y, 1e-12);
        layer_entry h{};
        ASSERT_GE(layer_get_header("MAIN", &h, 0), 0);
        for (int k = 0; k < h.count; ++k) EXPECT_EQ(h.elems[k].tag, rc.main_tag) << k;
        // An all-open contour has no tag to spread and is no node.
        ASSERT_GE(layer_get_header("MAIN", &h, 1), 0);
        for (int k = 0; k < h.count; ++k) EXPECT_EQ(h.elems[k].tag, -1);
        TearDown();
    }
}

TEST_F(LayerOffsetSetup, OpenPocketModeRelaxesTheChecksOnlyUpToTheIslands) {
    put_offsets("MAIN", tagged_ring({0, 0, 0, 0, 0, 0, 0, 0}), 0);
    const double allowances[2] = {0, 0};
    for (const int open_mode : {0, 1}) {
        g_pocket_state.pocket_open_mode = open_mode;
        offset_stock_flag_set(1);
        ASSERT_EQ(island_offsets(0.5, allowances, 1), 1);
        EXPECT_EQ(g_pocket_state.offset_stock_flag, open_mode == 0 ? 1 : 0) << open_mode;
    }
}

}  // namespace
}  // namespace tarnwick
