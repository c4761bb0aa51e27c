// Polygon store: pool order and ownership, node kinds and complements, freeing by kind, graph
// merging and the clean-up pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cycle/base/mem.h"
#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/polygon_store.h"

namespace region_test {
namespace {

using namespace tarnwick;

// Records lie one after the other from the start of a block. An index equal to the number of
// records gives the address just past the block, fit for comparison but not for access.
std::byte* record_at(node_pool* pool, std::size_t block, int k) {
    return pool->blocks[block].get() + static_cast<std::size_t>(k) * pool->record_size;
}

// The free list works as a stack. A new block of four is handed out as records 3, 2, 1, 0, and a
// released record lands on top, before the untouched ones.
TEST(NodePool, HandsOutBlocksBackwardsAndReleasedRecordsFirst) {
    node_pool* pool = node_pool_new(24, 4);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->blocks.empty()) << "no block before the first request";
    void* first = node_pool_get(pool);
    ASSERT_EQ(pool->blocks.size(), 1U);
    EXPECT_EQ(first, record_at(pool, 0, 3)) << "the last record of a fresh block comes first";
    void* second = node_pool_get(pool);
    EXPECT_EQ(second, record_at(pool, 0, 2));
    node_pool_put(pool, first);
    EXPECT_EQ(node_pool_get(pool), first) << "a released record is handed out again next";
    EXPECT_EQ(node_pool_get(pool), record_at(pool, 0, 1));
    EXPECT_EQ(node_pool_get(pool), record_at(pool, 0, 0));
    // All four records are in use at this point, so this request adds a second block and again
    // begins with its last record.
    void* fifth = node_pool_get(pool);
    ASSERT_EQ(pool->blocks.size(), 2U);
    EXPECT_EQ(fifth, record_at(pool, 1, 3));
    node_pool_free(pool);
}

// The free list must be able to grow past the room reserved for it when more puts arrive than the
// block has records.
TEST(NodePool, PutsBeyondTheReservedRoomStillComeBackLastInFirstOut) {
    node_pool* pool = node_pool_new(16, 2);
    ASSERT_NE(pool, nullptr);
    void* a = node_pool_get(pool);
    void* b = node_pool_get(pool);
    // This precondition gives the test its point: with more room than 2 the third put would not
    // make the list grow.
    ASSERT_EQ(pool->free_list.capacity(), 2U) << "room for the block's records";
    node_pool_put(pool, a);
    node_pool_put(pool, b);
    node_pool_put(pool, a);  // a record put twice overflows the reserved room
    EXPECT_EQ(pool->free_list.size(), 3U);
    // The list holds a, b, a and is emptied from the back. Nothing filters duplicates, so a is
    // handed out twice; callers must put a record back only once.
    EXPECT_EQ(node_pool_get(pool), a);
    EXPECT_EQ(node_pool_get(pool), b);
    EXPECT_EQ(node_pool_get(pool), a);
    // A null record or a null pool is ignored: the list stays empty.
    node_pool_put(pool, nullptr);
    node_pool_put(nullptr, a);
    EXPECT_TRUE(pool->free_list.empty());
    node_pool_free(pool);
}

// Ownership is decided by address alone. With eight records of 32 bytes the last one starts at
// offset 224 and still counts, while offset 256 is outside.
TEST(NodePool, OwnershipCoversFirstToLastRecordOfEachBlock) {
    node_pool* pool = node_pool_new(32, 8);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(node_pool_get(pool), nullptr);
    EXPECT_EQ(node_pool_owns(pool, record_at(pool, 0, 0)), 1);
    EXPECT_EQ(node_pool_owns(pool, record_at(pool, 0, 7)), 1);
    EXPECT_EQ(node_pool_owns(pool, record_at(pool, 0, 8)), 0) << "one record past the last";
    int outside = 0;
    EXPECT_EQ(node_pool_owns(pool, &outside), 0);
    EXPECT_EQ(node_pool_owns(pool, nullptr), 0);
    node_pool_free(pool);
}

// Ownership by brute force: a block owns the addresses from its first to its last record.
int owns_by_scan(const node_pool* pool, std::uintptr_t r) {
    // The limit is the start of the last record, not the end of the block: for four records of 24
    // bytes offset 72 is owned and 73 is not. Offsets between record starts, such as 37, are owned
    // too.
    const std::size_t last =
        static_cast<std::size_t>(pool->records_per_block - 1) * pool->record_size;
    for (const pool_block& block : pool->blocks) {
        const auto start = reinterpret_cast<std::uintptr_t>(block.get());
        // The comparison comes first because the subtraction is unsigned and would wrap for
        // addresses below the block.
        if (start <= r && r - start <= last) return 1;
    }
    return 0;
}

// Record size and records per block set the block length, and blocks says how many are made before
// the questions start.
struct ownership_case {
    const char* name;
    std::uint32_t record_size;
    std::int32_t per_block;
    int blocks;
};
void PrintTo(const ownership_case& c, std::ostream* os) { *os << c.name; }

class NodePoolOwnership : public ::testing::TestWithParam<ownership_case> {};

// Many blocks with heap allocations of their size between pairs of them, so that blocks and
// foreign memory share stretches of addresses; every address near a block edge, between records
// and in the foreign memory is asked.
TEST_P(NodePoolOwnership, AgreesWithAScanOfTheBlocks) {
    const ownership_case& c = GetParam();
    node_pool* pool = node_pool_new(c.record_size, c.per_block);
    ASSERT_NE(pool, nullptr);
    // Foreign allocations get the size of a block, so that the allocator is likely to place them
    // among the blocks.
    const std::size_t bytes = static_cast<std::size_t>(c.per_block) * c.record_size;
    std::vector<mem_owner<std::byte>> foreign;
    while (pool->blocks.size() < static_cast<std::size_t>(c.blocks)) {
        // Only the list of free records is dropped. Their memory still belongs to the block and
        // goes when the pool is freed.
        pool->free_list.clear();  // the next request makes a block
        ASSERT_NE(node_pool_get(pool), nullptr);
        // A foreign allocation follows the first, third and fifth block and so on, so blocks 2 and
        // 3, 4 and 5 are requested back to back.
        if (pool->blocks.size() % 2 == 0) continue;  // pairs of blocks lie side by side
        foreign.emplace_back(static_cast<std::byte*>(mem_alloc_zero(bytes)));
        ASSERT_NE(foreign.back().get(), nullptr);
    }
    std::vector<std::uintptr_t> probes;
    // Probes both edges of a stretch: one byte around its start, the middle and end of the first
    // record, one byte around the start of the last record, and the end. With one record per block
    // several of these coincide, which only repeats a question.
    auto near = [&probes, &c, bytes](std::uintptr_t start) {
        for (const std::uintptr_t r :
             {start - 1, start, start + 1, start + c.record_size / 2, start + c.record_size,
              start + bytes - c.record_size - 1, start + bytes - c.record_size,
              start + bytes - c.record_size + 1, start + bytes - 1, start + bytes}) {
            probes.push_back(r);
        }
    };
    for (const pool_block& block : pool->blocks) {
        near(reinterpret_cast<std::uintptr_t>(block.get()));
    }
    for (const auto& f : foreign) near(reinterpret_cast<std::uintptr_t>(f.get()));
    // Each address is asked without a block found last, then right after an address of the
    // other end of the list, whose block (if any) is the one found last.
    for (std::size_t k = 0; k < probes.size(); ++k) {
        // The addresses are turned into pointers for the question only and are not read through,
        // so those outside any allocation do no harm.
        const std::uintptr_t r = probes[k];
        const int expected = owns_by_scan(pool, r);
        // The remembered block may speed up the search but must not change its answer. The probe
        // is therefore asked with no hint, then again after a mirrored probe that may have left a
        // different block as the hint.
        pool->owner_hint = nullptr;
        EXPECT_EQ(node_pool_owns(pool, reinterpret_cast<const void*>(r)), expected) << r;
        (void)node_pool_owns(pool, reinterpret_cast<const void*>(probes[probes.size() - 1 - k]));
        EXPECT_EQ(node_pool_owns(pool, reinterpret_cast<const void*>(r)), expected) << r;
    }
    node_pool_free(pool);
}

// With one record per block only the start address is owned, since the first record is also the
// last. The other shapes run from 72 bytes to 589824 bytes per block, with block counts chosen to
// suit.
INSTANTIATE_TEST_SUITE_P(
    Shapes, NodePoolOwnership,
    ::testing::Values(ownership_case{"OneRecordBlocks", 40, 1, 64},
                      ownership_case{"SmallBlocks", 24, 4, 96},
                      ownership_case{"OddSizes", 24, 3, 80},
                      ownership_case{"PageSizedBlocks", 64, 64, 48},
                      ownership_case{"LargeBlocks", 72, 8192, 12}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Zero or negative sizes yield no pool, and a null pool is accepted by both get and free.
TEST(NodePool, RefusesEmptySizes) {
    EXPECT_EQ(node_pool_new(0, 8), nullptr);
    EXPECT_EQ(node_pool_new(16, 0), nullptr);
    EXPECT_EQ(node_pool_new(16, -3), nullptr);
    EXPECT_EQ(node_pool_get(nullptr), nullptr);
    node_pool_free(nullptr);
}

// Release and request form a pair: the edge released last is the next one handed out. Comparing
// the addresses shows that it went back to the pool, and the zero flags show that it was reset on
// the way.
TEST(RegionPools, RecordsComeFromThePoolsAndReturnToThem) {
    pools_guard pools;
    graph_edge* e = graph_edge_new(nullptr, nullptr, 0x30, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(node_pool_owns(g_region_pools.edge, e), 1);
    EXPECT_EQ(e->flags, 0x30U);
    EXPECT_EQ(e->operand, 2);
    EXPECT_EQ(e->aux, nullptr);
    graph_edge_release(e);
    graph_edge* again = graph_edge_new(nullptr, nullptr, 0, 0);
    EXPECT_EQ(again, e);
    EXPECT_EQ(again->flags, 0U) << "a reused record is cleared";
    graph_edge_release(again);
    graph_cell* cell = graph_cell_new(5, nullptr);
    EXPECT_EQ(node_pool_owns(g_region_pools.cell, cell), 1);
    graph_cell_release(cell);
    polygon_graph* g = graph_new(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(node_pool_owns(g_region_pools.graph, g), 1);
    EXPECT_EQ(graph_destroy(g), 0);
}

// Each release has to find out where a record came from, because the pools may be set up while
// heap records are still alive.
TEST(RegionPools, HeapRecordsMadeBeforeTheSetUpGoBackToTheHeap) {
    // These three requests must stay above the guard: without pools the constructors fall back to
    // the heap, which is the situation under test.
    graph_cell* early_cell = graph_cell_new(0, nullptr);
    graph_edge* early_edge = graph_edge_new(nullptr, nullptr, 0, 0);
    polygon_graph* early_graph = graph_new(nullptr, nullptr, nullptr, 0);
    pools_guard pools;
    node_pool* cells = g_region_pools.cell;
    node_pool* graphs = g_region_pools.graph;
    ASSERT_NE(graph_cell_new(0, nullptr), nullptr);  // the pools now have a block each
    ASSERT_NE(graph_new(nullptr, nullptr, nullptr, 0), nullptr);
    // The sizes are taken after the pools have been used and before the releases, so a heap record
    // wrongly put into a pool would show up as growth.
    const std::size_t cells_free = cells->free_list.size();
    const std::size_t graphs_free = graphs->free_list.size();
    graph_cell_release(early_cell);
    graph_edge_release(early_edge);
    EXPECT_EQ(graph_free(early_graph), 0);
    EXPECT_EQ(cells->free_list.size(), cells_free) << "a heap cell is not threaded into the pool";
    EXPECT_EQ(graphs->free_list.size(), graphs_free);
    // A second set-up reports success without replacing anything; new pools would cut off the
    // records already handed out.
    EXPECT_EQ(region_pools_create(), 0) << "existing pools are kept";
    EXPECT_EQ(g_region_pools.cell, cells);
}

// The input flags deliberately contain wrong kind bits, so each constructor has to clear the other
// kinds as well as set its own.
struct kind_case {
    const char* name;
    int constructor;  // 1 ring node, 4 set node, 2 holes node
    std::uint32_t flags_in;
    std::uint32_t flags_out;
};
void PrintTo(const kind_case& c, std::ostream* os) { *os << c.name; }

class NodeKinds : public ::testing::TestWithParam<kind_case> {};

TEST_P(NodeKinds, ConstructorsSetTheirKindBits) {
    const kind_case& c = GetParam();
    // Stays null if a case names a constructor number not handled below, and the assertion then
    // stops the test before the node is used.
    polygon_node* node = nullptr;
    if (c.constructor == 1) node = polygon_node_new(nullptr, nullptr, c.flags_in);
    if (c.constructor == 2) node = polygon_holes_node_new(nullptr, nullptr, nullptr, c.flags_in);
    if (c.constructor == 4) node = polygon_set_node_new(nullptr, nullptr, c.flags_in);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->flags, c.flags_out);
    EXPECT_EQ(polygon_node_free(node), 0);
}

// Ring is 1, holes 2 and set 4. A ring node made with 0x26 loses 2 and 4 and gains 1, giving 0x21;
// a holes node made with 0x0D loses 4 and 1 and gains 2, giving 0x0A. Bits above the kinds pass
// through.
INSTANTIATE_TEST_SUITE_P(Cases, NodeKinds,
                         ::testing::Values(kind_case{"RingClearsSetAndHoles", 1, 0x26, 0x21},
                                           kind_case{"RingKeepsComplement", 1, 0x8, 0x9},
                                           kind_case{"SetClearsRingAndHoles", 4, 0x13, 0x14},
                                           kind_case{"HolesClearsRingAndSet", 2, 0x0D, 0x0A}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Complementing changes the node in place and returns it. Empty and whole plane are marks of their
// own that swap, while an ordinary node toggles its complement mark.
TEST(PolygonComplement, EmptyAndWholePlaneAlternate) {
    polygon_node* node = polygon_node_new(nullptr, nullptr, node_empty);
    ASSERT_EQ(polygon_complement(node), node);
    EXPECT_EQ(node->flags, node_kind_ring | node_whole_plane);
    (void)polygon_complement(node);
    EXPECT_EQ(node->flags, node_kind_ring | node_empty);
    (void)polygon_complement(node);
    EXPECT_EQ(node->flags, node_kind_ring | node_whole_plane);
    // Puts the complement mark on a whole-plane node, a mix the previous calls did not produce.
    // The result must be plain empty, because a leftover mark would turn the meaning round again.
    node->flags |= node_complement;
    (void)polygon_complement(node);
    EXPECT_EQ(node->flags, node_kind_ring | node_empty) << "whole plane drops the complement mark";
    EXPECT_EQ(polygon_node_free(node), 0);

    // An ordinary ring is neither empty nor whole plane, so two calls bring back the original
    // flags.
    polygon_node* ring = polygon_node_new(nullptr, nullptr, 0);
    (void)polygon_complement(ring);
    EXPECT_EQ(ring->flags, node_kind_ring | node_complement);
    (void)polygon_complement(ring);
    EXPECT_EQ(ring->flags, node_kind_ring);
    EXPECT_EQ(polygon_node_free(ring), 0);

    // A null node stands for the empty set, so its complement is a new whole-plane node, which the
    // caller has to free.
    polygon_node* fresh = polygon_complement(nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->flags, node_kind_ring | node_whole_plane);
    EXPECT_EQ(polygon_node_free(fresh), 0);
}

// A set of a ring child and a holed child over one shared graph: freeing the set frees the
// children, their hole cells and the graph once (the sanitizer build checks for double frees
// and leaks).
TEST(PolygonNodeFree, SetFreesChildrenAndSharedGraphOnce) {
    pools_guard pools;
    polygon_graph* graph = graph_from_points({{0, 0}, {4, 0}, {4, 4}}, true);
    polygon_graph* second = graph_from_points({{10, 0}, {14, 0}, {14, 4}}, true);
    polygon_graph* hole = graph_from_points({{11, 1}, {12, 2}, {13, 1}}, true);
    // The first edges are noted before the chains are joined, since afterwards the graph gives
    // access only to the head of the joint chain.
    graph_edge* ring_a = graph->edges;
    graph_edge* ring_b = second->edges;
    graph_edge* ring_h = hole->edges;
    // All edges and vertices move into the first graph, so that the three rings share one owner.
    graph->edges = chain_concat(chain_concat(graph->edges, second->edges), hole->edges);
    graph->vertices = chain_concat(chain_concat(graph->vertices, second->vertices), hole->vertices);
    // The two donors must let go of their chains before they are freed. Otherwise their release
    // would also take records that the first graph now holds.
    second->edges = hole->edges = nullptr;
    second->vertices = hole->vertices = nullptr;
    EXPECT_EQ(graph_free(second), 0);
    EXPECT_EQ(graph_free(hole), 0);
    // The children are made without a graph and only the set carries it, so the graph has a single
    // owner although both children point at its edges.
    polygon_node* a = polygon_node_new(nullptr, ring_a, 0);
    polygon_node* b = polygon_holes_node_new(nullptr, ring_b, graph_cell_new(0, ring_h), 0);
    a->next = b;
    b->prev = a;
    polygon_node* set = polygon_set_node_new(graph, a, 0);
    EXPECT_EQ(polygon_node_free(set), 0);
}

// A node of unknown kind is refused with 1 and left intact, which is why the test can still repair
// and free it.
TEST(PolygonNodeFree, UnknownKindFreesNothing) {
    polygon_node* node = polygon_node_new(nullptr, nullptr, 0);
    // 3 combines the ring and holes bits, and a node must have exactly one kind.
    node->flags = (node->flags & ~node_kind_mask) | 3;
    EXPECT_EQ(polygon_node_free(node), 1);
    EXPECT_EQ(polygon_list_free(node), 1);
    node->flags = (node->flags & ~node_kind_mask) | node_kind_ring;
    EXPECT_EQ(polygon_node_free(node), 0);
    EXPECT_EQ(polygon_node_free(nullptr), 0);
}

// Merging moves the chains into a new graph and empties the inputs, but the input records stay
// with the caller.
TEST(GraphMerge, ChainsGoInFrontInInputOrderAndBoxesUnite) {
    pools_guard pools;
    polygon_graph* g1 = graph_from_points({{0, 0}, {1, 0}, {1, 1}}, true);
    polygon_graph* g2 = graph_from_points({{5, -2}, {6, 3}, {5, 3}}, true);
    ASSERT_EQ(graph_compute_box(g1), 0);
    ASSERT_EQ(graph_compute_box(g2), 0);
    // The flag 0x1000000 is on both graphs and survives. The ring marks must not: the two on the
    // first graph fall under the mask 0x1C7, and the hole mark is on the second graph only.
    g1->flags |= graph_outer_ring | graph_rings_traced | 0x1000000;
    g2->flags |= 0x1000000 | graph_hole_ring;
    // Remembered now because the merge sets the inputs' chain heads to null.
    graph_edge* g1_first = g1->edges;
    graph_edge* g2_first = g2->edges;
    g1->next = g2;
    g2->prev = g1;
    int error = -1;
    graph_owner merged{graph_merge_records(g1, 0, &error)};
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(merged->edges, g2_first) << "the later graph's chain comes first";
    // The three edges of the second graph take positions 0 to 2, so the first graph's chain starts
    // at 3.
    EXPECT_EQ(edge_at(merged.get(), 3), g1_first);
    EXPECT_EQ(chain_count(merged->edges), 6);
    EXPECT_EQ(chain_count(merged->vertices), 6);
    EXPECT_EQ(merged->flags, 0x1000000U | graph_box_valid)
        << "the first graph's flags without 0x1C7, ANDed with every graph's";
    // The boxes run from (0, 0) to (1, 1) and from (5, -2) to (6, 3), so the union takes its
    // minimum x from the first graph and the other three bounds from the second.
    EXPECT_EQ(merged->box_min[0], 0.0);
    EXPECT_EQ(merged->box_min[1], -2.0);
    EXPECT_EQ(merged->box_max[0], 6.0);
    EXPECT_EQ(merged->box_max[1], 3.0);
    EXPECT_NE(merged->box_min, g1->box_min) << "the corners are copied";
    EXPECT_EQ(g1->edges, nullptr);
    EXPECT_EQ(g2->vertices, nullptr);
    // Frees the two emptied records through their list; the merged graph has its own owner.
    graph_list_destroy(g1);
}

// Neither input is sorted and their x ranges overlap, so joining the chains is not enough to bring
// the vertices into order.
TEST(GraphMerge, SortSwitchSortsTheVertices) {
    pools_guard pools;
    polygon_graph* g1 = graph_from_points({{3, 0}, {1, 0}, {1, 1}}, true);
    polygon_graph* g2 = graph_from_points({{-1, 2}, {2, 5}, {2, -5}}, true);
    g1->next = g2;
    g2->prev = g1;
    int error = -1;
    graph_owner merged{graph_merge_records(g1, 1, &error)};
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_NE(merged->flags & graph_sorted, 0U);
    // Compares neighbours only, which suffices for a sorted chain. The loop reads next at once and
    // so needs a chain that is not empty.
    for (graph_vertex* v = merged->vertices; v->next != nullptr; v = v->next) {
        EXPECT_LE(vertex_compare_xy(v, v->next), 0);
    }
    EXPECT_EQ(merged->box_min, nullptr) << "no box without one on the first graph";
    graph_list_destroy(g1);
}

// Gives the clean-up one isolated vertex and one removed edge that carries a cache with a cell, so
// that the release has to go through all three levels.
TEST(GraphFixup, PlainGraphLosesIsolatedVerticesAndRemovedEdges) {
    pools_guard pools;
    polygon_graph* g = graph_from_points({{0, 0}, {2, 0}, {2, 2}}, true);
    graph_vertex* lone = vertex_chain({{9, 9}});
    g->vertices = chain_concat(g->vertices, lone);
    g->removed = graph_edge_new(g->vertices, g->vertices->next, 0, 0);
    g->removed->aux =
        edge_class_cache_new(graph_cell_new(0, nullptr), nullptr, nullptr, g->removed, nullptr);
    // The flag states what aux points at and must be set together with the pointer.
    g->removed->flags |= edge_has_cache;
    // The corners are only zeros because the test needs the valid mark, not a true box. They come
    // from mem_alloc_zero since the graph takes them over.
    g->flags |= graph_box_valid;
    g->box_min = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
    g->box_max = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
    EXPECT_EQ(graph_fixup(g, 0), 0);
    EXPECT_EQ(chain_count(g->vertices), 3);
    EXPECT_EQ(g->removed, nullptr);
    EXPECT_NE(g->flags & graph_box_stale, 0U) << "a vertex went while the box was valid";
    EXPECT_EQ(g->flags & graph_incidence, 0U);
    EXPECT_EQ(graph_fixup(g, 1), 0);
    EXPECT_NE(g->flags & graph_incidence, 0U) << "rebuild builds the incidence lists";
    // In a closed ring each vertex has two edges, so its incidence list has two cells.
    EXPECT_EQ(cell_count(g->vertices), 2);
    EXPECT_EQ(graph_destroy(g), 0);
    // A null graph counts as done, even when a rebuild is asked for.
    EXPECT_EQ(graph_fixup(nullptr, 1), 0);
}

// In the arranged state each edge owns a winged record that in turn holds its cache, and the
// clean-up must undo both levels and both flags.
TEST(GraphFixup, ArrangedGraphDropsAuxiliaryRecordsAndRotationEntries) {
    pools_guard pools;
    polygon_graph* g = graph_from_points({{0, 0}, {2, 0}, {2, 2}}, true);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        edge_class_cache* cache = edge_class_cache_new(nullptr, nullptr, nullptr, e, nullptr);
        e->aux = winged_record_new(0, cache, e, e, nullptr, nullptr);
        e->flags |= edge_has_cache | edge_has_winged;
    }
    // Here the incidence field holds an edge instead of a list of cells. The clean-up has to reset
    // the pointer without releasing what it points at, since the edges are still walked
    // afterwards.
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) v->incidence = g->edges;
    g->flags |= graph_arranged;
    EXPECT_EQ(graph_fixup(g, 0), 0);
    EXPECT_EQ(g->flags & graph_arranged, 0U);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(e->aux, nullptr);
        EXPECT_EQ(e->flags & (edge_has_cache | edge_has_winged), 0U);
    }
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) EXPECT_EQ(v->incidence, nullptr);
    EXPECT_EQ(graph_destroy(g), 0);
}

// The release that numbers the edges and keeps some of their flags, then the clean-up that
// skips the edge walk, against the three walks they stand for: the same edges, flags, vertices
// and graph marks, and the records go back to their pools in the same order (the next records
// handed out follow from it).
TEST(GraphFixup, ReleaseWithMarkingMatchesSeparateWalks) {
    // Keeps the addresses of the auxiliary records, because the edges lose their pointers to them
    // in the clean-up.
    struct arranged_graph {
        polygon_graph* graph;
        std::vector<void*> winged;  // edge order
        std::vector<void*> caches;
    };
    // Builds the same graph on every call, so the two ways of cleaning up start from equal content
    // at different addresses.
    auto make = []() {
        arranged_graph a{graph_from_points({{0, 0}, {2, 0}, {2, 2}, {0, 3}}, true), {}, {}};
        // The extra vertex has no edge, which gives the vertex pass something to remove.
        a.graph->vertices = chain_concat(a.graph->vertices, vertex_chain({{9, 9}}));
        int k = 0;
        for (graph_edge* e = a.graph->edges; e != nullptr; e = e->next, ++k) {
            // A value other than the 2 written later, so that an edge left out of the numbering
            // would show.
            e->operand = 7;
            e->flags |= edge_ring_head | edge_rechain | edge_square;
            edge_class_cache* cache = edge_class_cache_new(nullptr, nullptr, nullptr, e, nullptr);
            a.caches.push_back(cache);
            // Edges 0 and 2 get a winged record around their cache and edges 1 and 3 a bare cache,
            // making two winged records and four caches in each graph.
            if (k % 2 == 0) {  // winged records with their kept caches, and bare caches
                e->aux = winged_record_new(0, cache, e, e, nullptr, nullptr);
                a.winged.push_back(e->aux);
                e->flags |= edge_has_cache | edge_has_winged;
            } else {
                e->aux = cache;
                e->flags |= edge_has_cache;
            }
        }
        a.graph->flags |= graph_arranged;
        return a;
    };
    // The last records a pool got back, newest first.
    auto newest = [](const node_pool* pool, std::size_t n) {
        return std::vector<void*>(pool->free_list.rbegin(),
                                  pool->free_list.rbegin() + static_cast<std::ptrdiff_t>(n));
    };
    // The first mask clears the head marks that make() has set and the second keeps every bit, so
    // both outcomes of the flag step are compared.
    for (const std::uint32_t keep : {~edge_head_marks, ~std::uint32_t{0}}) {
        pools_guard pools;
        // Both graphs are built before either is cleaned up, so neither is made from records the
        // other has just released.
        arranged_graph walks = make();
        arranged_graph fused = make();
        (void)chain_set_operand(walks.graph->edges, 2);
        (void)chain_flags_and(walks.graph->edges, keep);
        ASSERT_EQ(graph_fixup(walks.graph, 0), 0);
        // Has to be read before the second graph is released, because its records go to the same
        // pools and would lie on top.
        const std::vector<void*> walks_winged = newest(g_region_pools.winged, walks.winged.size());
        const std::vector<void*> walks_caches = newest(g_region_pools.sweep, walks.caches.size());
        // One walk sets the operand, masks the flags and releases the auxiliary records. The
        // clean-up after it relies on this having been done for the whole chain.
        edge_list_release_aux_marking(fused.graph->edges, 2, keep);
        ASSERT_EQ(graph_fixup_released(fused.graph), 0);
        const std::vector<void*> fused_winged = newest(g_region_pools.winged, fused.winged.size());
        const std::vector<void*> fused_caches = newest(g_region_pools.sweep, fused.caches.size());
        // Each release order, as positions of the records in edge order.
        auto positions = [](const std::vector<void*>& order, const std::vector<void*>& records) {
            std::vector<std::ptrdiff_t> at;
            for (void* r : order) {
                at.push_back(std::find(records.begin(), records.end(), r) - records.begin());
            }
            return at;
        };
        EXPECT_EQ(positions(fused_winged, fused.winged), positions(walks_winged, walks.winged));
        EXPECT_EQ(positions(fused_caches, fused.caches), positions(walks_caches, walks.caches));
        EXPECT_EQ(fused.graph->flags, walks.graph->flags);
        EXPECT_EQ(chain_count(fused.graph->vertices), chain_count(walks.graph->vertices));
        const graph_edge* f = fused.graph->edges;
        // Walks both chains in step: the assertion inside catches a shorter second chain and the
        // null check after the loop a longer one.
        for (const graph_edge* w = walks.graph->edges; w != nullptr; w = w->next, f = f->next) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->operand, w->operand);
            EXPECT_EQ(f->flags, w->flags);
            EXPECT_EQ(f->aux, nullptr);
        }
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(graph_destroy(walks.graph), 0);
        EXPECT_EQ(graph_destroy(fused.graph), 0);
    }
}

