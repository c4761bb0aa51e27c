// The 2D segment collision tree against a brute-force pair search: node counts, widened leaf
// boxes, the query modes and the handler hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "contact/wcoll2d.h"
#include "cycle/base/alloc_fault.h"
#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "geom/tlist.h"

namespace tarnwick {
namespace {

struct tree_free {
    void operator()(wcoll2d_tree* t) const { (void)counted_array_free(&t->head); }
};
using tree_owner = std::unique_ptr<wcoll2d_tree, tree_free>;

tree_owner build(const std::vector<seg2>& s, double tol = 0.0) {
    return tree_owner(wcoll2d_build(s.data(), static_cast<std::int32_t>(s.size()), tol, nullptr));
}

using pair_set = std::set<std::pair<int, int>>;

pair_set collected(const counted_array* list) {
    pair_set out;
    const auto* items = static_cast<const std::int32_t*>(list->items);
    for (int k = 0; k < list->count; ++k) out.emplace(items[2 * k], items[2 * k + 1]);
    return out;
}

TEST(SegTree, NodeCountsAndOneItem) {
    struct count_case {
        std::int32_t n, nodes;
    };
    for (const count_case& c : {count_case{1, 1}, count_case{2, 3}, count_case{3, 6},
                                count_case{4, 7}, count_case{5, 11}, count_case{8, 15}})
        EXPECT_EQ(wcoll2d_node_count(c.n), c.nodes) << c.n;
    const std::vector<seg2> one{{0, 0, 1, 1}};
    auto t = build(one, 0.5);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->head.capacity, 1);
    EXPECT_EQ(t->head.count, 1);
    EXPECT_EQ(t->root, static_cast<wcoll2d_node*>(t->head.items));
    EXPECT_EQ(t->root->first, nullptr);
    EXPECT_EQ(t->root->item, 0);
    EXPECT_EQ(t->root->box[0], -0.5);
    EXPECT_EQ(t->root->box[3], 1.5);
    EXPECT_EQ(t->m[0], 1.0);
    EXPECT_EQ(t->m[1], 0.0);
    EXPECT_EQ(t->m[3], 1.0);
    // The same segment in both trees.
    auto u = build(one);
    EXPECT_EQ(wcoll2d_query(t.get(), u.get(), 0, nullptr, nullptr), 1);
}

TEST(SegTree, BadInputAndMemory) {
    const std::vector<seg2> s{{0, 0, 1, 1}, {1, 0, 0, 1}};
    EXPECT_EQ(wcoll2d_build(nullptr, 2, 0.0, nullptr), nullptr);
    EXPECT_EQ(wcoll2d_build(s.data(), 0, 0.0, nullptr), nullptr);
    EXPECT_EQ(wcoll2d_build(s.data(), -3, 0.0, nullptr), nullptr);
    for (int k = 1; k <= 2; ++k) {
        alloc_fault_arm(k);
        EXPECT_EQ(wcoll2d_build(s.data(), 2, 0.0, nullptr), nullptr);
        alloc_fault_arm(0);
        EXPECT_EQ(error_last_code(), -1) << "allocation " << k;
    }
}

// A pair that the collecting mode cannot append ends the query as a failure: the list lacks
// it, so the caller must not read the list as every pair.
TEST(SegTree, CollectingModeReportsAFailedAppend) {
    // Both diagonals of the square cross both of its midlines: four pairs.
    const std::vector<seg2> a{{0, 0, 4, 4}, {0, 4, 4, 0}};
    const std::vector<seg2> b{{0, 2, 4, 2}, {2, 0, 2, 4}};
    auto ta = build(a);
    auto tb = build(b);
    counted_array* pairs = pair_list_new(1);
    ASSERT_NE(pairs, nullptr);
    const std::int32_t room = pairs->capacity;
    ASSERT_LT(room, 4);
    (void)error_reset();
    alloc_fault_arm(1);  // the first growth of the list fails
    const int r = wcoll2d_query(ta.get(), tb.get(), 1, nullptr, pairs);
    alloc_fault_arm(0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(pairs->count, room) << "the query stopped at the first pair it could not keep";
    EXPECT_EQ(error_last_code(), -1);
    EXPECT_STREQ(error_last_source(), wcoll2d_source);
    // With room to grow, the same query collects all four.
    pairs->count = 0;
    EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 1, nullptr, pairs), 1);
    EXPECT_EQ(pairs->count, 4);
    (void)counted_array_free(pairs);
}

