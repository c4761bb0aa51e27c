// The static box tree: each node covers a run of the item array; a node with more than a
// leaf's worth of items is split at the median of its items' lower bounds along the longer
// side of its box, so the tree is balanced whatever the layout of the boxes.
#include "geom/box_tree.h"

#include <algorithm>
#include <limits>
#include <new>

namespace tarnwick {
namespace {

struct build_step {
    std::int32_t node;
    std::int32_t first;
    std::int32_t count;
};

}  // namespace

int box_tree_build(box_tree* tree, std::span<const double> boxes) {
    tree->boxes.clear();
    tree->items.clear();
    tree->nodes.clear();
    tree->nan_items.clear();
    const std::size_t n = boxes.size() / 4;
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) return -1;
    try {
        tree->boxes.assign(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(4 * n));
        tree->items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto item = static_cast<std::int32_t>(i);
            if (box_tree_has_nan(&tree->boxes[4 * i])) {
                tree->nan_items.push_back(item);
            } else {
                tree->items.push_back(item);
            }
        }
        if (tree->items.empty()) return 0;
        const auto m = static_cast<std::int32_t>(tree->items.size());
        tree->nodes.reserve(2 * static_cast<std::size_t>(m / box_tree_leaf_size + 1));
        tree->nodes.push_back(box_tree_node{});
        std::vector<build_step> work{build_step{0, 0, m}};
        while (!work.empty()) {
            const build_step step = work.back();
            work.pop_back();
            const auto begin = tree->items.begin() + step.first;
            const auto end = begin + step.count;
            double box[4] = {std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
            for (auto it = begin; it != end; ++it) {
                const double* b = &tree->boxes[4 * static_cast<std::size_t>(*it)];
                box[0] = std::min(box[0], b[0]);
                box[1] = std::min(box[1], b[1]);
                box[2] = std::max(box[2], b[2]);
                box[3] = std::max(box[3], b[3]);
            }
            box_tree_node& node = tree->nodes[static_cast<std::size_t>(step.node)];
            std::copy(box, box + 4, node.box);
            if (step.count <= box_tree_leaf_size) {
                node.first = step.first;
                node.count = step.count;
                node.left = -1;
                continue;
            }
            // Split along the longer side; an infinite or undefined extent picks y, which is
            // as good as any for such boxes.
            const std::size_t axis = box[2] - box[0] >= box[3] - box[1] ? 0 : 1;
            const std::int32_t half = step.count / 2;
            const std::vector<double>& all = tree->boxes;
            std::nth_element(begin, begin + half, end, [&all, axis](std::int32_t a, std::int32_t b) {
                const double ka = all[4 * static_cast<std::size_t>(a) + axis];
                const double kb = all[4 * static_cast<std::size_t>(b) + axis];
                return ka < kb || (ka == kb && a < b);
            });
            const auto left = static_cast<std::int32_t>(tree->nodes.size());
            node.first = 0;
            node.count = 0;
            node.left = left;
            tree->nodes.push_back(box_tree_node{});
            tree->nodes.push_back(box_tree_node{});
            work.push_back(build_step{left, step.first, half});
            work.push_back(build_step{left + 1, step.first + half, step.count - half});
        }
    } catch (const std::bad_alloc&) {
        tree->boxes.clear();
        tree->items.clear();
        tree->nodes.clear();
        tree->nan_items.clear();
        return -1;
    }
    return 0;
}

}  // namespace tarnwick
