// Level contour ordering: the single-contour shortcut, shared entry points over levels and
// their withdrawal by secondary boundaries, pockets with islands, boss entry and inner points,
// the nearest-neighbour order of mode 17 and the failed entry search.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "zlevel/finish/zorder.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

struct box_def {
    double x0, y0, x1, y1, z;
    int material_inside = 0;
    std::uint32_t flags = 0;
};

void append_box(zpath_list* list, const box_def& b) {
    zpath_owner zp{zpath_new(4)};
    ASSERT_NE(zp, nullptr);
    const float c[3] = {0, 0, 0};
    const float xs[4] = {float(b.x0), float(b.x1), float(b.x1), float(b.x0)};
    const float ys[4] = {float(b.y0), float(b.y0), float(b.y1), float(b.y1)};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(zpath_add_point(zp.get(), xs[i], ys[i], c, i, 1), 1);
    zp->z = b.z;
    zp->closed = 1;
    zp->material_inside = b.material_inside;
    zp->flags = b.flags;
    ASSERT_EQ(zpath_list_append_copy(list, zp.get()), 1);
    list->items[list->count - 1].material_inside = b.material_inside;
    list->items[list->count - 1].flags = b.flags;
}

zpath_list_owner order_list(const std::vector<box_def>& boxes) {
    zpath_list_owner list{zpath_list_new(8)};
    EXPECT_NE(list, nullptr);
    for (const box_def& b : boxes) append_box(list.get(), b);
    return list;
}

bool inside(const zPath& zp, double x, double y) { return zpath_contains_point({x, y}, &zp) != 0; }

TEST(ZpathOrder, NullEmptyAndSingle) {
    EXPECT_EQ(zpath_list_order(nullptr, 2), 0);
    zpath_list_owner empty{zpath_list_new(3)};
    EXPECT_EQ(zpath_list_order(empty.get(), 2), 0);
    for (int mode : {2, 6, 17}) {
        auto list = order_list({{0, 0, 10, 10, 5.0}});
        EXPECT_EQ(zpath_list_order(list.get(), mode), 1) << mode;
        EXPECT_EQ(list->items[0].entry_index, INT_MAX) << "nothing else is done";
    }
}

TEST(ZpathOrder, TwoLevelsShareOneEntryPoint) {
    // Given lowest first: the ordering puts the upper level first, both with entry 0.
    for (int mode : {2, 6}) {
        auto list = order_list({{0, 0, 10, 10, 3.0}, {0, 0, 10, 10, 5.0}});
        ASSERT_EQ(zpath_list_order(list.get(), mode), 1) << mode;
        EXPECT_DOUBLE_EQ(list->items[0].z, 5.0);
        EXPECT_DOUBLE_EQ(list->items[1].z, 3.0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list->items[i].entry_index, 0);
            EXPECT_TRUE(inside(list->items[i], list->items[i].entry_x, list->items[i].entry_y));
            EXPECT_EQ(list->items[i].inner_index, INT_MAX) << "pockets get no inner point";
        }
    }
}

TEST(ZpathOrder, SecondaryBoundaryGetsItsOwnEntryPoint) {
    for (int secondary_level : {0, 1}) {
        std::vector<box_def> boxes{{0, 0, 10, 10, 5.0}, {0, 0, 10, 10, 3.0}};
        boxes[static_cast<std::size_t>(secondary_level)].flags = zpath_flag_secondary_bound;
        auto list = order_list(boxes);
        ASSERT_EQ(zpath_list_order(list.get(), 2), 1);
        EXPECT_NE(list->items[0].entry_index, list->items[1].entry_index) << secondary_level;
        EXPECT_DOUBLE_EQ(list->items[0].z, 5.0);
    }
}

TEST(ZpathOrder, PocketWithIslandShareGroupAndEntry) {
    // The island's left edge lies 2 inside the pocket's, so the entry point near the pocket's
    // corner misses it.
    auto list = order_list({{2, 2, 8, 8, 5.0, 1}, {0, 0, 10, 10, 5.0, 0}});
    ASSERT_EQ(zpath_list_order(list.get(), 2), 1);
    ASSERT_EQ(list->items[0].entry_index, list->items[1].entry_index);
    const zPath& pocket = list->items[0].material_inside == 0 ? list->items[0] : list->items[1];
    const zPath& island = list->items[0].material_inside == 0 ? list->items[1] : list->items[0];
    EXPECT_EQ(pocket.material_inside, 0) << "pocket sorts first";
    EXPECT_TRUE(inside(pocket, pocket.entry_x, pocket.entry_y));
    EXPECT_FALSE(inside(island, pocket.entry_x, pocket.entry_y));
}