// A negative degree is reported with 1 at the vertex where it is met. What was removed before
// stays removed, and the chain is still consistent, so the pass can be repeated.
TEST(GraphRemoveIsolated, NegativeDegreeStopsThePass) {
    polygon_graph* g = graph_new(nullptr, nullptr, vertex_chain({{0, 0}, {1, 1}, {2, 2}}), 0);
    g->vertices->next->degree = -1;
    EXPECT_EQ(graph_remove_isolated(g), 1);
    EXPECT_EQ(chain_count(g->vertices), 2) << "the first vertex went, the rest is unvisited";
    // The faulty vertex now heads the chain. With its degree repaired the second pass removes both
    // remaining vertices.
    g->vertices->degree = 0;
    EXPECT_EQ(graph_remove_isolated(g), 0);
    EXPECT_EQ(g->vertices, nullptr);
    EXPECT_EQ(graph_destroy(g), 0);
}

// The counts are given as degree, in-degree and out-degree, here 4 = 1 + 3.
TEST(GraphVertexNew, CopiesInlineAndRefusesWideDimensions) {
    const double xy[3] = {1.5, -2.5, 7};
    const std::int32_t counts[3] = {4, 1, 3};
    graph_vertex* v = graph_vertex_new(2, xy, counts, vertex_coords_apart | vertex_square_corner);
    ASSERT_NE(v, nullptr);
    // The coordinate pointer refers to the vertex's own storage, so a vertex must not be copied
    // bytewise: the copy would still point into the original.
    EXPECT_EQ(v->coords, v->xy);
    EXPECT_EQ(v->coords[0], 1.5);
    EXPECT_EQ(v->coords[1], -2.5);
    EXPECT_EQ(v->degree, 4);
    EXPECT_EQ(v->in_degree, 1);
    EXPECT_EQ(v->out_degree, 3);
    EXPECT_EQ(v->flags, vertex_square_corner) << "inline coordinates are never marked apart";
    EXPECT_EQ(graph_vertex_free(v), 0);
    // The inline storage is used for two dimensions, and a request for three is refused with null
    // instead of being cut down.
    EXPECT_EQ(graph_vertex_new(3, xy, nullptr, 0), nullptr);
    // Releasing null is reported as 1 here, unlike freeing a null polygon node, which returns 0.
    EXPECT_EQ(graph_vertex_release(nullptr), 1);
}

