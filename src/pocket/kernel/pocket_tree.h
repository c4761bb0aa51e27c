// The pocket tree: the graph of offset rings that the ring strategies build and traverse, each
// node with a stored copy of its contour, its child and parent links (kept in insertion order)
// and its visit state; the contour store that keeps the copies; and the search for the ring
// nearest to an explicit start point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"

namespace tarnwick {

inline constexpr int pocket_tree_nodes_max = 4000;
inline constexpr int pocket_tree_links_max = 4000;  // int32 slots: 2000 (value, next) pairs

inline constexpr std::uint8_t tree_state_new = 0;
inline constexpr std::uint8_t tree_state_done = 1;
inline constexpr std::uint8_t tree_state_visited = 2;
inline constexpr std::uint8_t tree_state_excluded = 3;

struct pocket_store_block;

struct pocket_tree_node {
    std::int32_t count;
    pocket_store_block* store;
    std::int32_t level;
    std::int32_t child_link;
    std::int32_t parent_link;
    std::int32_t child_count;
    std::int32_t parent_count;
    std::uint8_t state;
    std::uint8_t kind;  // 1 outer ring, 2 otherwise
    std::uint8_t open;
};

int pocket_tree_init(int mode);
int pocket_tree_free();
[[nodiscard]] int pocket_tree_node_count();
// Node record, null for an index outside the tree.
[[nodiscard]] const pocket_tree_node* pocket_tree_node_at(int node);
int pocket_tree_add_contour(const pocket_element* elems, const layer_entry* header, int level);
int pocket_tree_link(int parent, int child);
// Gives the node a new stored contour (a new store block); 1, or -1.
int pocket_tree_set_contour(int node, const pocket_element* elems, int n);
[[nodiscard]] int pocket_tree_parent(int node, int k);
[[nodiscard]] int pocket_tree_child(int node, int k);
[[nodiscard]] int pocket_tree_is_parent(int node, int a);
[[nodiscard]] int pocket_tree_is_child(int node, int a);
int pocket_tree_unlink_child(int node, int a);
[[nodiscard]] int pocket_tree_flag(int node);
void pocket_tree_set_flag(int node, int state);
[[nodiscard]] int pocket_tree_pick_deepest();
[[nodiscard]] int pocket_tree_pick_shallowest();
[[nodiscard]] int pocket_tree_outer_child(int node);
[[nodiscard]] int pocket_tree_min_leaf(int node);
// Copies node's contour into elems (room for its count); the count, or -1.
int pocket_tree_read_contour(int node, pocket_element* elems);
// Sets the state unconditionally (pocket_tree_set_flag keeps a done node done).
void pocket_tree_set_state(int node, int state);
// Empties node's inner-link (parent) list; the entries stay in the link store.
void pocket_tree_clear_parents(int node);

pocket_store_block* pocket_store_new(const void* data, std::size_t size);
int pocket_store_read(const pocket_store_block* block, void* buffer, std::size_t size);
int pocket_store_write(pocket_store_block* block, const void* buffer, std::size_t size);
void pocket_store_free();
pocket_store_block* contour_store_new(const pocket_element* elems, int n);
int contour_store_read(pocket_element* elems, int n, const pocket_store_block* block);
int contour_store_write(const pocket_element* elems, int n, pocket_store_block* block);

// Links every tree node that has no link under each node with inner links whose contour comes
// closer than distance, where the circle of radius clearance about the middle of the two
// nearest points cuts no INPUT contour; 1.
int tree_cross_link(double clearance, double distance);
int tree_node_start_at_longest_line(int node);

}  // namespace tarnwick
