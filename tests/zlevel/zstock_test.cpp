// Stock pockets: splitting at gaps, the height and box order, nested pockets kept behind their
// parent, the split order without strategy and the one-pocket set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zlevel/finish/zstock.h"

namespace tarnwick {
namespace {

// Appends the closed square [x, x + a] x [y, y + a] at height z, shifted by gap at its start.
void add_square(pkont3d* pk, double x, double y, double a, double z, double gap = 0.0) {
    // Only the first corner moves by gap. The last corner repeats the unshifted start, so the
    // fourth segment still ends exactly at (x, y) and a nonzero gap leaves the square open by that
    // amount.
    const double c[5][2] = {{x + gap, y}, {x + a, y}, {x + a, y + a}, {x, y + a}, {x, y}};
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(pkont3d_add(pk, seg3{c[i][0], c[i][1], z, c[i + 1][0], c[i + 1][1], z}, vec3{0, 0, 0}, 7, 8), 0);
}

// Owns the pocket set of one test and frees it when the scope ends, also when a failed ASSERT
// returns early. The pointer is null before the first split and again once the set is popped
// empty, so the free is also called with null.
struct set_holder {
    dynarray* set = nullptr;
    ~set_holder() { stockpocket_set_free(set); }
};

// Empties the set through one reused contour, so the results come in pop order. The height is read
// from a pocket's first segment.
std::vector<double> pop_heights_x(set_holder& h, std::vector<double>* xs = nullptr) {
    std::vector<double> out;
    pkont3d_owner pk{pkont3d_new(8)};
    while (stockpocket_pop(&h.set, pk.get()) == 1) {
        out.push_back(pk->segments[0].z1);
        // The second side of a square starts at its right edge, so this records x + a: 60 for the
        // square of side 10 at x 50.
        if (xs != nullptr) xs->push_back(pk->segments[1].x1);
    }
    // Pop takes the address of the pointer because it clears it when the set runs out.
    EXPECT_EQ(h.set, nullptr);
    return out;
}

TEST(StockPocket, SplitAtGaps) {
    struct gap_case {
        double gap;
        int pockets;
    };
    // The two gaps bracket the splitting distance: 0.002 starts a new pocket, 0.0005 still counts
    // as connected.
    for (const gap_case& c : {gap_case{0.002, 2}, gap_case{0.0005, 1}}) {
        pkont3d_owner pk{pkont3d_new(8)};
        // The second square's first segment starts gap away from the first square's end.
        add_square(pk.get(), 0, 0, 10, 1.0);
        const seg3 s{c.gap, 0, 1.0, 10, 0, 1.0};
        ASSERT_GE(pkont3d_add(pk.get(), s, vec3{0, 0, 0}, 1, 2), 0);
        set_holder h;
        ASSERT_EQ(stockpocket_split(&h.set, pk.get()), 1);
        EXPECT_EQ(h.set->count, c.pockets) << c.gap;
    }
    pkont3d_owner empty{pkont3d_new(4)};
    set_holder h;
    EXPECT_EQ(stockpocket_split(&h.set, empty.get()), 0);
}

TEST(StockPocket, OrderHeightThenLowestXLargerFirst) {
    for (int strategy : {0, 1}) {
        pkont3d_owner pk{pkont3d_new(8)};
        set_holder h;
        // Heights and x both rise in split order, so the sorted order is its exact reverse and an
        // untouched set cannot pass for a sorted one.
        for (auto [x, z] : std::vector<std::pair<double, double>>{{0, 1}, {50, 1}, {100, 5}}) {
            ASSERT_EQ(pkont3d_reset(pk.get()), 1);
            add_square(pk.get(), x, 0, 10, z);
            ASSERT_EQ(stockpocket_split(&h.set, pk.get()), 1);
        }
        testing::internal::CaptureStderr();
        // The sort reports 1 and writes its log line under both strategies, even though strategy 0
        // leaves the order as it was.
        EXPECT_EQ(stockpocket_sort(h.set, 1.0, strategy), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("ruppkvx_data_sort in ", 0), 0u) << err;
        EXPECT_NE(err.find("  3 Eintraege \n"), std::string::npos) << err;
        std::vector<double> xs;
        const auto z = pop_heights_x(h, &xs);
        if (strategy == 0) {
            EXPECT_EQ(z, (std::vector<double>{1, 1, 5}));  // split order
        } else {
            EXPECT_EQ(z, (std::vector<double>{5, 1, 1}));
            EXPECT_DOUBLE_EQ(xs[1], 60.0);  // the pocket at x 50 first
        }
    }
}

TEST(StockPocket, NestedPocketAfterItsParent) {
    pkont3d_owner pk{pkont3d_new(8)};
    set_holder h;
    // The inner pocket is lower; an unrelated pocket far away sits between them in height.
    add_square(pk.get(), 0, 0, 100, 10);
    ASSERT_EQ(stockpocket_split(&h.set, pk.get()), 1);
    ASSERT_EQ(pkont3d_reset(pk.get()), 1);
    add_square(pk.get(), 40, 40, 10, 2);
    ASSERT_EQ(stockpocket_split(&h.set, pk.get()), 1);
    ASSERT_EQ(pkont3d_reset(pk.get()), 1);
    add_square(pk.get(), 500, 500, 10, 5);
    ASSERT_EQ(stockpocket_split(&h.set, pk.get()), 1);
    pocket_pair_matrix* m = pocket_pair_matrix_new(3);
    ASSERT_NE(m, nullptr);
    auto* p = reinterpret_cast<stock_pocket*>(h.set->items);
    // The overlap call finds a pair's matrix cell through these indices, so they must be set first
    // and stay below the matrix size of 3.
    for (int i = 0; i < 3; ++i) p[i].contour->reserved1 = i;
    // 0 means the pockets overlap (the second lies inside the first), 1 that they are apart. The
    // same value is stored at row * 3 + column, here with the later pocket as row.
    EXPECT_EQ(stockpocket_overlap(&p[0], &p[1], m, 1.0), 0);
    EXPECT_EQ(stockpocket_overlap(&p[0], &p[2], m, 1.0), 1);
    EXPECT_EQ(m->bytes[1 * 3 + 0], 0);
    EXPECT_EQ(m->bytes[2 * 3 + 0], 1);
    pocket_pair_matrix_free(m);
    testing::internal::CaptureStderr();
    ASSERT_EQ(stockpocket_sort(h.set, 1.0, 1), 1);
    (void)testing::internal::GetCapturedStderr();
    const auto z = pop_heights_x(h);
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[0], 10.0);
    // Only parent before nested is required. Where the unrelated pocket at height 5 comes relative
    // to the nested one is left open.
    EXPECT_LT(std::find(z.begin(), z.end(), 10.0), std::find(z.begin(), z.end(), 2.0));
}

TEST(StockPocket, SinglePocketNotReordered) {
    pkont3d_owner pk{pkont3d_new(8)};
    add_square(pk.get(), 0, 0, 10, 1.0);
    set_holder h;
    ASSERT_EQ(stockpocket_split(&h.set, pk.get()), 1);
    testing::internal::CaptureStderr();
    // With one pocket there is nothing to order: the sort returns 0 and stays silent, unlike the 1
    // and the log line for several pockets.
    EXPECT_EQ(stockpocket_sort(h.set, 1.0, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Created with 2 but receives four segments, so the pop must not depend on the size the
    // receiver was created with.
    pkont3d_owner out{pkont3d_new(2)};
    ASSERT_EQ(stockpocket_pop(&h.set, out.get()), 1);
    EXPECT_EQ(out->count, 4);
    EXPECT_EQ(out->first_tags[0], 7);
    EXPECT_EQ(stockpocket_pop(&h.set, out.get()), 0);
    EXPECT_EQ(h.set, nullptr);
}

}  // namespace
}  // namespace tarnwick
