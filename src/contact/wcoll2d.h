// The 2D segment collision tree: a bounding-box tree over the caller's 32-byte items (by
// default 2D segments x1, y1, x2, y2) with every leaf box widened by a tolerance, built bottom
// up by pairing neighbours. Two trees are queried against each other with a pair handler; the
// Z-level code uses it to find crossing or touching segments of two level contours.
#pragma once

#include <cstdint>

#include "geom/tlist.h"

namespace tarnwick {

struct wcoll2d_node {
    wcoll2d_node* second;
    wcoll2d_node* first;  // a node without children is a leaf
    double box[4];        // min x, min y, max x, max y
    std::int32_t item;    // leaves: index of the item
};

struct wcoll2d_tree;

// Writes the box (min x, min y, max x, max y) of the node's item into out and returns out.
using wcoll2d_box_fn = double* (*)(double* out, const wcoll2d_tree* tree, const wcoll2d_node* node);
// Non-zero when the items of the two leaves count as a pair.
using wcoll2d_pair_fn = int (*)(const wcoll2d_tree* a, const wcoll2d_node* na,
                                const wcoll2d_tree* b, const wcoll2d_node* nb, void* user);

struct wcoll2d_pair_handler {
    wcoll2d_pair_fn fn;
    void* user;
};

// The head is a counted array (count: the item count, capacity: the node count, items: the
// node array), so that a tree is freed with counted_array_free(&tree->head).
struct wcoll2d_tree {
    counted_array head;
    const void* items;  // the caller's items, not copied; they must outlive the tree
    wcoll2d_node* root;
    double m[4];  // placement (m0 x + m1 y, m2 x + m3 y); identity after the build
    double tx, ty;
    double tolerance;
    wcoll2d_box_fn box;
};

inline constexpr std::size_t wcoll2d_item_size = 32;
inline constexpr const char* wcoll2d_source = "wcoll2ddetect";

// Query modes: 0 stops at the first pair; 1 appends every pair (item in a, item in b) to the
// pair list; other modes visit every pair without stopping.
inline constexpr int wcoll2d_first_pair = 0;
inline constexpr int wcoll2d_collect = 1;

// n + ceil(n / 2) + ceil(ceil(n / 2) / 2) + ... down to 1; n for one item.
[[nodiscard]] std::int32_t wcoll2d_node_count(std::int32_t n);

// A new tree over items 0 .. n - 1 (null box callback: wcoll2d_seg_box), or null when items is
// null, n <= 0 or memory runs out (reported under wcoll2ddetect).
[[nodiscard]] wcoll2d_tree* wcoll2d_build(const void* items, std::int32_t n, double tolerance,
                                          wcoll2d_box_fn box);
// 1 when a pair was found (in the collecting mode: appended), else 0; -1 (reported under
// wcoll2ddetect) when the collecting mode could not append a pair, which ends the query. A null
// handler means wcoll2d_seg_pair; the pair list holds (int, int) pairs (pair_list_new).
int wcoll2d_query(const wcoll2d_tree* a, const wcoll2d_tree* b, int mode,
                  const wcoll2d_pair_handler* handler, counted_array* pairs);
double* wcoll2d_seg_box(double* out, const wcoll2d_tree* tree, const wcoll2d_node* node);
// 1 when the two leaves' segments, placed by their trees, cross or touch.
int wcoll2d_seg_pair(const wcoll2d_tree* a, const wcoll2d_node* na, const wcoll2d_tree* b,
                     const wcoll2d_node* nb, void* user);

}  // namespace tarnwick