TEST(SegTree, ToleranceWidensBoxesNotThePairTest) {
    const std::vector<seg2> a{{0, 0, 10, 0}};
    const std::vector<seg2> b{{0, 0.15, 10, 0.15}};
    auto ta = build(a, 0.1);
    auto tb = build(b, 0.1);
    // Boxes [-0.1, 0.1] and [0.05, 0.25] in y overlap...
    EXPECT_LT(tb->root->box[1], ta->root->box[3]);
    // ...but the segments do not touch: the default handler answers 0, in every mode.
    counted_array* pairs = pair_list_new(4);
    EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 1, nullptr, pairs), 0);
    EXPECT_EQ(pairs->count, 0);
    // A handler that accepts every pair of overlapping boxes sees this one.
    int calls = 0;
    const wcoll2d_pair_handler any{[](const wcoll2d_tree*, const wcoll2d_node*, const wcoll2d_tree*,
                                      const wcoll2d_node*, void* user) {
                                       ++*static_cast<int*>(user);
                                       return 1;
                                   },
                                   &calls};
    EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 0, &any, nullptr), 1);
    EXPECT_EQ(calls, 1);
    (void)counted_array_free(pairs);
}

TEST(SegTree, CollectingModeMatchesBruteForce) {
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(0.0, 20.0), d(-3.0, 3.0);
    for (int round = 0; round < 20; ++round) {
        std::vector<seg2> a, b;
        const int na = 1 + static_cast<int>(g() % 40), nb = 1 + static_cast<int>(g() % 40);
        for (int k = 0; k < na; ++k) {
            const double x = u(g), y = u(g);
            a.push_back({x, y, x + d(g), y + d(g)});
        }
        for (int k = 0; k < nb; ++k) {
            const double x = u(g), y = u(g);
            b.push_back({x, y, x + d(g), y + d(g)});
        }
        // A shared end point: touching counts.
        b.push_back({a[0].x2, a[0].y2, a[0].x2 + 1.0, a[0].y2 - 2.0});
        pair_set expected;
        for (int i = 0; i < static_cast<int>(a.size()); ++i)
            for (int j = 0; j < static_cast<int>(b.size()); ++j)
                if (geocalc_segs_intersect(a[i], b[j]) != 0) expected.emplace(i, j);
        auto ta = build(a, 0.01);
        auto tb = build(b, 0.01);
        counted_array* pairs = pair_list_new(2);
        EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 1, nullptr, pairs), expected.empty() ? 0 : 1);
        EXPECT_EQ(pairs->count, static_cast<int>(expected.size())) << "each pair once";
        EXPECT_EQ(collected(pairs), expected) << "round " << round;
        EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 0, nullptr, nullptr), expected.empty() ? 0 : 1);
        // Mode 2 visits every pair; without a growing list it reports 0.
        EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 2, nullptr, nullptr), 0);
        (void)counted_array_free(pairs);
    }
}

TEST(SegTree, PlacementAndShiftMoveTheSegments) {
    const std::vector<seg2> a{{0, 0, 1, 0}};
    const std::vector<seg2> b{{0, 5, 1, 5}};
    auto ta = build(a);
    auto tb = build(b);
    EXPECT_EQ(wcoll2d_query(ta.get(), tb.get(), 0, nullptr, nullptr), 0);
    // The pair test places each item by its tree: b shifted down onto a crosses it...
    tb->ty = -5.0;
    tb->tx = 0.5;
    const wcoll2d_node* la = ta->root;
    const wcoll2d_node* lb = tb->root;
    EXPECT_EQ(wcoll2d_seg_pair(ta.get(), la, tb.get(), lb, nullptr), 1);
    // ...and a rotation by 90 degrees turns a onto the y axis, away from the shifted b.
    ta->m[0] = 0.0;
    ta->m[1] = -1.0;
    ta->m[2] = 1.0;
    ta->m[3] = 0.0;
    ta->tx = -3.0;
    EXPECT_EQ(wcoll2d_seg_pair(ta.get(), la, tb.get(), lb, nullptr), 0);
    double box[4] = {};
    EXPECT_EQ(wcoll2d_seg_box(box, ta.get(), la), box);
    EXPECT_EQ(box[0], -3.0);
    EXPECT_EQ(box[1], 0.0);
    EXPECT_EQ(box[2], -3.0);
    EXPECT_EQ(box[3], 1.0);
}

}  // namespace
}  // namespace tarnwick
