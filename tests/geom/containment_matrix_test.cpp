// Containment matrix: both cells of every decision, depths and direct containers of nested
// sets (against a brute-force oracle over random nestings), and the degenerate sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "geom/containment_matrix.h"

namespace tarnwick {
namespace {

TEST(ContainmentMatrix, SquareWithASquareInside) {
    const containment_matrix_owner m(containment_matrix_new(2));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->cells, nullptr);
    containment_matrix_set_inside(m.get(), 1, 0);
    EXPECT_EQ(m->cells[1 * 2 + 0], 1);
    EXPECT_EQ(m->cells[0 * 2 + 1], -1);
    EXPECT_EQ(m->cells[0], 0);
    EXPECT_EQ(m->cells[3], 0);
    EXPECT_EQ(containment_depth(m.get(), 1), 1);
    EXPECT_EQ(containment_depth(m.get(), 0), 0);
    EXPECT_EQ(containment_direct_parent(m.get(), 1), 0);
    EXPECT_EQ(containment_direct_parent(m.get(), 0), -1);
}

TEST(ContainmentMatrix, ThreeNestedGiveTheMiddleAsDirectParent) {
    // Contour 0 holds 2, which holds 1: the innermost (1) has depth 2 and its direct parent is
    // the middle one, not the first container in index order.
    const containment_matrix_owner m(containment_matrix_new(3));
    containment_matrix_set_inside(m.get(), 1, 0);
    containment_matrix_set_inside(m.get(), 1, 2);
    containment_matrix_set_inside(m.get(), 2, 0);
    EXPECT_EQ(containment_depth(m.get(), 1), 2);
    EXPECT_EQ(containment_direct_parent(m.get(), 1), 2);
    EXPECT_EQ(containment_direct_parent(m.get(), 2), 0);
    EXPECT_EQ(containment_direct_parent(m.get(), 0), -1);
}

TEST(ContainmentMatrix, DegenerateSizesAndIndexes) {
    const containment_matrix_owner empty(containment_matrix_new(0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->cells, nullptr);
    EXPECT_EQ(containment_direct_parent(empty.get(), 0), -1);
    EXPECT_EQ(containment_matrix_new(-1), nullptr);
    EXPECT_EQ(containment_direct_parent(nullptr, 0), -1);
    containment_matrix_free(nullptr);

    const containment_matrix_owner m(containment_matrix_new(2));
    containment_matrix_set_inside(m.get(), 0, 0);   // ignored
    containment_matrix_set_inside(m.get(), 0, 5);   // ignored
    containment_matrix_set_inside(m.get(), -1, 1);  // ignored
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->cells[i], 0);
    EXPECT_EQ(containment_direct_parent(m.get(), 2), -1);
    EXPECT_EQ(containment_direct_parent(m.get(), -1), -1);
}

// Random forests of contours: containment is "is an ancestor of"; the direct parent must be
// the tree parent whatever the numbering.
TEST(ContainmentMatrix, DirectParentIsTheTreeParentOfRandomForests) {
    std::mt19937 rng(4711u);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 12);
        std::vector<int> parent(static_cast<std::size_t>(n), -1);
        for (int i = 1; i < n; ++i) {
            const int p = static_cast<int>(rng() % static_cast<unsigned>(i + 1)) - 1;  // -1 .. i - 1
            parent[static_cast<std::size_t>(i)] = p;
        }
        // Renumber at random so that parents come after children as often as before.
        std::vector<int> label(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) label[static_cast<std::size_t>(i)] = i;
        std::shuffle(label.begin(), label.end(), rng);
        const containment_matrix_owner m(containment_matrix_new(n));
        for (int i = 0; i < n; ++i) {
            for (int a = parent[static_cast<std::size_t>(i)]; a >= 0; a = parent[static_cast<std::size_t>(a)])
                containment_matrix_set_inside(m.get(), label[static_cast<std::size_t>(i)],
                                              label[static_cast<std::size_t>(a)]);
        }
        for (int i = 0; i < n; ++i) {
            const int p = parent[static_cast<std::size_t>(i)];
            const int expected = p < 0 ? -1 : label[static_cast<std::size_t>(p)];
            ASSERT_EQ(containment_direct_parent(m.get(), label[static_cast<std::size_t>(i)]), expected)
                << "round " << round << " contour " << i;
        }
    }
}

}  // namespace
}  // namespace tarnwick
