// A static tree of axis-aligned boxes for the question "which boxes touch this box": built once
// over n item boxes by splitting at the median, queried many times. The nesting of rings and
// contours, the self-crossing test of segment lists and the contour booleans use it to find
// the few pairs worth an exact test instead of testing every pair; a query costs about the
// depth of the tree plus the boxes it finds, so n queries cost about n log n plus the pairs.
//
// Boxes are closed (xmin, ymin, xmax, ymax): two boxes that share only an edge or a corner
// touch, exactly as the comparisons a <= b of the callers' own box tests say. A box with a NaN
// bound touches nothing (every comparison with NaN is false) and is left out of the tree; the
// loose query offers such boxes anyway, for callers whose own test rejects only on a definite
// comparison (x < xmin || x > xmax ...), which a NaN never gives.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnwick {

struct box_tree_node {
    double box[4];        // the union of the boxes below
    std::int32_t first;   // leaf: the first of its items in box_tree::items
    std::int32_t count;   // leaf: its number of items; 0 for an inner node
    std::int32_t left;    // inner node: the first child (the second follows it)
};

struct box_tree {
    std::vector<double> boxes;        // 4 per item, copied from the caller
    std::vector<std::int32_t> items;  // item numbers, grouped by leaf
    std::vector<box_tree_node> nodes; // nodes[0] is the root when there is one
    std::vector<std::int32_t> nan_items;  // items with a NaN bound, not in the tree
};

// Items per leaf: below this a node is not split.
inline constexpr std::int32_t box_tree_leaf_size = 8;
// The deepest a tree of int32 items can become by median splits is 32 levels; the query's
// pending-node stack holds one sibling per level.
inline constexpr std::size_t box_tree_stack_size = 64;

// Builds the tree over boxes (4 doubles per item, item i at boxes[4 i]). 0, or -1 when memory
// runs out or there are more items than int32 can number (the tree is then empty).
[[nodiscard]] int box_tree_build(box_tree* tree, std::span<const double> boxes);

[[nodiscard]] inline bool box_tree_touch(const double* a, const double* b) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// Calls fn(item) for every item whose box touches the query box, in no particular order;
// fn returns false to stop the query.
template <class Fn>
void box_tree_query(const box_tree& tree, const double query[4], Fn fn) {
    if (tree.nodes.empty()) return;
    std::array<std::int32_t, box_tree_stack_size> pending{};
    std::size_t top = 0;
    pending[top++] = 0;
    while (top > 0) {
        const box_tree_node& node = tree.nodes[static_cast<std::size_t>(pending[--top])];
        if (!box_tree_touch(node.box, query)) continue;
        if (node.count == 0) {
            pending[top++] = node.left;
            pending[top++] = node.left + 1;
            continue;
        }
        for (std::int32_t k = node.first; k < node.first + node.count; ++k) {
            const std::int32_t item = tree.items[static_cast<std::size_t>(k)];
            if (box_tree_touch(&tree.boxes[4 * static_cast<std::size_t>(item)], query) &&
                !fn(item)) {
                return;
            }
        }
    }
}

[[nodiscard]] inline bool box_tree_has_nan(const double* b) {
    return std::isnan(b[0]) || std::isnan(b[1]) || std::isnan(b[2]) || std::isnan(b[3]);
}

// Calls fn(item) for every item that a test rejecting only on definite comparisons might keep:
// those whose box touches the query, those with a NaN bound, and every item when the query has
// a NaN bound. Items may come in any order; fn returns false to stop.
template <class Fn>
void box_tree_query_loose(const box_tree& tree, const double query[4], Fn fn) {
    if (box_tree_has_nan(query)) {
        const auto n = static_cast<std::int32_t>(tree.boxes.size() / 4);
        for (std::int32_t item = 0; item < n; ++item) {
            if (!fn(item)) return;
        }
        return;
    }
    for (const std::int32_t item : tree.nan_items) {
        if (!fn(item)) return;
    }
    box_tree_query(tree, query, fn);
}

}  // namespace tarnwick