// The source is given a box, incidence lists, a cache and marks, so that the test can tell what a
// copy takes over from what it leaves behind.
TEST(GraphCopy, SameOrderAndCountsWithoutArrangementState) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {3, 0}, {3, 2}, {0, 2}}, true)};
    ASSERT_EQ(graph_compute_box(g.get()), 0);
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    g->flags |= graph_class_caches | graph_sorted;
    // Only the first edge is changed, so mixing up the order of the copied edges would show in the
    // comparison below.
    g->edges->operand = 2;
    g->edges->flags |= edge_has_cache | edge_square;
    g->edges->aux = edge_class_cache_new(nullptr, nullptr, nullptr, g->edges, nullptr);
    g->vertices->flags |= vertex_square_corner;
    graph_owner copy{graph_copy(g.get())};
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, graph_sorted | graph_box_valid) << "no arrangement or incidence marks";
    // Each graph needs corner arrays of its own, because each frees its box.
    EXPECT_NE(copy->box_min, g->box_min);
    EXPECT_EQ(copy->box_max[0], 3.0);
    EXPECT_EQ(copy->box_max[1], 2.0);
    graph_vertex* v = g->vertices;
    // The chains are compared position by position, so this checks the order of the vertices as
    // well as their values.
    for (graph_vertex* w = copy->vertices; w != nullptr; w = w->next, v = v->next) {
        EXPECT_EQ(w->coords[0], v->coords[0]);
        EXPECT_EQ(w->coords[1], v->coords[1]);
        EXPECT_EQ(w->degree, v->degree);
        EXPECT_EQ(w->flags, v->flags);
        EXPECT_EQ(w->incidence, nullptr);
    }
    graph_edge* e = g->edges;
    for (graph_edge* f = copy->edges; f != nullptr; f = f->next, e = e->next) {
        EXPECT_EQ(f->aux, nullptr);
        EXPECT_EQ(f->operand, e->operand);
        // The flag must go along with the pointer: with aux null, a cache flag would announce a
        // record that does not exist.
        EXPECT_EQ(f->flags, e->flags & ~edge_has_cache) << "the copy claims no auxiliary record";
        EXPECT_EQ(f->from->coords, f->from->xy) << "ends map to the copied vertices";
        // The ends must be the copy's own vertices. Edges still tied to the source would dangle
        // once the source is destroyed.
        EXPECT_NE(f->from, e->from);
        EXPECT_EQ(f->from->coords[0], e->from->coords[0]);
    }
    EXPECT_EQ(chain_count(copy->edges), 4);
    EXPECT_NE(vertex_cells(g->vertices), nullptr) << "the source keeps its incidence lists";
    EXPECT_NE(edge_cache(g->edges), nullptr) << "and its auxiliary records";
}

