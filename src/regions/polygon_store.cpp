// Record pools, polygon nodes, graphs, vertices, edges and cells of the region library, and the
// clean-up pass that returns an arranged graph to the plain state. Pooled records come from
// g_region_pools while the library is set up and from the heap otherwise; a record goes back to
// the pool only when that pool owns it, so heap records made before the set-up are freed, never
// threaded into a pool.
#include "regions/polygon_store.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "cycle/base/mem.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/tolerances.h"
#include "regions/x_index.h"

namespace tarnwick {

// Gives the region library's records their storage and settles who frees what. Constructors hand
// back a filled record, or null when memory runs out. Releases run downwards, from a node to its
// graph and on to edges, vertices and cells. Polygon nodes and vertices always come from the heap,
// while graphs, edges, cells, caches and winged records go through g_region_pools, which
// constructors and releases both consult. A pooled record must therefore be released before
// region_pools_free. An arranged graph goes back to plain through graph_fixup, which drops the
// auxiliary data first, then unused vertices, then the removed edges.
constinit region_pools g_region_pools{};
constinit sweep_tolerances g_sweep_tolerances{0.0, region_nearness_initial};

namespace {

// Trivially copyable types have trivial destructors, so the release functions may give the memory
// back without destroying the object first.
static_assert(std::is_trivially_copyable_v<polygon_node> &&
              std::is_trivially_copyable_v<polygon_graph> &&
              std::is_trivially_copyable_v<graph_vertex> &&
              std::is_trivially_copyable_v<graph_edge> &&
              std::is_trivially_copyable_v<graph_cell> &&
              std::is_trivially_copyable_v<edge_class_cache> &&
              std::is_trivially_copyable_v<winged_record>);

// A value-initialised record from the pool, or from the heap when there is no pool.
template <class T>
T* pooled_new(node_pool* pool) {
    void* memory = pool != nullptr ? node_pool_get(pool) : mem_alloc_zero(sizeof(T));
    if (memory == nullptr) return nullptr;
    // A record from the free list can still hold the fields of its last use. Value-initialising it
    // wipes them, so the constructors below set only what differs from the default.
    return std::construct_at(static_cast<T*>(memory));
}

// The pool must be the one that serves this record type. A record it does not own is passed to
// sys_free, which would be wrong for an address inside another pool's block.
template <class T>
void pooled_release(node_pool* pool, T* record) {
    if (record == nullptr) return;
    if (pool != nullptr && node_pool_owns(pool, record) != 0) {
        node_pool_put(pool, record);
    } else {
        sys_free(record);
    }
}

template <class T>
T* heap_new() {
    void* memory = mem_alloc_zero(sizeof(T));
    if (memory == nullptr) return nullptr;
    return std::construct_at(static_cast<T*>(memory));
}

// Reports through made whether this call created the pool, so that region_pools_create can undo
// its own work without touching pools that existed before.
node_pool* pool_for(std::uint32_t size, std::int32_t per_block, node_pool* existing, bool* made) {
    *made = false;
    if (existing != nullptr) return existing;
    node_pool* pool = node_pool_new(size, per_block);
    *made = pool != nullptr;
    return pool;
}

}  // namespace

// Creates the pools that are still absent and keeps those already there, so a repeated call
// changes nothing and returns 0. Returns -1 when a pool cannot be made.
int region_pools_create() {
    struct slot {
        node_pool** pool;
        std::uint32_t size;
        std::int32_t per_block;
    };
    const slot slots[] = {
        {&g_region_pools.edge, sizeof(graph_edge), region_edge_pool_block},
        {&g_region_pools.graph, sizeof(polygon_graph), region_graph_pool_block},
        {&g_region_pools.winged, sizeof(winged_record), region_winged_pool_block},
        {&g_region_pools.sweep, sizeof(edge_class_cache), region_sweep_pool_block},
        {&g_region_pools.cell, sizeof(graph_cell), region_cell_pool_block},
    };
    bool made[std::size(slots)] = {};
    for (std::size_t i = 0; i < std::size(slots); ++i) {
        node_pool* pool = pool_for(slots[i].size, slots[i].per_block, *slots[i].pool, &made[i]);
        if (pool == nullptr) {
            // Undoes only the pools made by this call. If the third slot fails on a first set-up,
            // i is 2 and the edge and graph pools are freed again; slot i itself was still null.
            for (std::size_t k = 0; k < i; ++k) {
                if (made[k]) {
                    node_pool_free(*slots[k].pool);
                    *slots[k].pool = nullptr;
                }
            }
            return -1;
        }
        *slots[i].pool = pool;
    }
    return 0;
}

// The pools take their blocks with them, so no pooled record may be in use any longer. Afterwards
// the pool pointers are null and new records come from the heap until the next set-up.
void region_pools_free() {
    node_pool_free(g_region_pools.edge);
    node_pool_free(g_region_pools.graph);
    node_pool_free(g_region_pools.winged);
    node_pool_free(g_region_pools.sweep);
    node_pool_free(g_region_pools.cell);
    g_region_pools = region_pools{};
    x_index_spare_blocks_free();
}

// Only the bookkeeping is made here; the first block is allocated by the first node_pool_get.
// Returns null for a zero record size, a count below 1, a block size that overflows or lack of
// memory.
node_pool* node_pool_new(std::uint32_t record_size, std::int32_t records_per_block) {
    if (record_size == 0 || records_per_block <= 0) return nullptr;
    // Dividing the limit instead of multiplying finds the overflow before block_bytes is computed.
    if (static_cast<std::size_t>(records_per_block) >
        std::numeric_limits<std::size_t>::max() / record_size) {
        return nullptr;
    }
    try {
        auto pool = std::make_unique<node_pool>();
        pool->record_size = record_size;
        pool->records_per_block = records_per_block;
        const std::size_t block_bytes = static_cast<std::size_t>(records_per_block) * record_size;
        // The largest power of two not above the block size becomes the stretch length. For 100
        // records of 48 bytes the block has 4800 bytes, bit_width gives 13 and the shift is 12, so
        // a stretch is 4096 bytes. A block starting at address 4095 ends at 8894 and meets
        // stretches 0, 1 and 2, the maximum of three.
        pool->owner_shift = static_cast<std::uint32_t>(std::bit_width(block_bytes) - 1);
        return pool.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Takes the record put back last, and adds a block when the list is empty. The contents are not
// cleared, so the caller has to initialise the record, as pooled_new does.
void* node_pool_get(node_pool* pool) {
    if (pool == nullptr) return nullptr;
    if (pool->free_list.empty()) {
        const std::size_t bytes =
            static_cast<std::size_t>(pool->records_per_block) * pool->record_size;
        auto* block = static_cast<std::byte*>(mem_alloc_zero(bytes));
        if (block == nullptr) return nullptr;
        // The block already belongs to node_pool_grow, even when that fails, so it is not freed
        // here.
        if (node_pool_grow(pool, block) != 0) return nullptr;
    }
    void* record = pool->free_list.back();
    pool->free_list.pop_back();
    // Released records come back in any order, so the next one handed out lies anywhere; it is
    // fetched now for the write that taking it brings.
    if (!pool->free_list.empty()) __builtin_prefetch(pool->free_list.back(), 1);
    return record;
}

namespace {

// A stretch of a pool's ownership table; stretch_slot(table, key) finds its slot or the empty
// slot where it belongs.
std::size_t stretch_home(const std::vector<node_pool_stretch>& table, std::uintptr_t key) {
    // Fibonacci hashing: neighbouring stretches land far apart.
    const auto mixed = static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL;
    // The mask replaces a modulo and needs a table size that is a power of two, which
    // stretch_table_reserve keeps by starting at 16 and doubling. The table must not be empty.
    return static_cast<std::size_t>(mixed >> 32) & (table.size() - 1);
}

// Linear probing with wrap-around. It ends because stretch_table_reserve keeps at least half of
// the slots empty.
node_pool_stretch& stretch_slot(std::vector<node_pool_stretch>& table, std::uintptr_t key) {
    std::size_t at = stretch_home(table, key);
    while (table[at].key != 0 && table[at].key != key) at = (at + 1) & (table.size() - 1);
    return table[at];
}

// Enters the block at `start` under every stretch its bytes meet (at most three: a block is
// shorter than two stretches). The table has room for them.
void stretch_table_add(std::vector<node_pool_stretch>& table, std::size_t* used,
                       std::uint32_t shift, std::uintptr_t start, std::size_t bytes) {
    // The address of the last byte, not the one after it, so a block that ends exactly on a
    // stretch boundary is not entered under the next stretch.
    const std::uintptr_t last = start + (bytes - 1);
    for (std::uintptr_t stretch = start >> shift; stretch <= (last >> shift); ++stretch) {
        // Keys are the stretch number plus one, because key 0 marks an empty slot and stretch 0
        // must stay distinguishable from it.
        node_pool_stretch& slot = stretch_slot(table, stretch + 1);
        if (slot.key == 0) {
            slot.key = stretch + 1;
            ++*used;
        }
        // Two entries are enough: a block is at least one stretch long, so of several disjoint
        // blocks at most two can meet the same stretch, one reaching in from each end.
        slot.blocks[slot.blocks[0] == 0 ? 0 : 1] = start;
    }
}

// Makes room in the ownership table for the stretches of one more block; false when memory runs
// out (the table is unchanged then).
bool stretch_table_reserve(node_pool* pool) {
    constexpr std::size_t stretches_per_block = 3;
    constexpr std::size_t slots_initial = 16;
    std::vector<node_pool_stretch>& table = pool->owner_table;
    // Keeps the table at most half full after the next block. An empty table grows to 16 slots;
    // with 5 slots used, 2 * (5 + 3) = 16 still fits, and with 6 used the need of 18 doubles it to
    // 32.
    if (2 * (pool->owner_slots_used + stretches_per_block) <= table.size()) return true;
    std::size_t size = std::max(slots_initial, 2 * table.size());
    while (2 * (pool->owner_slots_used + stretches_per_block) > size) size *= 2;
    std::vector<node_pool_stretch> grown;
    try {
        grown.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The home slot depends on the table size, so the entries are placed anew by their keys
    // instead of being copied to the same index.
    for (const node_pool_stretch& old : table) {
        if (old.key != 0) stretch_slot(grown, old.key) = old;
    }
    table.swap(grown);
    return true;
}

}  // namespace

// Takes over the block and adds its records to the free list; 0, or -1 on failure. Whatever can
// run out of memory comes first, so a failure leaves no record of the block in the free list or
// the ownership table.
int node_pool_grow(node_pool* pool, std::byte* block) {
    pool_block owner{block};
    if (pool == nullptr || block == nullptr) return -1;
    const auto per_block = static_cast<std::size_t>(pool->records_per_block);
    try {
        // Room for every record the pool will own, so that node_pool_put never reallocates.
        pool->free_list.reserve(pool->records_total + per_block);
        if (!stretch_table_reserve(pool)) return -1;
        pool->blocks.push_back(std::move(owner));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // From here on nothing allocates: the table has its free slots and the free list its capacity.
    stretch_table_add(pool->owner_table, &pool->owner_slots_used, pool->owner_shift,
                      reinterpret_cast<std::uintptr_t>(block), per_block * pool->record_size);
    pool->records_total += per_block;
    for (std::size_t i = 0; i < per_block; ++i) {
        pool->free_list.push_back(block + i * pool->record_size);
    }
    return 0;
}

namespace {

// node_pool_put's push onto a full free list. The pool reserves room for every record it owns, so
// only a record put twice comes here; kept out of line, so that the common push stays small.
[[gnu::noinline]] void free_list_push_growing(node_pool* pool, void* record) {
    try {
        pool->free_list.push_back(record);
    } catch (const std::bad_alloc&) {
        // The pool's blocks still own the record's memory.
    }
}

}  // namespace

// The list is not searched for the record, so a record may be put back only once per
// node_pool_get; otherwise two later calls would hand out the same address.
void node_pool_put(node_pool* pool, void* record) {
    if (pool == nullptr || record == nullptr) return;
    std::vector<void*>& list = pool->free_list;
    if (list.size() == list.capacity()) {
        free_list_push_growing(pool, record);
        return;
    }
    list.push_back(record);  // within the capacity
}

// Compares addresses only and never reads through the record, so it can be asked about a heap
// pointer too. It updates owner_hint although the pool is const, so a query also writes to the
// pool.
int node_pool_owns(const node_pool* pool, const void* record) {
    if (pool == nullptr || record == nullptr) return 0;
    const auto r = reinterpret_cast<std::uintptr_t>(record);
    // The last start address of a record, relative to its block. With 4 records of 48 bytes it is
    // 144, so start + 144 is accepted and start + 192, just past the block, is not.
    const std::size_t last_offset =
        static_cast<std::size_t>(pool->records_per_block - 1) * pool->record_size;
    // A record lies in a block when it starts between the block's first and last record.
    auto holds = [r, last_offset](std::uintptr_t start) {
        return start != 0 && start <= r && r - start <= last_offset;
    };
    // Every release asks this: first the block found last, then the blocks that meet the
    // record's stretch of addresses.
    const auto hint = reinterpret_cast<std::uintptr_t>(pool->owner_hint);
    if (holds(hint)) return 1;
    const std::vector<node_pool_stretch>& table = pool->owner_table;
    // Before the first block there are no slots, and the probing mask of size - 1 would be
    // meaningless.
    if (table.empty()) return 0;
    // The stretch of the record's first byte. Its block was entered under each stretch it meets,
    // so this single key is enough to find it.
    const std::uintptr_t key = (r >> pool->owner_shift) + 1;
    for (std::size_t at = stretch_home(table, key);; at = (at + 1) & (table.size() - 1)) {
        const node_pool_stretch& slot = table[at];
        if (slot.key == 0) return 0;
        if (slot.key != key) continue;
        for (const std::uintptr_t start : slot.blocks) {
            if (holds(start)) {
                pool->owner_hint = reinterpret_cast<const std::byte*>(start);
                return 1;
            }
        }
        // A key occupies one slot only, so once its blocks have been ruled out there is nothing
        // further along the probe to look at.
        return 0;
    }
}

void node_pool_free(node_pool* pool) { std::unique_ptr<node_pool> owner{pool}; }

// The other kind bits are stripped from the flags so that the node has exactly one kind. The node
// takes over the graph on success; on null the graph and ring remain the caller's.
polygon_node* polygon_node_new(polygon_graph* graph, graph_edge* ring, std::uint32_t flags) {
    auto* node = heap_new<polygon_node>();
    if (node == nullptr) return nullptr;
    node->flags = (flags & ~(node_kind_holes | node_kind_set)) | node_kind_ring;
    node->graph = graph;
    node->ring = ring;
    return node;
}

// Adopts the chain of children, which polygon_node_free releases together with the set. When null
// comes back, the children and the graph are still the caller's to release.
polygon_node* polygon_set_node_new(polygon_graph* graph, polygon_node* first_child,
                                   std::uint32_t flags) {
    auto* node = heap_new<polygon_node>();
    if (node == nullptr) return nullptr;
    node->flags = (flags & ~(node_kind_ring | node_kind_holes)) | node_kind_set;
    node->graph = graph;
    node->children = first_child;
    return node;
}

polygon_node* polygon_holes_node_new(polygon_graph* graph, graph_edge* outer_ring,
                                     graph_cell* holes, std::uint32_t flags) {
    auto* node = heap_new<polygon_node>();
    if (node == nullptr) return nullptr;
    node->flags = (flags & ~(node_kind_ring | node_kind_set)) | node_kind_holes;
    node->graph = graph;
    node->ring = outer_ring;
    node->holes = holes;
    return node;
}

polygon_node* polygon_whole_plane_new() {
    return polygon_node_new(nullptr, nullptr, node_whole_plane);
}

// Frees the node and its graph, and with the graph the edges its rings run on. Children and hole
// cells are not followed, so they have to be dealt with beforehand.
int polygon_node_release(polygon_node* node) {
    if (node == nullptr) return 0;
    (void)graph_destroy(node->graph);  // always 0
    sys_free(node);
    return 0;
}

// Chooses the release by kind. A node of no known kind is left untouched and gives 1; for a set
// the result is that of its children.
int polygon_node_free(polygon_node* node) {
    if (node == nullptr) return 0;
    switch (polygon_kind(node)) {
        case node_kind_ring:
            return polygon_node_release(node);
        case node_kind_holes:
            return polygon_holes_node_free(node);
        case node_kind_set: {
            const int children = polygon_list_free(node->children);
            node->children = nullptr;
            (void)polygon_node_release(node);  // always 0
            return children;
        }
        default:
            return 1;
    }
}

int polygon_list_free(polygon_node* first) {
    int result = 0;
    // The results are combined with or, so one child that fails does not keep the rest of the list
    // from being freed.
    chain_each_release(first, [&result](polygon_node* node) { result |= polygon_node_free(node); });
    return result;
}

int polygon_set_free(polygon_node* node) { return polygon_node_free(node); }

// Changes the node in place and returns it. Null stands for the empty set, whose complement is a
// new whole-plane node.
polygon_node* polygon_complement(polygon_node* node) {
    if (node == nullptr) return polygon_whole_plane_new();
    if ((node->flags & node_empty) != 0) {
        node->flags = (node->flags & ~node_empty) | node_whole_plane;
    } else if ((node->flags & node_whole_plane) != 0) {
        node->flags = (node->flags & ~(node_whole_plane | node_complement)) | node_empty;
    } else {
        // The rings stay as they are and only their meaning flips, so a second call restores the
        // first state.
        node->flags ^= node_complement;
    }
    return node;
}

// Adopts the chains and the two box corners, which graph_free later passes to sys_free. A given
// box does not set graph_box_valid; the caller has to include it in flags.
polygon_graph* graph_new(double** box_pair, graph_edge* edges, graph_vertex* vertices,
                         std::uint32_t flags) {
    auto* graph = pooled_new<polygon_graph>(g_region_pools.graph);
    if (graph == nullptr) return nullptr;
    graph->flags = flags;
    graph->edges = edges;
    graph->vertices = vertices;
    if (box_pair != nullptr) {
        graph->box_min = box_pair[0];
        graph->box_max = box_pair[1];
    }
    return graph;
}

// Beyond the edge chain, the vertices, the corners and the record, this also releases the
// removed-edge chain, separately stored coordinates and the x index, all of which the graph
// owns; the edges' auxiliary and the vertices' incidence words are left alone (they may be
// forwarding words of a copy).
int graph_free(polygon_graph* graph) {
    if (graph == nullptr) return 0;
    // Releases the edge records alone. Where the auxiliary data belongs to this graph,
    // graph_destroy has to be used, since it releases that data first.
    graph_edge_list_release(graph->edges);
    graph_edge_list_release(graph->removed);
    graph_vertex_list_free(graph->vertices);
    x_index_free(graph->x_index);
    sys_free(graph->box_min);
    sys_free(graph->box_max);
    pooled_release(g_region_pools.graph, graph);
    return 0;
}

void graph_list_free(polygon_graph* first) {
    chain_each_release(first, [](polygon_graph* g) { (void)graph_free(g); });  // always 0
}

// Releases a graph together with the auxiliary data of its edges and the incidence data of its
// vertices. The incidence goes first, while the vertices that carry it still exist.
int graph_destroy(polygon_graph* graph) {
    if (graph == nullptr) return 0;
    (void)graph_incidence_drop(graph);  // always 0
    edge_list_destroy(graph->edges);
    // Cleared here, like the other chains below, because graph_free walks the same fields and
    // would release them a second time.
    graph->edges = nullptr;
    graph_vertex_list_free(graph->vertices);
    graph->vertices = nullptr;
    edge_list_destroy(graph->removed);
    graph->removed = nullptr;
    x_index_free(graph->x_index);
    graph->x_index = nullptr;
    return graph_free(graph);
}

int graph_list_destroy(polygon_graph* first) {
    chain_each_release(first, [](polygon_graph* g) { (void)graph_destroy(g); });  // always 0
    return 0;
}

namespace {

bool graph_has_box(const polygon_graph* g) {
    return (g->flags & graph_box_valid) != 0 && g->box_min != nullptr && g->box_max != nullptr;
}

}  // namespace

// Moves the edges, vertices and removed edges of the whole chain into one new graph. The emptied
// input records and their boxes stay with the caller. If the new record cannot be made the inputs
// are unchanged, but after a later failure the chains already moved are destroyed with the merged
// graph.
polygon_graph* graph_merge_records(polygon_graph* chain, int sort, int* error) {
    *error = 0;
    if (chain == nullptr) return nullptr;
    polygon_graph* merged = graph_new(nullptr, nullptr, nullptr, 0);
    if (merged == nullptr) {
        *error = 1;
        return nullptr;
    }
    std::uint32_t flags = chain->flags & ~graph_merge_drop;
    bool box_failed = false;
    for (polygon_graph* g = chain; g != nullptr; g = g->next) {
        // A mark survives only if each graph carries it, since it would otherwise claim something
        // untrue of part of the result.
        flags &= g->flags;
        // Each graph's chain goes in front of what was gathered, so graphs A, B, C end up in the
        // order C, B, A.
        merged->removed = chain_concat(g->removed, merged->removed);
        merged->edges = chain_concat(g->edges, merged->edges);
        merged->vertices = chain_concat(g->vertices, merged->vertices);
        // The chains now belong to the merged graph; without the clearing, freeing the input
        // record would release them again.
        g->removed = nullptr;
        g->edges = nullptr;
        g->vertices = nullptr;
        if (!graph_has_box(g)) continue;
        // The first graph starts the box and later ones widen it: minima (0, 0) and (-1, 2) give
        // (-1, 0). If the first graph has no box, the result gets none.
        if (g == chain) {
            merged->box_min = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
            merged->box_max = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
            if (merged->box_min == nullptr || merged->box_max == nullptr) {
                box_failed = true;
                break;
            }
            point2_copy(merged->box_min, g->box_min);
            point2_copy(merged->box_max, g->box_max);
        } else if (merged->box_min != nullptr) {
            for (int k = 0; k < 2; ++k) {
                merged->box_min[k] = std::min(merged->box_min[k], g->box_min[k]);
                merged->box_max[k] = std::max(merged->box_max[k], g->box_max[k]);
            }
        }
    }
    merged->flags = flags;
    if (box_failed || (sort != 0 && graph_sort_vertices(merged, 0) < 0)) {
        (void)graph_destroy(merged);  // always 0
        *error = 1;
        return nullptr;
    }
    return merged;
}

graph_vertex* graph_vertex_new(int dimension, const double* coords, const std::int32_t* counts,
                               std::uint32_t flags) {
    // The coordinates live inline; a vertex holds at most two of them.
    if (dimension < 0 || dimension > 2) return nullptr;
    auto* v = heap_new<graph_vertex>();
    if (v == nullptr) return nullptr;
    // The mark tells graph_vertex_free to release the coordinates separately, which must not
    // happen to the inline ones set up here.
    v->flags = flags & ~vertex_coords_apart;
    // The pointer refers to the vertex's own storage, so a vertex must not be duplicated byte by
    // byte: the copy would point into the original. Use graph_vertex_copy.
    v->coords = v->xy;
    if (coords != nullptr) {
        for (int k = 0; k < dimension; ++k) v->xy[k] = coords[k];
    }
    if (counts != nullptr) {
        v->degree = counts[0];
        v->in_degree = counts[1];
        v->out_degree = counts[2];
    }
    return v;
}

// Copies the position only; flags, degrees and incidence start afresh.
graph_vertex* graph_vertex_copy(const graph_vertex* v) {
    if (v == nullptr) return nullptr;
    return graph_vertex_new(2, v->coords, nullptr, 0);
}

int graph_vertex_release(graph_vertex* v) {
    if (v == nullptr) return 1;
    sys_free(v);
    return 0;
}

void graph_vertex_list_release(graph_vertex* first) {
    chain_each_release(first, [](graph_vertex* v) { (void)graph_vertex_release(v); });
}

int graph_vertex_free(graph_vertex* v) {
    if (v == nullptr) return 1;
    // Inline coordinates are part of the record, so only an array stored apart is freed on its
    // own, and before the record that points to it.
    if ((v->flags & vertex_coords_apart) != 0 && v->coords != v->xy) sys_free(v->coords);
    return graph_vertex_release(v);
}

void graph_vertex_list_free(graph_vertex* first) {
    chain_each_release(first, [](graph_vertex* v) { (void)graph_vertex_free(v); });
}

// Only fills the record: the edge is not linked into a chain, and the degrees of its end vertices
// are not raised.
graph_edge* graph_edge_new(graph_vertex* from, graph_vertex* to, std::uint32_t flags,
                           std::int32_t operand) {
    auto* e = pooled_new<graph_edge>(g_region_pools.edge);
    if (e == nullptr) return nullptr;
    e->flags = flags;
    e->operand = operand;
    e->from = from;
    e->to = to;
    return e;
}

void graph_edge_release(graph_edge* e) { pooled_release(g_region_pools.edge, e); }

void graph_edge_list_release(graph_edge* first) { chain_each_release(first, graph_edge_release); }

// The caller must store the returned head, because the edge may have been the first of its chain.
// A null head means an edge in no chain, which is just released.
graph_edge* graph_edge_unlink_release(graph_edge* head, graph_edge* e) {
    if (e == nullptr) return head;
    if (head != nullptr) head = chain_unlink(head, e);
    graph_edge_release(e);
    return head;
}

graph_cell* graph_cell_new(std::int32_t tag, void* item) {
    auto* cell = pooled_new<graph_cell>(g_region_pools.cell);
    if (cell == nullptr) return nullptr;
    cell->tag = tag;
    cell->item = item;
    return cell;
}

void graph_cell_release(graph_cell* cell) { pooled_release(g_region_pools.cell, cell); }

// The items are handed to item_fn when one is given; without it they are left alone, as cells may
// refer to records owned elsewhere.
void graph_cell_list_free(graph_cell* first, cell_item_fn item_fn) {
    chain_each_release(first, [item_fn](graph_cell* cell) {
        if (item_fn != nullptr && cell->item != nullptr) item_fn(cell->item);
        graph_cell_release(cell);
    });
}

void graph_cell_list_free_plain(graph_cell* first) { graph_cell_list_free(first, nullptr); }

graph_cell* graph_cell_unlink_free(graph_cell* head, graph_cell* cell, cell_item_fn item_fn) {
    if (cell == nullptr) return head;
    head = chain_unlink(head, cell);
    if (item_fn != nullptr && cell->item != nullptr) item_fn(cell->item);
    graph_cell_release(cell);
    return head;
}

edge_class_cache* edge_class_cache_new(graph_cell* on, graph_cell* above, graph_cell* below,
                                       graph_edge* source, void* spare) {
    auto* cache = pooled_new<edge_class_cache>(g_region_pools.sweep);
    if (cache == nullptr) return nullptr;
    cache->on = on;
    cache->above = above;
    cache->below = below;
    cache->source = source;
    cache->spare = spare;
    return cache;
}

// Frees the three cell lists without their items. The source edge and the spare pointer are not
// owned and stay untouched.
int edge_class_cache_free(edge_class_cache* cache) {
    if (cache == nullptr) return 0;
    graph_cell_list_free_plain(cache->on);
    graph_cell_list_free_plain(cache->above);
    graph_cell_list_free_plain(cache->below);
    pooled_release(g_region_pools.sweep, cache);
    return 0;
}

winged_record* winged_record_new(std::uint32_t tag, edge_class_cache* kept_cache,
                                 graph_edge* next_at_from, graph_edge* next_at_to,
                                 graph_vertex* left_face, graph_vertex* right_face) {
    auto* w = pooled_new<winged_record>(g_region_pools.winged);
    if (w == nullptr) return nullptr;
    w->tag = tag;
    w->kept_cache = kept_cache;
    w->next_at_from = next_at_from;
    w->next_at_to = next_at_to;
    w->left_face = left_face;
    w->right_face = right_face;
    return w;
}

void winged_record_free(winged_record* record) { pooled_release(g_region_pools.winged, record); }

// The marks decide what aux points to: a winged record when edge_has_winged is set, otherwise a
// cache when edge_has_cache is set. With both marks the cache hangs on the winged record, which is
// why that mark is tested first. An aux without either mark is kept.
void edge_aux_release(graph_edge* e) {
    if (e == nullptr) return;
    if ((e->flags & edge_has_winged) != 0) {
        auto* w = static_cast<winged_record*>(e->aux);
        if (w != nullptr) {
            if ((e->flags & edge_has_cache) != 0) (void)edge_class_cache_free(w->kept_cache);
            winged_record_free(w);
        }
        e->aux = nullptr;
    } else if ((e->flags & edge_has_cache) != 0) {
        (void)edge_class_cache_free(static_cast<edge_class_cache*>(e->aux));
        e->aux = nullptr;
    }
    e->flags &= ~(edge_has_cache | edge_has_winged);
}

void edge_list_release_aux(graph_edge* first) {
    aux_lookahead ahead(first);
    for (graph_edge* e = first; e != nullptr; e = e->next) {
        ahead.step();
        edge_aux_release(e);
    }
}

void edge_list_release_aux_marking(graph_edge* first, std::int32_t operand, std::uint32_t keep) {
    aux_lookahead ahead(first);
    for (graph_edge* e = first; e != nullptr; e = e->next) {
        ahead.step();
        e->operand = operand;
        // edge_aux_release reads its marks from the flags left here, so keep has to contain
        // edge_has_cache and edge_has_winged, or the auxiliary records would not be released. The
        // call clears both marks itself.
        e->flags &= keep;
        edge_aux_release(e);
    }
}

void edge_list_destroy(graph_edge* first) {
    aux_lookahead ahead(first);
    chain_each_release(first, [&ahead](graph_edge* e) {
        ahead.step();
        edge_aux_release(e);
        graph_edge_release(e);
    });
}

int graph_reset_arrangement(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    edge_list_release_aux(graph->edges);
    if ((graph->flags & graph_incidence) == 0) {
        // Without graph_incidence the word holds no cell list, so it is merely cleared; with the
        // mark the lists have to be released by graph_incidence_drop.
        for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) v->incidence = nullptr;
    } else {
        (void)graph_incidence_drop(graph);  // always 0
    }
    graph->flags &= ~graph_arranged;
    return 0;
}

namespace {

// graph_remove_isolated's walk. With clear_links (a graph without incidence lists) it also
// clears every vertex's incidence link, the vertices after a failing one included.
int remove_isolated(polygon_graph* graph, bool clear_links) {
    bool removed = false;
    graph_vertex* v = graph->vertices;
    while (v != nullptr) {
        graph_vertex* next = v->next;
        if (clear_links) v->incidence = nullptr;
        // A negative degree means the edge counts are inconsistent, and the walk stops with 1.
        if (v->degree < 0) {
            if (clear_links)
                for (graph_vertex* w = next; w != nullptr; w = w->next) w->incidence = nullptr;
            return 1;
        }
        if (v->degree == 0) {
            graph->vertices = chain_unlink(graph->vertices, v);
            // The cells are reached through the vertex, so they are released before it.
            if ((graph->flags & graph_incidence) != 0) graph_cell_list_free_plain(vertex_cells(v));
            (void)graph_vertex_free(v);
            removed = true;
        }
        v = next;
    }
    // The removed vertex may have been the one that defined a side of the box, so a valid box is
    // marked for recomputing.
    if (removed && (graph->flags & graph_box_valid) != 0) graph->flags |= graph_box_stale;
    return 0;
}

}  // namespace

int graph_remove_isolated(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    return remove_isolated(graph, false);
}

// Returns an arranged graph to the plain state, and with rebuild also gives it fresh incidence
// lists; 0, or 1 on failure. A null graph counts as done.
int graph_fixup(polygon_graph* graph, int rebuild) {
    if (graph == nullptr) return 0;
    if ((graph->flags & graph_incidence) != 0) {
        if (graph_reset_arrangement(graph) != 0 || graph_remove_isolated(graph) != 0) return 1;
    } else {
        // graph_reset_arrangement and graph_remove_isolated with one walk over the vertices.
        edge_list_release_aux(graph->edges);
        graph->flags &= ~graph_arranged;
        if (remove_isolated(graph, true) != 0) return 1;
    }
    // The removed edges may still name vertices freed just above; releasing them touches only
    // their flags and auxiliary data, not those links.
    edge_list_destroy(graph->removed);
    graph->removed = nullptr;
    if (rebuild != 0 && graph_incidence_build(graph) != 0) return 1;
    return 0;
}

// A graph_fixup that skips the walk over the edges when there are no incidence lists. It requires
// that the edges' auxiliary data has been released already, as edge_list_release_aux_marking does.
int graph_fixup_released(polygon_graph* graph) {
    if (graph == nullptr) return 0;
    if ((graph->flags & graph_incidence) != 0) return graph_fixup(graph, 0);
    graph->flags &= ~graph_arranged;
    if (remove_isolated(graph, true) != 0) return 1;
    edge_list_destroy(graph->removed);
    graph->removed = nullptr;
    return 0;
}

// Does nothing for a node without a graph or with a plain one, so it may be called repeatedly.
// Incidence lists are not rebuilt.
int polygon_fixup(polygon_node* node) {
    if (node == nullptr || node->graph == nullptr || (node->graph->flags & graph_arranged) == 0) {
        return 0;
    }
    return graph_fixup(node->graph, 0);
}

}  // namespace tarnwick
