// The x-interval index: storage, lookup and the builders over vertices, rings, chains and the
// operands of an overlay. Cuts are the distinct abscissas (bit for bit) in ascending order, with
// -m and +m around them for an index built with a margin; an edge is listed in every interval
// from the one holding its left end up to the one before its right end, and a vertical edge in
// the interval that starts at its abscissa. The list cells come from blocks the index owns (large
// blocks of a released index serve the next one), and lookups search copies of the cut values.
#include "regions/x_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "cycle/base/mem.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace tarnwick {

namespace {

// Cells per block of an index: the first block holds two cells per cut, later ones double up
// to a limit.
constexpr std::size_t index_cells_first_min = 64;
constexpr std::size_t index_cells_block_max = 65536;
// How many cells ahead of the one taken a block is fetched for writing.
constexpr std::size_t index_cells_prefetch_ahead = 16;
// Cells that released indexes may leave for the next ones, in blocks of the largest size. Large
// indexes live one after another (the sweep's, then the operands' and the rings'), and fresh
// blocks would come from the system page by page each time. The first block of an index is sized
// to it and always comes from the heap and goes back to it: a heap that sees large blocks freed
// learns to keep such memory for the next ones, which the rest of the program profits from too.
constexpr std::size_t index_spare_cells_max = std::size_t{1} << 21;

struct index_spare_cells {
    std::vector<index_cell_block> blocks;
    std::size_t cells = 0;
};
// Made on the first release that keeps a block, freed with the pools; a plain pointer, so that
// no destructor runs at exit after indexes that might still be released then.
constinit index_spare_cells* g_index_spares = nullptr;

// Spare blocks are unreachable until they are handed out again; the address sanitizer is told
// so, to keep catching cells used after their index was freed.
void spare_cells_poison(index_cell_block& block, bool poison) {
#if defined(__SANITIZE_ADDRESS__)
    const std::size_t bytes = block.size * sizeof(graph_cell);
    if (poison) {
        ASAN_POISON_MEMORY_REGION(block.cells.get(), bytes);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(block.cells.get(), bytes);
    }
#else
    (void)block;
    (void)poison;
#endif
}

// The index's blocks of the largest size go to the spares while the library's pools exist and the
// spares have room; the others are freed with the index.
void spare_cells_keep(x_interval_index* index) {
    if (g_region_pools.cell == nullptr) return;
    for (index_cell_block& block : index->cell_blocks) {
        if (block.size != index_cells_block_max) continue;
        try {
            if (g_index_spares == nullptr) {
                g_index_spares = std::make_unique<index_spare_cells>().release();
            }
            if (g_index_spares->cells + block.size > index_spare_cells_max) continue;
            g_index_spares->blocks.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return;
        }
        g_index_spares->cells += g_index_spares->blocks.back().size;
        spare_cells_poison(g_index_spares->blocks.back(), true);
    }
}

// A block for the index: after its first block the spare kept last, or else a new one of the given
// size.
bool cell_block_add(x_interval_index* index, std::size_t size) {
    try {
        const bool first = index->cell_blocks.empty();
        index->cell_blocks.reserve(index->cell_blocks.size() + 1);
        if (!first && g_index_spares != nullptr && !g_index_spares->blocks.empty()) {
            index->cell_blocks.push_back(std::move(g_index_spares->blocks.back()));
            g_index_spares->blocks.pop_back();
            g_index_spares->cells -= index->cell_blocks.back().size;
            spare_cells_poison(index->cell_blocks.back(), false);
        } else {
            index->cell_blocks.push_back(
                {std::make_unique_for_overwrite<graph_cell[]>(size), size});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    index->cell_block_size = index->cell_blocks.back().size;
    index->cell_block_used = 0;
    return true;
}

// The index's next block of cells: the first holds two cells per cut, later ones double up to a
// limit. Kept out of line, so that taking a cell stays small enough to inline.
[[gnu::noinline]] bool cell_block_next(x_interval_index* index) {
    const std::size_t size = index->cell_blocks.empty()
                                 ? std::max(index_cells_first_min, 2 * index->entries.size())
                                 : std::min(2 * index->cell_block_size, index_cells_block_max);
    return cell_block_add(index, size);
}

graph_cell* cell_take(x_interval_index* index, void* item) {
    if (index->cell_blocks.empty() || index->cell_block_used == index->cell_block_size) {
        if (!cell_block_next(index)) return nullptr;
    }
    graph_cell* cell = &index->cell_blocks.back().cells[index->cell_block_used++];
    // A block is written front to back, usually long after it was last touched: its memory is
    // asked for a few cells before it is written.
    if (index->cell_block_used + index_cells_prefetch_ahead < index->cell_block_size) {
        __builtin_prefetch(cell + index_cells_prefetch_ahead, 1);
    }
    cell->tag = 0;
    cell->prev = nullptr;
    cell->next = nullptr;
    cell->item = item;
    return cell;
}

bool entry_push(x_interval_index* index, index_entry& entry, graph_edge* e) {
    graph_cell* cell = cell_take(index, e);
    if (cell == nullptr) return false;
    entry.cells = chain_push_front(entry.cells, cell);
    return true;
}

// An abscissa with the reference it was read from; a null reference ends a sequence. The
// builders carry the values along so that they read each referenced double once.
struct abscissa {
    double value;
    const double* reference;
};

// Keys the index's entries from a sequence of abscissas, skipping repeats (bit for bit) of the
// previous one, and copies the cut values; refuses keys that run backwards, which would make
// every lookup wrong.
template <class Next>
x_interval_index* index_from_sequence(int distinct, double margin, Next next) {
    const int total = distinct + (margin > 0.0 ? 2 : 0);
    x_interval_index* index = x_index_new(total);
    if (index == nullptr) return nullptr;
    bool copies = true;
    try {
        index->key_values.reserve(index->entries.size());
    } catch (const std::bad_alloc&) {
        copies = false;  // the lookups read the references instead
    }
    std::size_t k = 0;
    double last = 0.0;
    auto key = [index, copies, &k, &last](const double* reference, double value) {
        if (k > 0 && !(last <= value)) return false;
        index->entries[k++].key = reference;
        if (copies) index->key_values.push_back(value);  // within the reserve
        last = value;
        return true;
    };
    if (margin > 0.0) {
        index->low_margin = -margin;
        index->high_margin = margin;
        (void)key(&index->low_margin, index->low_margin);  // the first key
    }
    bool ascending = true;
    const double* previous = nullptr;
    for (abscissa x = next(); ascending && x.reference != nullptr; x = next()) {
        if (previous != nullptr && same_bits(last, x.value)) continue;
        ascending = key(x.reference, x.value);
        previous = x.reference;
    }
    if (ascending && margin > 0.0) ascending = key(&index->high_margin, index->high_margin);
    if (!ascending) {
        (void)x_index_free(index);  // always 0
        return nullptr;
    }
    return index;
}

bool has_key_values(const x_interval_index* index) {
    return !index->key_values.empty() && index->key_values.size() == index->entries.size();
}

// x_index_search for an x known not to lie below the cut of entry `from`: the entries are walked
// upwards from there, as an edge spans only a few intervals.
int x_index_search_upwards(const x_interval_index* index, int from, const double* x) {
    if (!has_key_values(index)) return x_index_search(index, x);
    const std::vector<double>& values = index->key_values;
    if (std::isnan(*x) || *x > values.back()) return -1;
    auto k = static_cast<std::size_t>(from);
    while (k + 1 < values.size() && values[k + 1] <= *x) ++k;
    return static_cast<int>(k);
}

// x_index_search starting from a guessed entry: the search gallops away from the guess until it
// brackets x, then bisects the bracket. Same answer as the bisection over all cuts, in a few steps
// near the guess and without touching the far cuts.
int x_index_search_near(const x_interval_index* index, int guess, const double* x) {
    if (!has_key_values(index) || std::isnan(*x)) return x_index_search(index, x);
    const std::vector<double>& values = index->key_values;
    if (*x < values.front() || *x > values.back()) return -1;
    const auto n = static_cast<std::ptrdiff_t>(values.size());
    const std::ptrdiff_t g = std::clamp<std::ptrdiff_t>(guess, 0, n - 1);
    // The first cut above x lies in (low, high]; values[low] <= x, and values[high] > x unless
    // high == n.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = n;
    if (values[static_cast<std::size_t>(g)] <= *x) {
        low = g;
        for (std::ptrdiff_t step = 1;; step *= 2) {
            const std::ptrdiff_t probe = low + step;
            if (probe >= n) break;
            if (values[static_cast<std::size_t>(probe)] > *x) {
                high = probe;
                break;
            }
            low = probe;
        }
    } else {
        high = g;
        for (std::ptrdiff_t step = 1;; step *= 2) {
            const std::ptrdiff_t probe = high - step;
            if (probe <= 0) break;  // values[0] <= x: low stays 0
            if (values[static_cast<std::size_t>(probe)] <= *x) {
                low = probe;
                break;
            }
            high = probe;
        }
    }
    const auto first_above =
        std::upper_bound(values.begin() + low + 1, values.begin() + high, *x) - values.begin();
    return static_cast<int>(first_above) - 1;
}

template <class Next>
int count_distinct(Next next) {
    int n = 0;
    bool first = true;
    double previous = 0.0;
    for (abscissa x = next(); x.reference != nullptr; x = next()) {
        if (first || !same_bits(previous, x.value)) ++n;
        first = false;
        previous = x.value;
    }
    return n;
}

// How far ahead a walk over an array of abscissa references fetches the referenced doubles.
constexpr int abscissa_prefetch_distance = 16;

x_interval_index* index_from_abscissa_pairs(const std::vector<abscissa>& sorted, double margin) {
    auto walker = [&sorted]() {
        return [&sorted, i = std::size_t{0}]() mutable -> abscissa {
            return i < sorted.size() ? sorted[i++] : abscissa{0.0, nullptr};
        };
    };
    return index_from_sequence(count_distinct(walker()), margin, walker());
}

// The ends of the count edges from head as abscissas sorted ascending; how many, or -1 when the
// chain is shorter or memory runs out. The values travel with their references, so that the
// comparisons read neighbouring memory; the sort makes the same comparisons and moves as over
// the references alone. With `once`, an edge's end that is the start of the next edge (for the
// last edge, the first one's) or of the edge before is left out: that vertex is listed as the
// start, so the distinct values stay the same, and a ring, in either direction, sorts each vertex
// once instead of twice.
int edge_abscissas_sorted(const graph_edge* head, int count, std::vector<abscissa>* sorted,
                          bool once) {
    if (count < 0) return -1;
    try {
        sorted->clear();
        sorted->reserve(2 * static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const graph_edge* e = head;
    const graph_edge* before = nullptr;
    chain_lookahead<const graph_edge> ahead(head, edge_prefetch_distance);
    for (int k = 0; k < count; before = e, ++k, e = e->next) {
        edge_ends_prefetch(ahead.step());
        if (e == nullptr || e->from == nullptr || e->to == nullptr) return -1;
        sorted->push_back({e->from->coords[0], &e->from->coords[0]});
        if (once) {
            const graph_edge* after = k + 1 < count ? e->next : head;
            if ((after != nullptr && after->from == e->to) ||
                (before != nullptr && before->from == e->to)) {
                continue;
            }
        }
        sorted->push_back({e->to->coords[0], &e->to->coords[0]});
    }
    const auto n = static_cast<int>(sorted->size());
    median3_sort(sorted->data(), n, region_abscissa_sort_small,
                 [](const abscissa& a, const abscissa& b) {
                     return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
                 });
    return n;
}

}  // namespace

x_interval_index* x_index_new(int n) {
    if (n <= 0) return nullptr;
    try {
        auto index = std::make_unique<x_interval_index>();
        index->entries.resize(static_cast<std::size_t>(n));
        index->count = n;
        return index.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int x_index_release(x_interval_index* index, cell_list_fn list_fn) {
    std::unique_ptr<x_interval_index> owner{index};
    if (index == nullptr) return 0;
    if (list_fn != nullptr) {
        for (index_entry& entry : index->entries) list_fn(entry.cells);
    }
    spare_cells_keep(index);
    return 0;
}

void x_index_spare_blocks_free() {
    std::unique_ptr<index_spare_cells> owner{g_index_spares};
    g_index_spares = nullptr;
    if (owner == nullptr) return;
    for (index_cell_block& block : owner->blocks) spare_cells_poison(block, false);
}

int x_index_free(x_interval_index* index) { return x_index_release(index, nullptr); }

graph_cell* x_index_cell_new(x_interval_index* index, void* item) {
    if (index == nullptr) return nullptr;
    return cell_take(index, item);
}

int x_index_search(const x_interval_index* index, const double* x) {
    if (index == nullptr || x == nullptr || index->entries.empty() || std::isnan(*x)) return -1;
    const std::vector<index_entry>& e = index->entries;
    const int n = static_cast<int>(e.size());
    if (has_key_values(index)) {
        const std::vector<double>& values = index->key_values;
        if (*x < values.front() || *x > values.back()) return -1;
        // The last entry whose cut is not above x.
        return static_cast<int>(std::upper_bound(values.begin(), values.end(), *x) -
                                values.begin()) -
               1;
    }
    if (e.front().key == nullptr || e.back().key == nullptr) return -1;
    if (*x < *e.front().key || *x > *e.back().key) return -1;
    if (n == 1) return 0;
    // The last entry whose cut is not above x.
    int lo = 0;
    int hi = n - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (*e[static_cast<std::size_t>(mid)].key <= *x) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

x_interval_index* x_index_from_vertices(const graph_vertex* sorted, double margin) {
    auto walker = [sorted]() {
        return [v = sorted]() mutable -> abscissa {
            if (v == nullptr) return {0.0, nullptr};
            const abscissa x{v->coords[0], &v->coords[0]};
            v = v->next;
            return x;
        };
    };
    return index_from_sequence(count_distinct(walker()), margin, walker());
}

x_interval_index* x_index_from_abscissas(const double* const* abscissas, int count, double margin) {
    if (abscissas == nullptr || count < 0 || (count < 2 && !(margin > 0.0))) return nullptr;
    auto walker = [abscissas, count]() {
        return [abscissas, count, i = 0]() mutable -> abscissa {
            if (i >= count) return {0.0, nullptr};
            if (i + abscissa_prefetch_distance < count) {
                record_prefetch(abscissas[i + abscissa_prefetch_distance]);
            }
            const double* x = abscissas[i++];
            return x != nullptr ? abscissa{*x, x} : abscissa{0.0, nullptr};  // null ends it
        };
    };
    return index_from_sequence(count_distinct(walker()), margin, walker());
}

graph_cell* x_index_cells_at(const x_interval_index* index, const double* point, int* failure) {
    const int i = index != nullptr && !index->listed_as_spans ? x_index_search(index, point) : -1;
    if (i < 0) {
        *failure = 1;
        return nullptr;
    }
    *failure = 0;
    return index->entries[static_cast<std::size_t>(i)].cells;
}

namespace {

// The run of entries first .. last in which an edge is listed: the entry holding its left end up
// to the one before its right end's, and that one too when the right end is no cut; a vertical
// edge in its own entry. false for an edge without ends or ends outside the cuts.
bool edge_entry_run(x_interval_index* index, const graph_edge* e, int* first, int* last) {
    if (e == nullptr || index == nullptr || e->from == nullptr || e->to == nullptr) return false;
    const double* left = &edge_left_vertex(e)->coords[0];
    const double* right = &edge_right_vertex(e)->coords[0];
    const int b = x_index_search_near(index, index->add_hint, left);
    if (b < 0) return false;
    index->add_hint = b;
    const int c = *right >= *left ? x_index_search_upwards(index, b, right)
                                   : x_index_search(index, right);
    if (c < 0 || c < b) return false;
    *first = b;
    if (c == b) {
        *last = b;
    } else {
        *last = *right > *index->entries[static_cast<std::size_t>(c)].key ? c : c - 1;
    }
    return true;
}

}  // namespace

int x_index_add_edge(graph_edge* e, x_interval_index* index) {
    int first = 0;
    int last = 0;
    if (!edge_entry_run(index, e, &first, &last)) return 1;
    std::vector<index_entry>& entries = index->entries;
    for (int k = first; k <= last; ++k) {
        if (!entry_push(index, entries[static_cast<std::size_t>(k)], e)) return 1;
    }
    return 0;
}

int x_index_add_chain(graph_edge* first, x_interval_index* index) {
    chain_lookahead<const graph_edge> ahead(first, edge_prefetch_distance);
    for (graph_edge* e = first; e != nullptr; e = e->next) {
        edge_ends_prefetch(ahead.step());
        if (x_index_add_edge(e, index) != 0) return 1;
    }
    return 0;
}

int x_index_add_ring(graph_edge* head, x_interval_index* index) {
    if (head == nullptr || (head->flags & edge_ring_head) == 0) return 1;
    // The look-ahead may run into the next ring; it only reads.
    chain_lookahead<const graph_edge> ahead(head, edge_prefetch_distance);
    if (x_index_add_edge(head, index) != 0) return 1;
    for (graph_edge* e = head->next; e != nullptr && (e->flags & edge_ring_head) == 0;
         e = e->next) {
        edge_ends_prefetch(ahead.step());
        if (x_index_add_edge(e, index) != 0) return 1;
    }
    return 0;
}

int graph_build_x_index(polygon_graph* graph, int margin_switch) {
    if (graph == nullptr) return 1;
    (void)x_index_free(graph->x_index);  // always 0
    graph->x_index = nullptr;
    double margin = 0.0;
    if (margin_switch != 0) {
        int failure = 0;
        margin = graph_square_half_size(graph, &failure);
        if (failure != 0) return 1;
    }
    x_interval_index* index = x_index_from_vertices(graph->vertices, margin);
    if (index == nullptr) return 1;
    if (x_index_add_chain(graph->edges, index) != 0) {
        (void)x_index_free(index);  // always 0
        return 1;
    }
    graph->x_index = index;
    return 0;
}

namespace {

// Lists the edges of the chain from `first` that a partial index takes: those carrying the mark
// or whose closed box meets the cover. 0, or 1.
int add_covered(x_interval_index* index, graph_edge* first, std::uint32_t mark) {
    const double* cover = index->cover;
    chain_lookahead<const graph_edge> ahead(first, edge_prefetch_distance);
    for (graph_edge* e = first; e != nullptr; e = e->next) {
        edge_ends_prefetch(ahead.step());
        if (e->from == nullptr || e->to == nullptr) return 1;
        if ((e->flags & mark) == 0) {
            const double* p = e->from->coords;
            const double* q = e->to->coords;
            if (std::fmax(p[0], q[0]) < cover[0] || std::fmin(p[0], q[0]) > cover[2] ||
                std::fmax(p[1], q[1]) < cover[1] || std::fmin(p[1], q[1]) > cover[3]) {
                continue;
            }
        }
        if (x_index_add_edge(e, index) != 0) return 1;
    }
    return 0;
}

// The cuts of the graph's vertices without margin, with the cover when one is given.
x_interval_index* cuts_covering(const polygon_graph* graph, const double* cover) {
    x_interval_index* index = x_index_from_vertices(graph->vertices, 0.0);
    if (index == nullptr || cover == nullptr) return index;
    index->partial = true;
    for (int k = 0; k < 4; ++k) index->cover[k] = cover[k];
    return index;
}

}  // namespace

int graph_build_x_index_covering(polygon_graph* graph, std::uint32_t mark, const double cover[4]) {
    if (graph == nullptr || cover == nullptr) return 1;
    (void)x_index_free(graph->x_index);  // always 0
    graph->x_index = nullptr;
    x_interval_index* index = cuts_covering(graph, cover);
    if (index == nullptr) return 1;
    if (add_covered(index, graph->edges, mark) != 0) {
        (void)x_index_free(index);  // always 0
        return 1;
    }
    graph->x_index = index;
    return 0;
}

int graph_build_x_index_deferred(polygon_graph* graph, std::uint32_t mark, const double* cover) {
    if (graph == nullptr) return 1;
    (void)x_index_free(graph->x_index);  // always 0
    graph->x_index = nullptr;
    x_interval_index* index = cuts_covering(graph, cover);
    if (index == nullptr) return 1;
    index->edges_deferred = true;
    index->deferred_mark = mark;
    graph->x_index = index;
    return 0;
}

int x_index_deferred_lists_at(const x_interval_index* index, const graph_edge* e, int i) {
    if ((e->flags & edge_source) == 0) return 0;
    if (e->from == nullptr || e->to == nullptr) return -1;
    if (index->partial && (e->flags & index->deferred_mark) == 0) {
        const double* cover = index->cover;
        const double* p = e->from->coords;
        const double* q = e->to->coords;
        if (std::fmax(p[0], q[0]) < cover[0] || std::fmin(p[0], q[0]) > cover[2] ||
            std::fmax(p[1], q[1]) < cover[1] || std::fmin(p[1], q[1]) > cover[3]) {
            return 0;
        }
    }
    const double l = edge_left_vertex(e)->coords[0];
    const double r = edge_right_vertex(e)->coords[0];
    const std::vector<double>& k = index->key_values;
    const auto n = static_cast<int>(k.size());
    if (!has_key_values(index) || i < 0 || i >= n || !(k.front() <= l && l <= r && r <= k.back())) {
        return x_index_lists_at(index, e, i) ? 1 : 0;
    }
    // With both ends within the cuts and l <= r, the edge's first entry b is at most i when l lies
    // below the next cut, and entry i lists it when it is b (its cut at most l) or when the edge
    // reaches past the cut of i (a later entry of the edge, or the one holding a right end that
    // is no cut).
    const auto at = static_cast<std::size_t>(i);
    const bool starts_by = i == n - 1 || l < k[at + 1];
    return starts_by && (k[at] <= l || k[at] < r) ? 1 : 0;
}

namespace {

// The nodes of a segment tree with `leaves` leaves whose ranges make up the leaves first .. last,
// bottom-up: at most two per level.
template <class Fn>
void span_nodes(std::size_t leaves, int first, int last, Fn fn) {
    if (first == last) {
        fn(leaves + static_cast<std::size_t>(first));
        return;
    }
    std::size_t l = leaves + static_cast<std::size_t>(first);
    std::size_t r = leaves + static_cast<std::size_t>(last) + 1;
    for (; l < r; l >>= 1, r >>= 1) {
        if ((l & 1) != 0) fn(l++);
        if ((r & 1) != 0) fn(--r);
    }
}

// Edges listed as spans cover at least this many entries on average; shorter ones take cells.
constexpr std::size_t spans_run_min = 4;

// Lists the edges that `walk` hands to its argument as spans: each under the tree nodes of its run
// of entries, or in cells where the runs are short. The walk gives 0, or 1 as soon as the argument gives false or an edge cannot be
// listed. 0, or 1 on failure (the index is then left without spans).
template <class Walk>
int list_spans(x_interval_index* index, Walk walk) {
    struct run {
        graph_edge* edge;
        std::int32_t first;
        std::int32_t last;
    };
    x_index_spans& spans = index->spans;
    try {
        std::vector<run> runs;
        // Room for about one edge per cut, as a graph's or a ring's edges have.
        runs.reserve(index->entries.size());
        const int walked = walk([index, &runs](graph_edge* e) {
            int first = 0;
            int last = 0;
            if (!edge_entry_run(index, e, &first, &last)) return false;
            runs.push_back({e, first, last});
            return true;
        });
        if (walked != 0) return 1;
        // Short runs are listed in cells, run by run, as x_index_add_edge lists them: a cell per
        // entry costs less than the tree's nodes there, and the lists come out as that listing
        // gives them.
        std::size_t cells = 0;
        for (const run& r : runs) cells += static_cast<std::size_t>(r.last - r.first) + 1;
        if (cells < spans_run_min * runs.size()) {
            std::vector<index_entry>& entries = index->entries;
            for (const run& r : runs) {
                for (int k = r.first; k <= r.last; ++k) {
                    if (!entry_push(index, entries[static_cast<std::size_t>(k)], r.edge)) return 1;
                }
            }
            return 0;
        }
        spans.leaves = std::bit_ceil(std::max<std::size_t>(1, index->entries.size()));
        // Counts per node shifted by two and summed: first[node + 1] is then where node starts,
        // and filling through it as a cursor leaves it where node ends, which is where the next
        // node starts.
        std::vector<std::size_t>& first = spans.first;
        first.assign(2 * spans.leaves + 2, 0);
        for (const run& r : runs) {
            span_nodes(spans.leaves, r.first, r.last, [&first](std::size_t node) { ++first[node + 2]; });
        }
        for (std::size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
        spans.items.resize(first.back());
        for (const run& r : runs) {
            span_nodes(spans.leaves, r.first, r.last, [&spans, &first, &r](std::size_t node) {
                spans.items[first[node + 1]++] = r.edge;
            });
        }
    } catch (const std::bad_alloc&) {
        spans = x_index_spans{};
        return 1;
    }
    index->listed_as_spans = true;
    return 0;
}

// The deferred listing: the source edges of the chain, of a partial index only those carrying
// its mark or whose closed box meets its cover. 0, or 1 where x_index_add_edge would fail on one
// of them.
int list_deferred_spans(x_interval_index* index, graph_edge* edges) {
    const double* cover = index->cover;
    return list_spans(index, [index, cover, edges](auto add) {
        chain_lookahead<const graph_edge> ahead(edges, edge_prefetch_distance);
        for (graph_edge* e = edges; e != nullptr; e = e->next) {
            edge_ends_prefetch(ahead.step());
            if ((e->flags & edge_source) == 0) continue;
            if (e->from == nullptr || e->to == nullptr) return 1;
            if (index->partial && (e->flags & index->deferred_mark) == 0) {
                const double* p = e->from->coords;
                const double* q = e->to->coords;
                if (std::fmax(p[0], q[0]) < cover[0] || std::fmin(p[0], q[0]) > cover[2] ||
                    std::fmax(p[1], q[1]) < cover[1] || std::fmin(p[1], q[1]) > cover[3]) {
                    continue;
                }
            }
            if (!add(e)) return 1;
        }
        return 0;
    });
}

// x_index_add_chain, listing as spans.
int add_chain_spans(graph_edge* first, x_interval_index* index) {
    return list_spans(index, [first](auto add) {
        chain_lookahead<const graph_edge> ahead(first, edge_prefetch_distance);
        for (graph_edge* e = first; e != nullptr; e = e->next) {
            edge_ends_prefetch(ahead.step());
            if (!add(e)) return 1;
        }
        return 0;
    });
}

}  // namespace

int x_index_list_deferred(x_interval_index* index, graph_edge* edges) {
    if (index == nullptr) return 1;
    if (!index->edges_deferred) return 0;
    index->edges_deferred = false;
    return list_deferred_spans(index, edges);
}

bool x_index_covers(const x_interval_index* index, const double* point) {
    if (index == nullptr || point == nullptr) return false;
    if (!index->partial) return true;
    return index->cover[0] <= point[0] && point[0] <= index->cover[2] &&
           index->cover[1] <= point[1] && point[1] <= index->cover[3];
}

bool x_index_lists_at(const x_interval_index* index, const graph_edge* e, int i) {
    if (index == nullptr || e == nullptr || e->from == nullptr || e->to == nullptr || i < 0) {
        return false;
    }
    const int b = x_index_search(index, &edge_left_vertex(e)->coords[0]);
    const int c = x_index_search(index, &edge_right_vertex(e)->coords[0]);
    if (b < 0 || c < b) return false;
    if (i == b) return true;
    if (i > b && i < c) return true;
    const double right = edge_right_vertex(e)->coords[0];
    return i == c && c > b && right > *index->entries[static_cast<std::size_t>(c)].key;
}

int ring_edge_abscissas(const graph_edge* head, std::vector<const double*>* out, int count) {
    if (out == nullptr || count < 0) return -1;
    try {
        out->clear();
        out->reserve(2 * static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::vector<abscissa> sorted;
    if (edge_abscissas_sorted(head, count, &sorted, false) < 0) return -1;
    for (const abscissa& a : sorted) out->push_back(a.reference);
    return 2 * count;
}

namespace {

x_interval_index* edges_x_index(graph_edge* first, int count, double margin,
                                int (*add)(graph_edge*, x_interval_index*)) {
    if (count < 1) return nullptr;
    // ring_edge_abscissas and x_index_from_abscissas, without reading every end's x again.
    std::vector<abscissa> sorted;
    if (edge_abscissas_sorted(first, count, &sorted, true) < 0) return nullptr;
    x_interval_index* index = index_from_abscissa_pairs(sorted, margin);
    if (index == nullptr) return nullptr;
    if (add(first, index) != 0) {
        (void)x_index_free(index);  // always 0
        return nullptr;
    }
    return index;
}

}  // namespace

x_interval_index* ring_x_index(graph_edge* head, double margin) {
    return edges_x_index(head, ring_edge_count(head), margin, x_index_add_ring);
}

x_interval_index* chain_x_index(graph_edge* first, double margin) {
    return edges_x_index(first, chain_count(first), margin, add_chain_spans);
}

x_interval_index* edge_array_x_index(graph_edge* const* edges, int count) {
    if (edges == nullptr || count < 1) return nullptr;
    std::vector<abscissa> sorted;
    try {
        sorted.reserve(2 * static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int k = 0; k < count; ++k) {
        const graph_edge* e = edges[k];
        if (e == nullptr || e->from == nullptr || e->to == nullptr) return nullptr;
        sorted.push_back({e->from->coords[0], &e->from->coords[0]});
        sorted.push_back({e->to->coords[0], &e->to->coords[0]});
    }
    median3_sort(sorted.data(), 2 * count, region_abscissa_sort_small,
                 [](const abscissa& a, const abscissa& b) {
                     return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
                 });
    x_interval_index* index = index_from_abscissa_pairs(sorted, 0.0);
    if (index == nullptr) return nullptr;
    const int listed = list_spans(index, [edges, count](auto add) {
        for (int k = 0; k < count; ++k) {
            if (!add(edges[k])) return 1;
        }
        return 0;
    });
    if (listed != 0) {
        (void)x_index_free(index);  // always 0
        return nullptr;
    }
    return index;
}

operand_entry* operand_entries_build(polygon_graph* graph, int n, polygon_graph* operands,
                                     int* failure) {
    operand_entry* entries = operand_entries_gather(graph, n, operands, failure);
    if (entries == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) {
        operand_entry& entry = entries[i];
        if (entry.edges == nullptr) continue;
        entry.x_index = chain_x_index(entry.edges, 0.0);
        if (entry.x_index == nullptr) {
            operand_entries_release(graph, entries, n);
            *failure = 1;
            return nullptr;
        }
    }
    return entries;
}

operand_entry* operand_entries_gather(polygon_graph* graph, int n, polygon_graph* operands,
                                      int* failure) {
    *failure = 1;
    if (graph == nullptr || n <= 0) return nullptr;
    auto* entries = static_cast<operand_entry*>(
        mem_alloc_zero(static_cast<std::size_t>(n) * sizeof(operand_entry)));
    if (entries == nullptr) return nullptr;
    bool failed = false;
    while (graph->edges != nullptr) {
        graph_edge* e = graph->edges;
        if (e->operand < 1 || e->operand > n) {
            failed = true;
            break;
        }
        graph->edges = chain_unlink(graph->edges, e);
        operand_entry& entry = entries[e->operand - 1];
        if (entry.edges == nullptr) entry.last = e;
        entry.edges = chain_push_front(entry.edges, e);
    }
    polygon_graph* operand = operands;
    for (int i = 0; i < n && !failed; ++i, operand = operand->next) {
        operand_entry& entry = entries[i];
        if (operand == nullptr) {
            failed = true;
            break;
        }
        const bool boxed = (operand->flags & graph_box_valid) != 0 && operand->box_min != nullptr &&
                           operand->box_max != nullptr;
        // An operand without edges bounds nothing and may lack a box (it has no vertices).
        if (!boxed) {
            if (entry.edges == nullptr) continue;
            failed = true;
            break;
        }
        entry.box_min = operand->box_min;
        entry.box_max = operand->box_max;
    }
    if (failed) {
        operand_entries_release(graph, entries, n);
        return nullptr;
    }
    *failure = 0;
    return entries;
}

void operand_entries_release(polygon_graph* graph, operand_entry* entries, int n) {
    if (entries == nullptr) return;
    for (int i = 0; i < n; ++i) {
        graph_edge* first = entries[i].edges;
        if (graph != nullptr && first != nullptr) {
            // Joined at the kept last edge rather than at one found by a walk.
            graph_edge* last = entries[i].last;
            last->next = graph->edges;
            if (graph->edges != nullptr) graph->edges->prev = last;
            graph->edges = first;
        }
        entries[i].edges = nullptr;
        entries[i].last = nullptr;
        (void)x_index_free(entries[i].x_index);  // always 0
        entries[i].x_index = nullptr;
    }
    sys_free(entries);
}

}  // namespace tarnwick