// Vertices are ordered by x and then by y, so (2, -3) comes before (2, 5). The sorted mark, not
// the data, decides whether a later call sorts again.
TEST(GraphSortVertices, SortsOnceAndFillsTheBoxFromTheSort) {
    pools_guard pools;
    graph_owner g{graph_from_points({{2, 5}, {-1, 0}, {2, -3}, {0, 7}}, true)};
    graph_vertex* first_before = g->vertices;
    ASSERT_EQ(graph_sort_vertices(g.get(), 1), 0);
    EXPECT_NE(g->flags & graph_sorted, 0U);
    ASSERT_NE(g->flags & graph_box_valid, 0U);
    EXPECT_EQ(g->box_min[0], -1.0);
    EXPECT_EQ(g->box_min[1], -3.0);
    EXPECT_EQ(g->box_max[0], 2.0);
    EXPECT_EQ(g->box_max[1], 7.0);
    std::vector<xy> order;
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next)
        order.push_back({v->coords[0], v->coords[1]});
    EXPECT_EQ(order, (std::vector<xy>{{-1, 0}, {0, 7}, {2, -3}, {2, 5}}));
    EXPECT_NE(g->vertices, first_before);
    // Clears the box mark but leaves the sorted mark, then changes a height behind the graph's
    // back. The order still holds, as no other vertex has x = -1, and the new minimum -9 shows
    // that the box was computed afresh.
    g->flags &= ~graph_box_valid;
    g->vertices->coords[1] = -9;
    ASSERT_EQ(graph_sort_vertices(g.get(), 1), 0) << "already sorted: the box is computed";
    EXPECT_EQ(g->box_min[1], -9.0);
    EXPECT_EQ(g->vertices->coords[0], -1.0) << "not sorted again";
    graph_owner empty{graph_new(nullptr, nullptr, nullptr, 0)};
    // A graph without vertices has no box, so the call reports 1.
    EXPECT_EQ(graph_sort_vertices(empty.get(), 1), 1);
    int failure = 0;
    // After the change the largest absolute coordinate is 9, and the half size comes out as 10.
    EXPECT_EQ(graph_square_half_size(g.get(), &failure), 10.0);
    EXPECT_EQ(failure, 0);
    (void)graph_square_half_size(empty.get(), &failure);
    // For the empty graph only the failure flag counts, and the returned size is ignored.
    EXPECT_EQ(failure, 1);
}

// Building a graph from points does not create incidence lists. Without them the collapse is
// refused with 1 before anything is changed, and all three edges remain.
TEST(GraphCollapse, NeedsIncidenceLists) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {3, 0}, {3, 2}}, true)};
    EXPECT_EQ(graph_edge_collapse(g.get(), g->edges, 0), 1);
    EXPECT_EQ(chain_count(g->edges), 3);
}

}  // namespace
}  // namespace region_test