TEST(ZpathOrder, BossEntryLeftOfItAndInnerPointInside) {
    // Two bosses of one level share a parent (the level itself) and so one group; the entry
    // point lies 0.1 left of the first boss's leftmost point, and each boss gets an inner point
    // of its own.
    auto list = order_list({{4, 1, 6, 3, 5.0, 1}, {10, 1, 12, 3, 5.0, 1}});
    ASSERT_EQ(zpath_list_order(list.get(), 6), 1);
    for (int i = 0; i < 2; ++i) {
        const zPath& boss = list->items[i];
        EXPECT_EQ(boss.entry_index, 0);
        EXPECT_NEAR(boss.entry_x, 3.9, 1e-6);
        EXPECT_NEAR(boss.entry_y, 1.0, 1e-6);
        EXPECT_EQ(boss.inner_index, i) << "ordered by inner point";
        EXPECT_TRUE(inside(boss, boss.inner_x, boss.inner_y)) << i;
    }
    EXPECT_DOUBLE_EQ(list->items[0].min_x, 4.0);
}

TEST(ZpathOrder, PocketBelowLendsItsEntryToBossAbove) {
    // A point made for a pocket of the lower level suits a boss above it when it lies outside
    // the boss: both levels form one run.
    auto list = order_list({{4, 1, 6, 3, 5.0, 1}, {20, 1, 22, 3, 4.0, 0}});
    ASSERT_EQ(zpath_list_order(list.get(), 2), 1);
    EXPECT_EQ(list->items[0].entry_index, list->items[1].entry_index);
    EXPECT_TRUE(inside(list->items[1], list->items[0].entry_x, list->items[0].entry_y));
}

TEST(ZpathOrder, NearestNeighbourPerLevelHighestFirst) {
    auto list = order_list({{0, 0, 0.5, 0.5, 1.0}, {10, 0, 10.5, 0.5, 5.0}, {0, 0, 0.5, 0.5, 5.0},
                           {1, 0, 1.5, 0.5, 5.0}});
    ASSERT_EQ(zpath_list_order(list.get(), 17), 1);
    const double want[4][2] = {{0, 5.0}, {1, 5.0}, {10, 5.0}, {0, 1.0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(list->items[i].min_x, want[i][0]) << i;
        EXPECT_DOUBLE_EQ(list->items[i].z, want[i][1]) << i;
    }
}

TEST(ZpathOrder, FailedEntrySearchLeavesListSortedByHeight) {
    // A flat sliver has no inside: the walk towards the incentre gives up.
    auto list = order_list({{0, 0, 10, 10, 1.0}, {0, 0, 10, 10, 2.0}});
    zPath& sliver = list->items[1];
    sliver.count = 0;
    const float c[3] = {0, 0, 0};
    for (float x : {0.0f, 5.0f, 10.0f}) ASSERT_EQ(zpath_add_point(&sliver, x, 0.0f, c, 1, 1), 1);
    pt2 p{};
    EXPECT_EQ(zpath_entry_point(&sliver, &p), zorder_err_entry);
    EXPECT_EQ(zpath_inner_point(&sliver, &p), zorder_err_inner);
    EXPECT_EQ(zpath_list_order(list.get(), 2), zorder_err_entry);
    EXPECT_DOUBLE_EQ(list->items[0].z, 2.0);
    EXPECT_DOUBLE_EQ(list->items[1].z, 1.0);
}

TEST(ZpathOrder, GroupFindPointNeedsInsidePocketsAndOutsideBosses) {
    auto list = order_list({{0, 0, 10, 10, 5.0, 0}, {2, 2, 4, 4, 5.0, 1}});
    const pt2 pts[3] = {{5, 5}, {3, 3}, {20, 20}};
    int index = -1;
    EXPECT_EQ(zpath_group_find_point(list.get(), 0, 2, pts, 3, &index), 1);
    EXPECT_EQ(index, 0) << "(20,20) is outside the pocket, (3,3) inside the boss";
    EXPECT_EQ(zpath_group_find_point(list.get(), 0, 2, pts + 1, 2, &index), 0);
}

}  // namespace
}  // namespace tarnwick
