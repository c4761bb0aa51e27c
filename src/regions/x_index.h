// The x-interval index: the x axis cut at the abscissas of vertices (or edge ends), each interval
// listing the edges that span it, so that the questions "which edges cross this abscissa" of the
// sweep, the assembly, the overlay and the face fill need no scan of all edges. The index refers
// to the stored abscissas and never copies them; the vertices must outlive it. Also builds the
// per-operand edge groups of the boolean classification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cycle/base/owner.h"
#include "regions/polygon_store.h"

namespace tarnwick {

// One cut: a reference to its abscissa and the cells (items: edges) of the interval from this
// cut to the next. The last entry has no interval of its own beyond its abscissa.
struct index_entry {
    const double* key;
    graph_cell* cells;
};

inline constexpr std::uint32_t x_index_cells_sorted = 1;

// The listing of an index whose listing was deferred, made for all entries at once: a segment
// tree over the entries (leaf i is entry i), every listed edge filed under the few nodes whose
// ranges make up its run of entries. The edges of entry i are those of the nodes from leaf i up
// to the root. An edge spanning many entries takes a few slots where the cells would take one per
// entry, and the sweep asks only for the entries of its new vertices.
struct x_index_spans {
    std::size_t leaves = 0;          // a power of two, at least the number of entries
    std::vector<std::size_t> first;  // node k's edges: items[first[k]] .. items[first[k + 1] - 1]
    std::vector<graph_edge*> items;
};

// A block of list cells and the number of cells in it.
struct index_cell_block {
    std::unique_ptr<graph_cell[]> cells;
    std::size_t size = 0;
};

struct x_interval_index {
    std::uint32_t flags = 0;   // x_index_cells_sorted once the slab lists are sorted
    double low_margin = 0.0;   // -m for an index built with margin m
    double high_margin = 0.0;  // +m
    std::vector<index_entry> entries;
    std::int32_t count = 0;
    // Copies of the cut values in entry order, made by the builders so that lookups do not chase
    // the references; empty for an index whose keys were set by hand.
    std::vector<double> key_values;
    // The entry found for the left end of the edge added last: the next edge of a chain or ring
    // starts beside it, so its search begins there.
    std::int32_t add_hint = 0;
    // The cells of the entries' lists belong to the index: they are taken from blocks of its own,
    // one after another, and go with the index as a whole. An index lists many cells for a short
    // time; this keeps them together in memory and spares a release per cell.
    std::vector<index_cell_block> cell_blocks;
    std::size_t cell_block_used = 0;
    std::size_t cell_block_size = 0;
    // An index that lists only some of its graph's edges (its cuts are still every vertex's
    // abscissa): every edge left out has a closed box that misses `cover` (minimum x, minimum y,
    // maximum x, maximum y). Questions about points outside the cover need the edges themselves.
    bool partial = false;
    double cover[4] = {};
    // An index whose cuts are made but whose edges are listed only when a list is first asked
    // for (x_index_list_deferred); `deferred_mark` plays the part of graph_build_x_index_covering's
    // mark for a partial one.
    bool edges_deferred = false;
    std::uint32_t deferred_mark = 0;
    // Questions answered by passes over the edges while the listing was deferred.
    std::int32_t deferred_scans = 0;
    // Set where the edges were listed in `spans` (the deferred listing, chain and edge-array
    // indexes whose edges span many entries); the entries' cell lists stay empty then.
    bool listed_as_spans = false;
    x_index_spans spans;
};

// One operand of an overlay: its edges taken out of the merged graph, their index and the
// operand graph's box corners.
struct operand_entry {
    std::uint32_t busy;
    // Point tests answered by a scan of the edges since the entry was gathered without an index.
    std::uint32_t scans;
    x_interval_index* x_index;
    graph_edge* edges;
    // The last edge of the chain as gathered; the chain keeps its edges and order until the
    // entries are released.
    graph_edge* last;
    double* box_min;
    double* box_max;
};

using cell_list_fn = void (*)(graph_cell* list);

// Storage.
[[nodiscard]] x_interval_index* x_index_new(int n);
// Calls the function (when given) on every entry's list, then frees the index with its cells; the
// function must leave the cells alone.
int x_index_release(x_interval_index* index, cell_list_fn list_fn);
// Frees the index with its cells.
int x_index_free(x_interval_index* index);
using x_index_owner = owner<x_interval_index, x_index_free>;
// Frees the cell blocks that released indexes left for the next ones (the library keeps them
// while its pools exist).
void x_index_spare_blocks_free();
// A cell of the index's own for the item (links null, tag 0), or null when memory runs out.
[[nodiscard]] graph_cell* x_index_cell_new(x_interval_index* index, void* item);
// The entry i with cut i <= x < cut i + 1 (the last entry for x equal to the last cut); -1 below
// the first or above the last cut.
[[nodiscard]] int x_index_search(const x_interval_index* index, const double* x);

// Builders.
[[nodiscard]] x_interval_index* x_index_from_vertices(const graph_vertex* sorted, double margin);
[[nodiscard]] x_interval_index* x_index_from_abscissas(const double* const* abscissas, int count,
                                                       double margin);
[[nodiscard]] graph_cell* x_index_cells_at(const x_interval_index* index, const double* point,
                                           int* failure);
[[nodiscard]] int x_index_add_edge(graph_edge* e, x_interval_index* index);
[[nodiscard]] int x_index_add_chain(graph_edge* first, x_interval_index* index);
[[nodiscard]] int x_index_add_ring(graph_edge* head, x_interval_index* index);
[[nodiscard]] int graph_build_x_index(polygon_graph* graph, int margin_switch);
// graph_build_x_index without margin over the edges that carry `mark` or whose closed box meets
// the cover box, which the index keeps; the index is marked partial. 0, or 1 on failure.
[[nodiscard]] int graph_build_x_index_covering(polygon_graph* graph, std::uint32_t mark,
                                               const double cover[4]);
// graph_build_x_index (without margin), or graph_build_x_index_covering when `cover` is given,
// with the cuts made now and the edges listed by x_index_list_deferred. For a graph whose edges
// all carry edge_source and which, until the listing, only gains pieces behind their source
// edges (as a running sweep does): the listing takes the source edges, which are then the edges
// of now, in the same order and with the same ends and marks. 0, or 1 on failure.
[[nodiscard]] int graph_build_x_index_deferred(polygon_graph* graph, std::uint32_t mark,
                                               const double* cover);
// Lists the source edges of the chain in an index whose listing was deferred (nothing to do for
// any other index), as spans where they span many entries, else in cells: each edge in the same
// entries as x_index_add_edge would list it, and failing where that would fail. 0, or 1 on
// failure.
[[nodiscard]] int x_index_list_deferred(x_interval_index* index, graph_edge* edges);
// Calls fn(edge) for every edge the index lists in entry i, from its cells or from its spans (in
// another order then); stops at the first call that gives false and gives false.
template <class Fn>
bool x_index_for_each_at(const x_interval_index* index, int i, Fn fn) {
    if (!index->listed_as_spans) {
        for (const graph_cell* c = index->entries[static_cast<std::size_t>(i)].cells; c != nullptr;
             c = c->next) {
            if (!fn(static_cast<graph_edge*>(c->item))) return false;
        }
        return true;
    }
    const x_index_spans& s = index->spans;
    for (std::size_t node = s.leaves + static_cast<std::size_t>(i); node != 0; node >>= 1) {
        for (std::size_t k = s.first[node]; k < s.first[node + 1]; ++k) {
            if (!fn(s.items[k])) return false;
        }
    }
    return true;
}
// Whether an index whose listing is deferred will list the edge in entry i: 1 or 0, -1 for an
// edge without ends (the listing fails on it). The same answer as x_index_lists_at for the edges
// the listing takes, without a search.
[[nodiscard]] int x_index_deferred_lists_at(const x_interval_index* index, const graph_edge* e,
                                            int i);
// Whether the index lists every edge whose closed box holds the point: a full index, or a partial
// one whose cover holds it.
[[nodiscard]] bool x_index_covers(const x_interval_index* index, const double* point);
// Whether an index built over the edge (before the edge was listed) lists it in entry i: the
// entries from its left end's up to the one before its right end's, a vertical edge in its own.
[[nodiscard]] bool x_index_lists_at(const x_interval_index* index, const graph_edge* e, int i);
// Two references per edge (from x, to x) of the count edges from head, sorted ascending;
// 2 x count, or -1 when the chain is shorter or memory runs out.
[[nodiscard]] int ring_edge_abscissas(const graph_edge* head, std::vector<const double*>* out,
                                      int count);
[[nodiscard]] x_interval_index* ring_x_index(graph_edge* head, double margin);
[[nodiscard]] x_interval_index* chain_x_index(graph_edge* first, double margin);

// Operand groups of an overlay of n operands (edge operand ids 1 .. n); every operand with
// edges needs its graph's box.
[[nodiscard]] operand_entry* operand_entries_build(polygon_graph* graph, int n,
                                                   polygon_graph* operands, int* failure);
// The same groups without their indexes (the point tests build what they need).
[[nodiscard]] operand_entry* operand_entries_gather(polygon_graph* graph, int n,
                                                    polygon_graph* operands, int* failure);
// An index over the count edges of the array, cut at their ends' abscissas; null when count is
// below 1 or on failure.
[[nodiscard]] x_interval_index* edge_array_x_index(graph_edge* const* edges, int count);
// Puts every group's edges back in front of the graph's edge list, frees the indexes and the
// array.
void operand_entries_release(polygon_graph* graph, operand_entry* entries, int n);

}  // namespace tarnwick
