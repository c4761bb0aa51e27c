// The operand overlay, its shortcut for operands that cannot meet and the balanced union, with
// the edge selection of the boolean classification: containment parities of an edge's sample,
// the marking of edges inside other operands and of coincident edges, and the removal of
// duplicate and cancelling edges after the arrangement. Walks around a vertex are bounded by its
// in- and out-degree, so a broken rotation ends in failure rather than a loop.
#include "regions/graph_overlay.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "geom/box_tree.h"
#include "regions/edge_class.h"
#include "regions/graph_prim.h"
#include "regions/graph_resolve.h"
#include "regions/graph_sweep.h"
#include "regions/graph_util.h"
#include "regions/tolerances.h"

namespace tarnwick {

int index_contains_sample(const x_interval_index* index, const graph_edge* e) {
    return edge_sample_parity(
        e, [index, e](const double* interval) { return index_count_above(index, e, interval); });
}

int edges_above_count(const graph_edge* chain, const graph_edge* e) {
    double interval[2] = {};
    if (e == nullptr || edge_sample_x(e, 0, interval) != 0) return -1;
    const int n = chain_count_above(chain, e, interval);
    return n < 0 ? -2 : n;
}

int edges_contain_sample(const graph_edge* chain, const graph_edge* e) {
    return edge_sample_parity(
        e, [chain, e](const double* interval) { return chain_count_above(chain, e, interval); });
}

namespace {

// The edges at a vertex in its list order: the incidence cells, or the rotation from its entry.
bool edges_around(const polygon_graph* graph, const graph_vertex* v,
                  std::vector<graph_edge*>* out) {
    out->clear();
    if ((graph->flags & graph_incidence) != 0) {
        for (const graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
            out->push_back(cell_edge(c));
        }
        return true;
    }
    graph_edge* entry = vertex_entry(v);
    if (entry == nullptr) return true;
    graph_edge* e = entry;
    for (std::int32_t steps = 0; steps <= v->degree; ++steps) {
        out->push_back(e);
        e = edge_next_around(e, v);
        if (e == nullptr) return false;
        if (e == entry) return true;
    }
    return false;
}

bool same_ends(const graph_edge* a, const graph_edge* b) {
    return (a->from == b->from && a->to == b->to) || (a->from == b->to && a->to == b->from);
}

bool has_box(const polygon_graph* g) {
    return (g->flags & graph_box_valid) != 0 && g->box_min != nullptr && g->box_max != nullptr;
}

}  // namespace

namespace {

// Walks the vertices; at each, `choose` picks edges of the vertex's list (the edges around it)
// into `doomed`, and they are removed (vertices kept). With the switch, vertices left without
// edges are removed at the end. 0, or 1 on failure.
template <class Choose>
int graph_remove_chosen_edges(polygon_graph* graph, int remove_isolated, Choose choose) {
    if (graph == nullptr) return 1;
    std::vector<graph_edge*> around;
    std::vector<graph_edge*> doomed;
    try {
        for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
            if (!edges_around(graph, v, &around)) return 1;
            doomed.clear();
            choose(around, &doomed);
            for (graph_edge* e : doomed) {
                if (graph_edge_remove(graph, e, 0) != 0) return 1;
            }
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (remove_isolated != 0 && graph_remove_isolated(graph) != 0) return 1;
    return 0;
}

}  // namespace

int graph_drop_duplicate_edges(polygon_graph* graph, int remove_isolated) {
    return graph_remove_chosen_edges(
        graph, remove_isolated,
        [](const std::vector<graph_edge*>& around, std::vector<graph_edge*>* doomed) {
            auto gone = [doomed](const graph_edge* e) {
                return std::find(doomed->begin(), doomed->end(), e) != doomed->end();
            };
            for (std::size_t i = 0; i < around.size(); ++i) {
                if (gone(around[i])) continue;
                for (std::size_t j = i + 1; j < around.size(); ++j) {
                    if (around[j] != around[i] && same_ends(around[i], around[j]) &&
                        !gone(around[j])) {
                        doomed->push_back(around[j]);
                    }
                }
            }
        });
}

int graph_cancel_pairs(polygon_graph* graph, int remove_isolated) {
    std::vector<bool> paired;
    return graph_remove_chosen_edges(
        graph, remove_isolated,
        [&paired](const std::vector<graph_edge*>& around, std::vector<graph_edge*>* doomed) {
            // Most vertices have two edges: they cancel when they join the same two vertices.
            if (around.size() < 2) return;
            if (around.size() == 2) {
                const graph_edge* a = around[0];
                const graph_edge* b = around[1];
                if (b != a && b->operand == a->operand && same_ends(a, b)) {
                    doomed->push_back(around[0]);
                    doomed->push_back(around[1]);
                }
                return;
            }
            paired.assign(around.size(), false);
            // Opposite directions first (a slit), then equal directions.
            for (const bool opposite : {true, false}) {
                for (std::size_t i = 0; i < around.size(); ++i) {
                    if (paired[i]) continue;
                    const graph_edge* a = around[i];
                    for (std::size_t j = i + 1; j < around.size(); ++j) {
                        const graph_edge* b = around[j];
                        if (paired[j] || b == a || b->operand != a->operand) continue;
                        const bool reverse = a->from == b->to && a->to == b->from;
                        const bool equal = a->from == b->from && a->to == b->to;
                        if (!(opposite ? reverse : equal)) continue;
                        paired[i] = true;
                        paired[j] = true;
                        doomed->push_back(around[i]);
                        doomed->push_back(around[j]);
                        break;
                    }
                }
            }
        });
}

int edge_has_twin(const graph_edge* e, std::int32_t operand) {
    if (e == nullptr || e->from == nullptr) return 0;
    const graph_vertex* v = e->from;
    const std::int32_t bound = v->in_degree + v->out_degree + 1;
    const graph_edge* f = e;
    for (std::int32_t steps = 0; steps < bound; ++steps) {
        f = edge_next_around(f, v);
        if (f == nullptr || f == e) return 0;
        if (f->operand == operand && same_ends(e, f)) return 1;
    }
    return 0;
}

int edge_chain_mark(graph_edge* e, std::uint32_t mark) {
    if (e == nullptr) return 1;
    // An explicit stack: a chain can be as long as the edge count.
    std::vector<graph_edge*> stack;
    try {
        stack.push_back(e);
        while (!stack.empty()) {
            graph_edge* c = stack.back();
            stack.pop_back();
            if ((c->flags & mark) != 0) continue;
            if (c->from == c->to) {
                c->flags |= mark;
                continue;
            }
            graph_edge* at_from = nullptr;
            graph_edge* at_to = nullptr;
            if (c->from->degree == 2) {
                at_from = edge_next_around(c, c->from);
                if (at_from == nullptr) return 1;
            }
            if (c->to->degree == 2) {
                at_to = edge_next_around(c, c->to);
                if (at_to == nullptr) return 1;
            }
            c->flags |= mark;
            // The from side is followed first.
            if (at_to != nullptr && (at_to->flags & mark) == 0) stack.push_back(at_to);
            if (at_from != nullptr && (at_from->flags & mark) == 0) stack.push_back(at_from);
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

namespace {

bool entry_has_box(const operand_entry& entry) {
    return entry.box_min != nullptr && entry.box_max != nullptr;
}

// Number of the operand's edges above the edge's sample interval; negative on failure.
int operand_count_above(const operand_entry& entry, const graph_edge* e, const double* interval) {
    return entry.x_index != nullptr ? index_count_above(entry.x_index, e, interval)
                                    : chain_count_above(entry.edges, e, interval);
}

// Whether the edge's sample certainly meets the edges within the box an even number of times
// above it: the edge lies beside the box (no edge spans its sample), or strictly above or below
// it (none or all of the edges spanning its sample lie above it). The edges of an operand
// form closed chains, every vertex has even degree among them, and a sample abscissa holds no
// vertex, so the edges spanning a sample are even in number; all of them lie above an edge
// strictly below their box by the box tests of the order comparison.
bool sample_parity_even_beside(const graph_edge* e, const double box[4]) {
    const double* p = e->from->coords;
    const double* q = e->to->coords;
    return (p[0] <= box[0] && q[0] <= box[0]) || (p[0] >= box[2] && q[0] >= box[2]) ||
           (p[1] < box[1] && q[1] < box[1]) || (p[1] > box[3] && q[1] > box[3]);
}

// The container's edges that can span the sample of an edge to be tested against it: those whose
// x-range meets the x-range of one of the tested edges. For each container the tested edges are
// those of the operands whose boxes overlap it, not beside its edges' box. The index over them
// answers every count as the index over all the container's edges would.
class container_index {
    // The index is narrowed to the container edges beside the tested ones while the tested edges
    // are fewer than this share of the container's.
    static constexpr std::size_t narrow_share = 8;
    // A container of at most this many edges gets no index: a scan of its few edges answers
    // each count, as the index over them would, without sorting and listing them first (the
    // many small overlays at the bottom of a balanced union would spend more on the index).
    static constexpr std::size_t scan_edges_max = 32;

public:
    container_index() = default;
    container_index(const container_index&) = delete;
    container_index& operator=(const container_index&) = delete;
    ~container_index() { (void)x_index_free(index_); }

    // One tested operand's edges to test against an indexed container, as a range of the
    // candidates, and whether any of its edges lacked the skip marks when they were gathered.
    struct tested_group {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool unskipped = false;
    };

    // Prepares the container for tests of the edges of the listed operands that do not carry
    // the skip marks; false on failure. Unless the container's edges are scanned, the walk over
    // the tested edges also keeps, for each listed operand in order, the edges not beside the
    // container's box (in chain order): only they can have an odd count.
    bool prepare(const operand_entry& container, const operand_entry* entries,
                 const std::vector<std::int32_t>& tested, int self, std::uint32_t skip_set) {
        (void)x_index_free(index_);
        index_ = nullptr;
        scan_ = nullptr;
        scanned_ = false;
        const std::size_t edges = edge_chain_box(container.edges, 0, box_);
        if (edges <= scan_edges_max) {
            scan_ = container.edges;
            scanned_ = true;
            return true;
        }
        // Against many tested edges the selection would cost more than it spares.
        const std::size_t spans_max = std::max<std::size_t>(1, edges / narrow_share);
        try {
            candidates_.clear();
            groups_.assign(tested.size(), tested_group{});
            for (std::size_t k = 0; k < tested.size(); ++k) {
                const std::int32_t j = tested[k];
                if (j == self || entries[j].busy != 0) continue;
                tested_group& group = groups_[k];
                group.begin = candidates_.size();
                std::size_t position = 0;
                for (graph_edge* e = entries[j].edges; e != nullptr; e = e->next, ++position) {
                    if ((e->flags & skip_set) != 0) continue;
                    group.unskipped = true;
                    if (sample_parity_even_beside(e, box_)) continue;
                    candidates_.push_back({e, position});
                }
                group.end = candidates_.size();
            }
            if (candidates_.empty()) return true;
            if (candidates_.size() >= spans_max) {
                index_ = chain_x_index(container.edges, 0.0);
                return index_ != nullptr;
            }
            spans_.clear();
            for (const candidate& c : candidates_) {
                spans_.push_back(std::minmax(c.edge->from->coords[0], c.edge->to->coords[0]));
            }
            std::sort(spans_.begin(), spans_.end());
            std::size_t merged = 0;
            for (std::size_t k = 1; k < spans_.size(); ++k) {
                if (spans_[k].first <= spans_[merged].second) {
                    spans_[merged].second = std::fmax(spans_[merged].second, spans_[k].second);
                } else {
                    spans_[++merged] = spans_[k];
                }
            }
            spans_.resize(merged + 1);
            chosen_.clear();
            for (graph_edge* c = container.edges; c != nullptr; c = c->next) {
                const auto [low, high] = std::minmax(c->from->coords[0], c->to->coords[0]);
                // The last span starting at or before the edge's right end.
                const std::pair<double, double> key{high, std::numeric_limits<double>::infinity()};
                const auto it = std::upper_bound(spans_.begin(), spans_.end(), key);
                if (it != spans_.begin() && std::prev(it)->second >= low) chosen_.push_back(c);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (chosen_.empty()) return true;
        index_ = edge_array_x_index(chosen_.data(), static_cast<int>(chosen_.size()));
        return index_ != nullptr;
    }

    // An edge to test with its position in its operand's chain.
    struct candidate {
        graph_edge* edge;
        std::size_t position;
    };

    // Whether the container's edges are scanned: prepare kept no candidates then.
    [[nodiscard]] bool scanning() const { return scanned_; }
    // The k-th listed operand's group of candidates, after a prepare that did not scan.
    [[nodiscard]] const tested_group& group(std::size_t k) const { return groups_[k]; }
    [[nodiscard]] const candidate& at(std::size_t c) const { return candidates_[c]; }

    // Whether the edge lies beside the box of the container's edges: count_above gives 0 for it
    // whatever its sample.
    [[nodiscard]] bool beside(const graph_edge* e) const {
        return sample_parity_even_beside(e, box_);
    }

    // The number of the container's edges above the edge's sample; negative on failure.
    int count_above(const graph_edge* e, const double* interval) const {
        if (scan_ != nullptr) {
            return sample_parity_even_beside(e, box_) ? 0 : chain_count_above(scan_, e, interval);
        }
        if (index_ == nullptr || sample_parity_even_beside(e, box_)) return 0;
        return index_count_above(index_, e, interval);
    }

private:
    double box_[4] = {};
    x_interval_index* index_ = nullptr;
    const graph_edge* scan_ = nullptr;  // the container's edges when they are scanned
    bool scanned_ = false;              // set for a scanned container, even one without edges
    std::vector<std::pair<double, double>> spans_;
    std::vector<graph_edge*> chosen_;
    std::vector<candidate> candidates_;
    std::vector<tested_group> groups_;
};

// The sample abscissas of the operands' edges, each taken once: an operand overlapping k others
// is tested against each of them, and a sample walks the sorted vertices past the edge's left end
// to the next abscissa (a long run where many rings share an abscissa). Slots follow each
// operand's edge chain, which the marking leaves in place.
class operand_samples {
public:
    struct sample {
        int status;  // what edge_sample_x gave
        double interval[2];
    };

    // false when memory runs out.
    bool prepare(const operand_entry* entries, int count) {
        try {
            first_.assign(static_cast<std::size_t>(count > 0 ? count : 0) + 1, 0);
            for (int j = 0; j < count; ++j) {
                std::size_t n = 0;
                for (const graph_edge* e = entries[j].edges; e != nullptr; e = e->next) ++n;
                first_[static_cast<std::size_t>(j) + 1] = first_[static_cast<std::size_t>(j)] + n;
            }
            done_.assign(first_.back(), false);
            samples_.resize(first_.back());
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The sample of the k-th edge of operand j's chain.
    const sample& at(int j, std::size_t k, const graph_edge* e) {
        const std::size_t slot = first_[static_cast<std::size_t>(j)] + k;
        sample& s = samples_[slot];
        if (!done_[slot]) {
            s.interval[0] = 0.0;
            s.interval[1] = 0.0;
            s.status = edge_sample_x(e, 0, s.interval);
            done_[slot] = true;
        }
        return s;
    }

private:
    std::vector<std::size_t> first_;
    std::vector<bool> done_;
    std::vector<sample> samples_;
};

}  // namespace

int operands_mark_inside(operand_entry* entries, int count, std::uint32_t mark,
                         std::uint32_t skip) {
    if (entries == nullptr && count > 0) return 1;
    const std::uint32_t skip_set = mark | skip | edge_vertical;
    // The operands whose boxes overlap a container's, ascending, come from a box tree: an
    // overlay of many operands (the parts of a normalised set) would otherwise compare every
    // pair of boxes. A missing box is a NaN box, which overlaps nothing.
    box_tree tree;
    std::vector<double> boxes;
    std::vector<std::int32_t> overlapping;
    try {
        boxes.assign(4 * static_cast<std::size_t>(count > 0 ? count : 0),
                     std::numeric_limits<double>::quiet_NaN());
        for (int j = 0; j < count; ++j) {
            const operand_entry& entry = entries[j];
            if (!entry_has_box(entry)) continue;
            double* b = &boxes[4 * static_cast<std::size_t>(j)];
            b[0] = entry.box_min[0];
            b[1] = entry.box_min[1];
            b[2] = entry.box_max[0];
            b[3] = entry.box_max[1];
        }
        overlapping.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (box_tree_build(&tree, boxes) != 0) return 1;
    // With two operands each is tested by the other alone: its samples are taken once anyway.
    const bool keep_samples = count > 2;
    operand_samples samples;
    if (keep_samples && !samples.prepare(entries, count)) return 1;
    container_index narrow;
    int result = 0;
    // The count for one edge of operand j (the k-th of its chain) against container i; false
    // on failure.
    auto test_edge = [&](int i, bool own_index, int j, std::size_t position, graph_edge* e) {
        if (edge_has_twin(e, i + 1) != 0) return true;
        operand_samples::sample taken{};
        if (!keep_samples) taken.status = edge_sample_x(e, 0, taken.interval);
        const operand_samples::sample& sample = keep_samples ? samples.at(j, position, e) : taken;
        if (sample.status != 0) return false;
        const int n = own_index ? operand_count_above(entries[i], e, sample.interval)
                                : narrow.count_above(e, sample.interval);
        if (n < 0) return false;
        return (n & 1) == 0 || edge_chain_mark(e, mark) == 0;
    };
    for (int i = 0; i < count && result == 0; ++i) {
        const operand_entry& container = entries[i];
        if (!entry_has_box(container)) continue;  // an operand without edges contains nothing
        overlapping.clear();
        box_tree_query(tree, &boxes[4 * static_cast<std::size_t>(i)], [&](std::int32_t j) {
            overlapping.push_back(j);  // room for every operand was reserved
            return true;
        });
        std::sort(overlapping.begin(), overlapping.end());
        // Without an index of its own the container gets one over the edges that matter here.
        const bool own_index = container.x_index != nullptr;
        if (!own_index && !narrow.prepare(container, entries, overlapping, i, skip_set)) {
            result = 1;
            break;
        }
        const bool grouped = !own_index && !narrow.scanning();
        for (std::size_t k = 0; k < overlapping.size() && result == 0; ++k) {
            const int j = overlapping[k];
            operand_entry& tested = entries[j];
            if (j == i || tested.busy != 0) continue;
            if (grouped) {
                // Marks are only added, so an operand whose edges all carried the skip marks when
                // they were gathered has nothing left to test for later containers either.
                const container_index::tested_group& group = narrow.group(k);
                tested.busy = group.unskipped ? 0 : 1;
                for (std::size_t c = group.begin; c < group.end; ++c) {
                    const container_index::candidate& edge = narrow.at(c);
                    if ((edge.edge->flags & skip_set) != 0) continue;
                    if (!test_edge(i, own_index, j, edge.position, edge.edge)) {
                        result = 1;
                        break;
                    }
                }
                continue;
            }
            // Stays set when nothing of the operand is left to test.
            tested.busy = 1;
            std::size_t position = 0;
            for (graph_edge* e = tested.edges; e != nullptr; e = e->next, ++position) {
                if ((e->flags & skip_set) != 0) continue;
                tested.busy = 0;
                // An edge beside the container has an even count: no twin or sample is needed.
                if (!own_index && narrow.beside(e)) continue;
                if (!test_edge(i, own_index, j, position, e)) {
                    result = 1;
                    break;
                }
            }
        }
    }
    for (int i = 0; i < count; ++i) entries[i].busy = 0;
    return result;
}

graph_cell* vertex_parallel_edges(graph_vertex* v, int* status) {
    *status = 0;
    if (v == nullptr) return nullptr;
    graph_edge* entry = vertex_entry(v);
    if (entry == nullptr) return nullptr;
    graph_cell* list = nullptr;
    auto fail = [&list, status]() -> graph_cell* {
        graph_cell_list_free_plain(list);
        *status = 1;
        return nullptr;
    };
    auto push = [&list](graph_edge* e) {
        graph_cell* cell = graph_cell_new(0, e);
        if (cell == nullptr) return false;
        list = chain_push_front(list, cell);
        return true;
    };
    const std::int32_t bound = v->in_degree + v->out_degree + 1;
    graph_edge* e = entry;
    for (std::int32_t steps = 0; steps < bound; ++steps) {
        graph_edge* next = edge_next_around(e, v);
        if (next == nullptr) return fail();
        if (next != e && same_ends(e, next)) {
            if ((list == nullptr || list->item != e) && !push(e)) return fail();
            if (next != entry && !push(next)) return fail();
        }
        e = next;
        if (e == entry) return list;
    }
    return fail();
}

namespace {

// Point tests an operand without an index answers by scans before it gets its index.
constexpr std::uint32_t operand_scans_max = 8;

}  // namespace

int parallel_edges_mark(operand_entry* entries, std::uint32_t mark, graph_cell* list) {
    if (entries == nullptr) return 1;
    auto counted = [](const graph_edge* e) { return e->operand > 0 && !edge_is_vertical(e); };
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        const graph_edge* e = cell_edge(c);
        if (!counted(e)) continue;
        operand_entry& own = entries[e->operand - 1];
        // An operand gathered without an index answers a few tests by scans of its edges, and
        // gets its index when the tests become many.
        if (own.x_index == nullptr && own.edges != nullptr && own.scans >= operand_scans_max) {
            own.x_index = chain_x_index(own.edges, 0.0);
            if (own.x_index == nullptr) return 1;
        }
        if (own.x_index == nullptr) ++own.scans;
        const int tag = own.x_index != nullptr ? index_contains_sample(own.x_index, e)
                                               : edges_contain_sample(own.edges, e);
        if (tag < 0) return 1;
        c->tag = tag;
    }
    for (graph_cell* a = list; a != nullptr; a = a->next) {
        graph_edge* ea = cell_edge(a);
        if (!counted(ea)) continue;
        for (graph_cell* b = a->next; b != nullptr; b = b->next) {
            graph_edge* eb = cell_edge(b);
            if (!counted(eb) || eb->operand == ea->operand || !same_ends(ea, eb)) continue;
            if (a->tag == b->tag) {
                // Both operands on one side: the edge bounds the union once.
                if ((ea->flags & mark) == 0 && (eb->flags & mark) == 0) eb->flags |= mark;
            } else {
                // The operands meet along the edge from opposite sides: it is interior.
                ea->flags |= mark;
                eb->flags |= mark;
            }
        }
    }
    return 0;
}

int graph_mark_parallel_edges(polygon_graph* graph, std::uint32_t mark, operand_entry* entries) {
    if (graph == nullptr) return 1;
    for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        int status = 0;
        graph_cell* list = vertex_parallel_edges(v, &status);
        if (status != 0) return 1;
        if (list == nullptr) continue;
        const int r = parallel_edges_mark(entries, mark, list);
        graph_cell_list_free_plain(list);
        if (r != 0) return 1;
    }
    return 0;
}

int graph_locate_ready(polygon_graph* graph, int mode) {
    return graph_arrangement_refresh(graph, mode);
}

namespace {

// Whether both graphs have an edge that meets the box grown by the clip growth: the overlap of
// two such operands is not decided by one point of each.
bool boundaries_meet_box(const double box[4], const polygon_graph* g1, const polygon_graph* g2) {
    const double grown[4] = {box[0] - region_clip_box_growth, box[1] - region_clip_box_growth,
                             box[2] + region_clip_box_growth, box[3] + region_clip_box_growth};
    return chain_meets_box(g1->edges, grown) != 0 && chain_meets_box(g2->edges, grown) != 0;
}

}  // namespace

polygon_graph* overlay_disjoint_test(const double box[4], polygon_graph* chain, int* status) {
    *status = disjoint_failed;
    if (box == nullptr || chain == nullptr || chain->next == nullptr) return chain;
    polygon_graph* g1 = chain;
    polygon_graph* g2 = chain->next;
    if (boundaries_meet_box(box, g1, g2)) {
        *status = disjoint_may_meet;
        return chain;
    }
    // One point of each boundary decides; a graph without edges has no point and contains
    // nothing.
    struct probe {
        polygon_graph* point_of;
        polygon_graph* against;
    };
    for (const probe p : {probe{g1, g2}, probe{g2, g1}}) {
        if (graph_locate_ready(p.against, 1) != 0) return chain;
        if (p.point_of->edges == nullptr) continue;
        // The arrangement stores zeros as +0.0 and compares abscissas bit for bit; the probe
        // comes from a graph not set up yet, whose zeros may still be -0.0.
        const double* at = p.point_of->edges->from->coords;
        const double probe[2] = {at[0] == 0.0 ? 0.0 : at[0], at[1] == 0.0 ? 0.0 : at[1]};
        const int side = graph_point_side(p.against->edges, probe);
        if (side < -1) return chain;
        if (side == 0) {
            *status = disjoint_may_meet;
            return chain;
        }
        if (side == 1) {
            chain = chain_unlink(chain, p.point_of);
            (void)graph_destroy(p.point_of);  // always 0
            *status = disjoint_contained;
            return chain;
        }
    }
    *status = disjoint_apart;
    return chain;
}

polygon_graph* graph_overlay(polygon_graph* chain, int* status) {
    *status = overlay_done;
    if (chain == nullptr) return nullptr;
    polygon_graph* merged = nullptr;
    auto fail = [&merged, &chain, status]() -> polygon_graph* {
        *status = overlay_failed;
        (void)graph_destroy(merged);      // always 0
        (void)graph_list_destroy(chain);  // always 0
        return nullptr;
    };
    int n = 0;
    for (polygon_graph* g = chain; g != nullptr; g = g->next) {
        ++n;
        (void)graph_incidence_drop(g);  // always 0
        // A graph without vertices has no box; it bounds nothing.
        if (!has_box(g) && graph_compute_box(g) < 0) return fail();
    }
    // The edges take their operand numbers (1 .. n in chain order) before anything reads them.
    // Where nothing does before the merge, the numbering shares one walk per operand with the
    // release of the edges' records that the merged graph's clean-up would make.
    bool numbered = false;
    auto number_operands = [&chain, &numbered]() {
        int k = 0;
        for (polygon_graph* g = chain; g != nullptr; g = g->next) {
            (void)chain_set_operand(g->edges, ++k);
        }
        numbered = true;
    };
    bool overlay = n > 1;
    double rect[4] = {};
    bool clip = false;
    if (n == 2 && has_box(chain) && has_box(chain->next)) {
        const int overlap = graph_pair_overlap_box(chain, chain->next, rect);
        if (overlap < 0) return fail();
        if (overlap == 0) {
            overlay = false;
        } else {
            clip = true;
            // Boundaries that both meet the overlap leave the test undecided at once; otherwise
            // it locates points of one operand in the other, which reads the operand numbers.
            if (!boundaries_meet_box(rect, chain, chain->next)) {
                number_operands();
                int disjoint = disjoint_failed;
                chain = overlay_disjoint_test(rect, chain, &disjoint);
                if (disjoint == disjoint_failed) return fail();
                if (disjoint == disjoint_contained) {
                    (void)chain_set_operand(chain->edges, 0);
                    return chain;
                }
                if (disjoint == disjoint_apart) overlay = false;
            }
        }
    }
    // The classification rebuilds the rings.
    const std::uint32_t keep = overlay ? ~edge_head_marks : ~std::uint32_t{0};
    if (!numbered) {
        // The merged graph lists the last operand's edges first: its records go back first, as
        // a walk over the merged edges would release them.
        std::vector<polygon_graph*> operands;
        try {
            operands.reserve(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            return fail();
        }
        for (polygon_graph* g = chain; g != nullptr; g = g->next) operands.push_back(g);
        for (int k = n; k >= 1; --k) {
            edge_list_release_aux_marking(operands[static_cast<std::size_t>(k - 1)]->edges, k,
                                          keep);
        }
    }
    int error = 0;
    merged = graph_merge_records(chain, 0, &error);
    if (error != 0 || merged == nullptr) return fail();
    if (numbered) {
        if (overlay) (void)chain_flags_and(merged->edges, keep);
        if (graph_fixup(merged, 0) != 0) return fail();
    } else if (graph_fixup_released(merged) != 0) {
        return fail();
    }
    if (!overlay) {
        if (graph_sort_vertices(merged, 1) < 0) return fail();
        if (graph_arrangement_refresh(merged, 1) != 0) return fail();
        (void)chain_set_operand(merged->edges, 0);
        *status = overlay_merged;
    } else {
        // graph_boolean_sweep (mode 1, with index) over edges the clean-up left without records.
        if (graph_sweep_run(merged, 1, vertex_from_point, sweep_build_index | sweep_records_released,
                            clip ? rect : nullptr) < 0 ||
            graph_boolean_finish(merged, n, chain) < 0) {
            return fail();
        }
    }
    // The operands' records are empty now; their boxes were read by the classification.
    (void)graph_list_destroy(chain);  // always 0
    return merged;
}

polygon_graph* graph_union_balanced(polygon_graph* chain, int n, int* status) {
    *status = overlay_done;
    // The count is the chain's own length; a count that disagrees with it is not trusted.
    const int length = chain_count(chain);
    if (n < 0 || n != length) n = length;
    if (n <= 2) {
        if (n == 1) {
            *status = overlay_merged;
            return chain;
        }
        return graph_overlay(chain, status);
    }
    const int first_count = n - n / 2;
    polygon_graph* cut = chain;
    for (int k = 1; k < first_count; ++k) cut = cut->next;
    polygon_graph* second = cut->next;
    cut->next = nullptr;
    second->prev = nullptr;
    int first_status = overlay_done;
    polygon_graph* a = graph_union_balanced(chain, first_count, &first_status);
    if (first_status < overlay_merged) {
        (void)graph_list_destroy(second);  // always 0
        *status = overlay_failed;
        return nullptr;
    }
    int second_status = overlay_done;
    polygon_graph* b = graph_union_balanced(second, n / 2, &second_status);
    if (second_status < overlay_merged) {
        (void)graph_destroy(a);  // always 0
        *status = overlay_failed;
        return nullptr;
    }
    if (a == nullptr || b == nullptr) {
        *status = a == nullptr ? second_status : first_status;
        return a == nullptr ? b : a;
    }
    a->prev = nullptr;
    a->next = b;
    b->prev = a;
    b->next = nullptr;
    return graph_overlay(a, status);
}

}  // namespace tarnwick
