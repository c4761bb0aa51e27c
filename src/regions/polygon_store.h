// The native polygon model of the region library and the memory behind it. A polygon is a tree
// of polygon_nodes whose geometry lives in a planar graph of vertices and directed edges; rings
// are runs of consecutive edges in a graph's edge chain, and small doubly linked cells carry
// incidence and hole lists. Graph records, edges, cells and the arrangement's auxiliary records
// come from block pools that the library set-up creates and frees; nodes and vertices come from
// the heap. Every record starts with a 32-bit word followed by its previous and next links, so
// the chain templates of graph_prim.h work on all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/owner.h"

namespace tarnwick {

struct graph_cell;
struct graph_edge;
struct graph_vertex;
struct polygon_graph;
struct polygon_node;
struct x_interval_index;
struct node_pool;

// polygon_node flags: bits 0-2 the kind, then the set marks.
inline constexpr std::uint32_t node_kind_mask = 0x7;
inline constexpr std::uint32_t node_kind_ring = 0x1;
inline constexpr std::uint32_t node_kind_holes = 0x2;
inline constexpr std::uint32_t node_kind_set = 0x4;
inline constexpr std::uint32_t node_complement = 0x8;
inline constexpr std::uint32_t node_whole_plane = 0x10;
inline constexpr std::uint32_t node_empty = 0x20;

// polygon_graph flags.
inline constexpr std::uint32_t graph_rings_traced = 0x2;
inline constexpr std::uint32_t graph_winged = 0x10;        // edges carry winged records
inline constexpr std::uint32_t graph_class_caches = 0x20;  // edges carry classification caches
inline constexpr std::uint32_t graph_arranged = graph_winged | graph_class_caches;
inline constexpr std::uint32_t graph_sorted = 0x40;  // vertex chain sorted by x, then y
inline constexpr std::uint32_t graph_outer_ring = 0x80;
inline constexpr std::uint32_t graph_hole_ring = 0x100;
inline constexpr std::uint32_t graph_incidence = 0x200;  // vertices hold incidence cell lists
inline constexpr std::uint32_t graph_box_valid = 0x400;
inline constexpr std::uint32_t graph_box_stale = 0x10000;  // a vertex went while the box was valid
// Marks that graph_merge_records never carries over from the first graph.
inline constexpr std::uint32_t graph_merge_drop = 0x1C7;

// graph_vertex flags.
inline constexpr std::uint32_t vertex_coords_apart = 0x1;
inline constexpr std::uint32_t vertex_cut_made = 0x2;  // made where two edges cross
inline constexpr std::uint32_t vertex_square_corner = 0x4;
inline constexpr std::uint32_t vertex_mark_near_duplicate = 0x80000000;
inline constexpr std::uint32_t vertex_mark_near_collinear = 0x40000000;

// graph_edge flags.
inline constexpr std::uint32_t edge_ring_head = 0x1;
inline constexpr std::uint32_t edge_closed = 0x2;
inline constexpr std::uint32_t edge_rising = 0x4;
inline constexpr std::uint32_t edge_falling = 0x8;
inline constexpr std::uint32_t edge_horizontal = 0x10;
inline constexpr std::uint32_t edge_vertical = 0x20;
inline constexpr std::uint32_t edge_zero_length = 0x30;
inline constexpr std::uint32_t edge_class_mask = 0x3C;
inline constexpr std::uint32_t edge_right_to_left = 0x40;
inline constexpr std::uint32_t edge_source = 0x80;  // unsplit source edge during a sweep
inline constexpr std::uint32_t edge_operand_first = 0x200;
inline constexpr std::uint32_t edge_operand_second = 0x400;
inline constexpr std::uint32_t edge_operand_bits = 0x600;
inline constexpr std::uint32_t edge_rechain = 0x800;  // ring edges may run against the ring
inline constexpr std::uint32_t edge_has_cache = 0x1000;
inline constexpr std::uint32_t edge_has_winged = 0x2000;
inline constexpr std::uint32_t edge_square = 0x4000;
inline constexpr std::uint32_t edge_pass_active = 0x10000;
inline constexpr std::uint32_t edge_pass_changed = 0x20000;
inline constexpr std::uint32_t edge_mark_low = 0x40000000;
inline constexpr std::uint32_t edge_mark_high = 0x80000000;
inline constexpr std::uint32_t edge_temporary_marks = 0xF0000000;  // the four top bits
inline constexpr std::uint32_t edge_live = edge_mark_high;  // takes part in the running sweep
inline constexpr std::uint32_t edge_piece_drop = edge_source | edge_operand_bits;
inline constexpr std::uint32_t edge_head_marks = edge_ring_head | edge_closed | edge_rechain;

// A region polygon: kind 1 one ring, kind 2 an outer ring with holes, kind 4 a set of
// non-overlapping polygons (children chained through previous/next). The top node owns the
// graph; children of a set use their parent's.
struct polygon_node {
    std::uint32_t flags;
    polygon_node* prev;
    polygon_node* next;
    polygon_graph* graph;
    graph_edge* ring;        // kinds 1 and 2: head edge of the (outer) ring
    polygon_node* children;  // kind 4: first child
    graph_cell* holes;       // kind 2: one cell per hole, item = head edge of the hole ring
};

struct polygon_graph {
    std::uint32_t flags;
    polygon_graph* prev;
    polygon_graph* next;
    graph_edge* removed;  // edges taken out by the arrangement, kept until the next clean-up
    graph_vertex* vertices;
    graph_edge* edges;
    x_interval_index* x_index;
    double* box_min;  // separately allocated (x, y) corners; meaningful with graph_box_valid
    double* box_max;
};

struct graph_vertex {
    std::uint32_t flags;
    graph_vertex* prev;
    graph_vertex* next;
    // With graph_incidence: the graph_cell list of incident edges. While the arrangement is in
    // place: one graph_edge of the rotation around the vertex. During a forwarding copy: the
    // vertex's copy.
    void* incidence;
    std::int32_t degree;
    std::int32_t in_degree;
    std::int32_t out_degree;
    double* coords;  // normally xy
    double xy[2];
};

struct graph_edge {
    std::uint32_t flags;
    graph_edge* prev;
    graph_edge* next;
    // With edge_has_cache an edge_class_cache, with edge_has_winged a winged_record, during a
    // forwarding copy the edge's copy.
    void* aux;
    std::int32_t operand;
    void* scratch[2];
    graph_vertex* from;
    graph_vertex* to;
};

struct graph_cell {
    std::int32_t tag;
    graph_cell* prev;
    graph_cell* next;
    void* item;
};

// Per-edge classification cache of the arrangement: vertices known to lie on, above and below
// the line of the edge's source edge.
struct edge_class_cache {
    graph_cell* on;
    graph_cell* above;
    graph_cell* below;
    graph_cell* on_cursor;
    graph_cell* above_cursor;
    graph_cell* below_cursor;
    graph_edge* source;
    void* spare;
};

// Per-edge rotation record once the edges are sorted around their vertices.
struct winged_record {
    std::uint32_t tag;
    edge_class_cache* kept_cache;
    graph_edge* next_at_from;
    graph_edge* next_at_to;
    graph_vertex* left_face;
    graph_vertex* right_face;
};

using pool_block = mem_owner<std::byte>;

// One slot of a pool's ownership table: the blocks that meet one stretch of addresses, the
// stretches being 2^owner_shift bytes long and aligned to that. A block is at least one stretch
// long, so it cannot lie inside a stretch without touching its first or last byte: no more than
// two blocks meet a stretch.
struct node_pool_stretch {
    std::uintptr_t key = 0;  // the stretch's number plus one; 0 marks an empty slot
    std::uintptr_t blocks[2] = {0, 0};  // start addresses, 0 for none
};

// Fixed-size record pool. Records are handed out last-in first-out; a fresh block hands out its
// last record first. Blocks are released only with the pool.
struct node_pool {
    std::uint32_t record_size = 0;
    std::int32_t records_per_block = 0;
    std::vector<void*> free_list;  // back() is the head of the free list
    std::vector<pool_block> blocks;     // in the order they were made
    std::size_t records_total = 0;       // records in all blocks; the free list never holds more
    // Ownership tests look a record's stretch up in an open-addressed table (a power of two of
    // slots, at most half of them used) instead of searching the blocks.
    std::uint32_t owner_shift = 0;  // the largest power of two not above a block's bytes
    std::vector<node_pool_stretch> owner_table;
    std::size_t owner_slots_used = 0;
    // The block that the last ownership test found: releases come in runs from one block.
    mutable const std::byte* owner_hint = nullptr;
};

struct region_pools {
    node_pool* edge;
    node_pool* graph;
    node_pool* winged;
    node_pool* sweep;
    node_pool* cell;
};
// The pools of the library while it is set up; all null otherwise.
extern region_pools g_region_pools;

// Tolerances of the arrangement, fixed by each set-up from the graph's box.
struct sweep_tolerances {
    double side;      // a vertex within this distance of a source edge's line lies on it
    double nearness;  // vertical offset within which an edge is checked again for order
};
extern sweep_tolerances g_sweep_tolerances;

// Creates the five pools (0), or frees what it made and returns -1 when memory runs out.
// Existing pools are kept.
[[nodiscard]] int region_pools_create();
// Frees the pools; records still taken from them become invalid.
void region_pools_free();

[[nodiscard]] node_pool* node_pool_new(std::uint32_t record_size, std::int32_t records_per_block);
// A record, or null when a block cannot be allocated.
[[nodiscard]] void* node_pool_get(node_pool* pool);
// The pool takes over a block of records_per_block x record_size bytes from mem_alloc_zero and
// pushes its records in address order; 0, or -1 (block freed) when memory runs out.
[[nodiscard]] int node_pool_grow(node_pool* pool, std::byte* block);
void node_pool_put(node_pool* pool, void* record);
[[nodiscard]] int node_pool_owns(const node_pool* pool, const void* record);
void node_pool_free(node_pool* pool);

// Nodes. Constructors return null when memory runs out.
[[nodiscard]] polygon_node* polygon_node_new(polygon_graph* graph, graph_edge* ring,
                                             std::uint32_t flags);
[[nodiscard]] polygon_node* polygon_set_node_new(polygon_graph* graph, polygon_node* first_child,
                                                 std::uint32_t flags);
[[nodiscard]] polygon_node* polygon_holes_node_new(polygon_graph* graph, graph_edge* outer_ring,
                                                   graph_cell* holes, std::uint32_t flags);
[[nodiscard]] polygon_node* polygon_whole_plane_new();
// 0 for null or after freeing; 1 for an unknown kind (nothing freed).
int polygon_node_free(polygon_node* node);
int polygon_list_free(polygon_node* first);
int polygon_node_release(polygon_node* node);
int polygon_set_free(polygon_node* node);
using polygon_node_owner = owner<polygon_node, polygon_node_free>;
// Complements the node's set: empty and whole plane swap, otherwise the complement mark
// toggles. Null gives a new whole-plane node.
[[nodiscard]] polygon_node* polygon_complement(polygon_node* node);

[[nodiscard]] inline std::uint32_t polygon_kind(const polygon_node* node) {
    return node->flags & node_kind_mask;
}

// Graphs.
[[nodiscard]] polygon_graph* graph_new(double** box_pair, graph_edge* edges, graph_vertex* vertices,
                                       std::uint32_t flags);
int graph_free(polygon_graph* graph);
void graph_list_free(polygon_graph* first);
int graph_destroy(polygon_graph* graph);
int graph_list_destroy(polygon_graph* first);
using graph_owner = owner<polygon_graph, graph_destroy>;
[[nodiscard]] polygon_graph* graph_merge_records(polygon_graph* chain, int sort, int* error);

// Vertices, edges and cells.
[[nodiscard]] graph_vertex* graph_vertex_new(int dimension, const double* coords,
                                             const std::int32_t* counts, std::uint32_t flags);
// A new vertex at the coordinates of v (counts zero, flags 0); the usual vertex copy function.
[[nodiscard]] graph_vertex* graph_vertex_copy(const graph_vertex* v);
int graph_vertex_release(graph_vertex* v);
void graph_vertex_list_release(graph_vertex* first);
int graph_vertex_free(graph_vertex* v);
void graph_vertex_list_free(graph_vertex* first);

[[nodiscard]] graph_edge* graph_edge_new(graph_vertex* from, graph_vertex* to, std::uint32_t flags,
                                         std::int32_t operand);
void graph_edge_release(graph_edge* e);
void graph_edge_list_release(graph_edge* first);
[[nodiscard]] graph_edge* graph_edge_unlink_release(graph_edge* head, graph_edge* e);

using cell_item_fn = void (*)(void* item);
[[nodiscard]] graph_cell* graph_cell_new(std::int32_t tag, void* item);
void graph_cell_release(graph_cell* cell);
void graph_cell_list_free(graph_cell* first, cell_item_fn item_fn);
void graph_cell_list_free_plain(graph_cell* first);
[[nodiscard]] graph_cell* graph_cell_unlink_free(graph_cell* head, graph_cell* cell,
                                                 cell_item_fn item_fn);

// Auxiliary records of the arrangement.
[[nodiscard]] edge_class_cache* edge_class_cache_new(graph_cell* on, graph_cell* above,
                                                     graph_cell* below, graph_edge* source,
                                                     void* spare);
int edge_class_cache_free(edge_class_cache* cache);
[[nodiscard]] winged_record* winged_record_new(std::uint32_t tag, edge_class_cache* kept_cache,
                                               graph_edge* next_at_from, graph_edge* next_at_to,
                                               graph_vertex* left_face, graph_vertex* right_face);
void winged_record_free(winged_record* record);
// Releases the edge's winged record (with its kept cache) or cache and clears both marks.
void edge_aux_release(graph_edge* e);
void edge_list_release_aux(graph_edge* first);
// edge_list_release_aux that first gives every edge the operand and keeps only the flags of
// `keep`, in the same walk.
void edge_list_release_aux_marking(graph_edge* first, std::int32_t operand, std::uint32_t keep);
// edge_aux_release and release of every edge of the chain.
void edge_list_destroy(graph_edge* first);

// Clean-up.
[[nodiscard]] int graph_reset_arrangement(polygon_graph* graph);
[[nodiscard]] int graph_remove_isolated(polygon_graph* graph);
[[nodiscard]] int graph_fixup(polygon_graph* graph, int rebuild);
// graph_fixup without rebuild for a graph whose edges' records were released already (none
// carries a cache or winged record): the walk over the edges is left out where the graph has no
// incidence lists.
[[nodiscard]] int graph_fixup_released(polygon_graph* graph);
// graph_fixup without rebuild of the node's graph when it carries arrangement marks; 0 (also for
// a null node or one without graph), or 1 on failure.
[[nodiscard]] int polygon_fixup(polygon_node* node);

// Typed views of the words that change meaning with the graph's state.
[[nodiscard]] inline graph_cell* vertex_cells(const graph_vertex* v) {
    return static_cast<graph_cell*>(v->incidence);
}
[[nodiscard]] inline graph_edge* vertex_entry(const graph_vertex* v) {
    return static_cast<graph_edge*>(v->incidence);
}
[[nodiscard]] inline graph_edge* cell_edge(const graph_cell* c) {
    return static_cast<graph_edge*>(c->item);
}
[[nodiscard]] inline winged_record* edge_winged(const graph_edge* e) {
    return (e->flags & edge_has_winged) != 0 ? static_cast<winged_record*>(e->aux) : nullptr;
}
// The lexicographically smaller end of an edge (its to vertex when it is stored right to left)
// and the other end.
[[nodiscard]] inline graph_vertex* edge_left_vertex(const graph_edge* e) {
    return (e->flags & edge_right_to_left) != 0 ? e->to : e->from;
}
[[nodiscard]] inline graph_vertex* edge_right_vertex(const graph_edge* e) {
    return (e->flags & edge_right_to_left) != 0 ? e->from : e->to;
}
[[nodiscard]] inline edge_class_cache* edge_cache(const graph_edge* e) {
    if ((e->flags & edge_has_winged) != 0) return static_cast<winged_record*>(e->aux)->kept_cache;
    return (e->flags & edge_has_cache) != 0 ? static_cast<edge_class_cache*>(e->aux) : nullptr;
}

}  // namespace tarnwick
