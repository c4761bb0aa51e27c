// Chain ordering of level contours (mode 8): stacks of pockets become chains that go out one
// after another, bosses hang from the frames of their levels and the frames leave the list,
// a chain that would cross the contours already out waits, and the two failures.
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "zlevel/finish/zorder.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

struct contour_def {
    const char* name;
    std::vector<std::pair<double, double>> pts;
    double z;
    int material_inside = 0;
    bool free_only = false;
};

contour_def box(const char* name, double x0, double y0, double x1, double y1, double z, int material_inside = 0) {
    return {name, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, z, material_inside};
}

// The list in the given order; each contour's name is kept by its position in `defs`, found
// again through inner_index (which the chain ordering leaves alone).
zpath_list_owner chains_list(const std::vector<contour_def>& defs) {
    zpath_list_owner list{zpath_list_new(8)};
    EXPECT_NE(list, nullptr);
    for (std::size_t k = 0; k < defs.size(); ++k) {
        const contour_def& d = defs[k];
        zpath_owner zp{zpath_new(4)};
        EXPECT_NE(zp, nullptr);
        const float c[3] = {0, 0, 0};
        for (std::size_t i = 0; i < d.pts.size(); ++i)
            EXPECT_EQ(zpath_add_point(zp.get(), float(d.pts[i].first), float(d.pts[i].second), c,
                                      d.free_only ? zpath_ref_free : int(i), 1),
                      1);
        zp->z = d.z;
        zp->closed = 1;
        zp->material_inside = d.material_inside;
        zp->inner_index = static_cast<std::int32_t>(k);
        EXPECT_EQ(zpath_list_append_copy(list.get(), zp.get()), 1);
        list->items[list->count - 1].material_inside = d.material_inside;
    }
    return list;
}

struct outcome {
    std::vector<std::string> names;
    std::vector<int> entries;
};

outcome read_back(const zpath_list* list, const std::vector<contour_def>& defs) {
    outcome o;
    for (int i = 0; i < list->count; ++i) {
        const zPath& zp = list->items[i];
        EXPECT_EQ(zp.flags & (zpath_flag_frame | zpath_flag_chain_frame), 0u) << "frames are gone";
        o.names.push_back(zp.inner_index >= 0 && zp.inner_index < int(defs.size()) ? defs[zp.inner_index].name
                                                                                   : "?");
        o.entries.push_back(zp.entry_index);
    }
    return o;
}

TEST(ZpathChains, ChainsOfContoursAndTheirOrder) {
    struct row {
        const char* what;
        std::vector<contour_def> contours;
        std::vector<std::string> order;
        std::vector<int> entries;
    };
    const row rows[] = {
        {"two pocket stacks: the one at the start first, each down through its levels",
         {box("B3", 21, 1, 29, 9, 3), box("A1", 2, 2, 8, 8, 1), box("A5", 0, 0, 10, 10, 5), box("B5", 20, 0, 30, 10, 5),
          box("A3", 1, 1, 9, 9, 3)},
         {"A5", "A3", "A1", "B5", "B3"},
         {0, 0, 0, 1, 1}},
        {"a boss growing downward: each level a chain of its own, top first",
         {box("L3", 3, 3, 7, 7, 3, 1), box("L5", 4, 4, 6, 6, 5, 1)},
         {"L5", "L3"},
         {0, 1}},
        {"pocket with an island: the upper level's pocket and island, then the lower pair together",
         {box("P5", 0, 0, 20, 20, 5), box("I5", 8, 8, 12, 12, 5, 1), box("P3", 1, 1, 19, 19, 3),
          box("I3", 7, 7, 13, 13, 3, 1)},
         {"P5", "I5", "P3", "I3"},
         {0, 1, 2, 2}},
        // After A the nearest chain is C, which starts outside A (so it is a chain of its own) but
        // crosses it; D, farther off and clear of A, goes first.
        {"a chain that crosses the contours already out waits",
         {box("A", 0, 0, 10, 10, 5), {"C", {{19, 1}, {19, 9}, {9, 9}, {9, 1}}, 3}, box("D", 30, 0, 40, 10, 3)},
         {"A", "D", "C"},
         {0, 1, 2}},
    };
    for (const row& r : rows) {
        zpath_list_owner list = chains_list(r.contours);
        ASSERT_EQ(zpath_list_order(list.get(), zorder_mode_chains), 1) << r.what;
        ASSERT_EQ(list->count, int(r.contours.size())) << r.what;
        const outcome o = read_back(list.get(), r.contours);
        EXPECT_EQ(o.names, r.order) << r.what;
        EXPECT_EQ(o.entries, r.entries) << r.what;
    }
}

TEST(ZpathChains, FrameIsAFreeRectangleOfTheChainOrdering) {
    zpath_owner f{zpath_frame_new(-10, -5, 20, 15, 3)};
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->contact_ref[i], zpath_ref_free);
    EXPECT_EQ(f->closed, 1);
    EXPECT_EQ(f->depth, -1);
    EXPECT_EQ(f->flags, zpath_flag_frame | zpath_flag_chain_frame);
    EXPECT_EQ(f->z, 3.0);
    EXPECT_EQ(f->min_x, -10.0);
    EXPECT_EQ(f->min_y, -5.0);
    EXPECT_EQ(f->max_x, 20.0);
    EXPECT_EQ(f->max_y, 15.0);
}

TEST(ZpathChains, FailuresLeaveTheContoursInLevelOrderWithoutFrames) {
    // A contour of free points only: -202 before anything is added.
    std::vector<contour_def> defs = {box("low", 0, 0, 10, 10, 3), box("high", 0, 0, 10, 10, 5)};
    defs[0].free_only = true;
    zpath_list_owner a = chains_list(defs);
    EXPECT_EQ(zpath_list_order(a.get(), zorder_mode_chains), zorder_err_free_only);
    ASSERT_EQ(a->count, 2);
    EXPECT_EQ(a->items[0].z, 5.0);
    EXPECT_EQ(a->items[0].entry_index, INT_MAX);

    // More chains than the table holds: -27, and the frame of the boss levels is gone again.
    const std::vector<contour_def> bosses = {box("L5", 4, 4, 6, 6, 5, 1), box("P5", 20, 0, 30, 10, 5),
                                             box("L3", 3, 3, 7, 7, 3, 1)};
    zpath_list_owner b = chains_list(bosses);
    EXPECT_EQ(zpath_order_chains(b.get(), {3, 0}, 2), zorder_err_chains);
    ASSERT_EQ(b->count, 3);
    const outcome o = read_back(b.get(), bosses);
    EXPECT_EQ(o.entries, (std::vector<int>{INT_MAX, INT_MAX, INT_MAX}));
    EXPECT_EQ(b->items[2].z, 3.0);
}

}  // namespace
}  // namespace tarnwick
