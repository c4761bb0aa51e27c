// Ring resolution and rebuild after the arrangement sweep, and the ring tracing. A traced ring
// is cut out of the graph into a graph record of its own while the tracing runs; at the end the
// rings go back into the graph's edge list in tracing order, each a run headed by an edge with
// the ring-head marks.
#include "regions/graph_resolve.h"

#include <array>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "regions/edge_class.h"
#include "regions/graph_overlay.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"
#include "regions/x_index.h"

namespace tarnwick {

int graph_check_loops_and_pairs(polygon_graph* graph, int switch_value) {
    if (graph == nullptr) return 1;
    if (graph_remove_loops(graph, switch_value) != 0) return 1;
    return graph_cancel_pairs(graph, switch_value) != 0 ? 1 : 0;
}

int chain_busiest_vertex(graph_edge* chain, graph_edge** edge) {
    *edge = nullptr;
    if (chain == nullptr) return 0;
    for (graph_edge* e = chain; e != nullptr; e = e->next) {
        e->from->degree = 0;
        e->to->degree = 0;
    }
    for (graph_edge* e = chain; e != nullptr; e = e->next) {
        ++e->from->degree;
        ++e->to->degree;
    }
    // The first edge whose end has the highest degree, unless a start has a higher one: then
    // the first edge whose start has the highest degree (one walk keeps both candidates).
    std::int32_t best_to = -1;
    std::int32_t best_from = -1;
    graph_edge* to_edge = nullptr;
    graph_edge* from_edge = nullptr;
    for (graph_edge* e = chain; e != nullptr; e = e->next) {
        if (e->to->degree > best_to) {
            best_to = e->to->degree;
            to_edge = e;
        }
        if (e->from->degree > best_from) {
            best_from = e->from->degree;
            from_edge = e;
        }
    }
    if (best_from > best_to) {
        *edge = from_edge;
        return -best_from;
    }
    *edge = to_edge;
    return best_to;
}

namespace {

bool edges_have_ends(const polygon_graph* graph) {
    for (const graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        if (e->from == nullptr || e->to == nullptr) return false;
    }
    return true;
}

// The number of the graph's edges, or -1 when one of them lacks an end.
int count_edges_with_ends(const polygon_graph* graph) {
    int n = 0;
    for (const graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        if (e->from == nullptr || e->to == nullptr) return -1;
        ++n;
    }
    return n;
}

// The ring records of one tracing. At the end their edge runs go back in front of the graph's
// remaining edges in tracing order, the records are released and the visit mark cleared; after
// a failure the ring-head marks are cleared too.
class traced_rings {
public:
    // With reset_operands the closing walk also sets every edge's operand to 0.
    explicit traced_rings(polygon_graph* graph, bool reset_operands = false)
        : graph_(graph), reset_operands_(reset_operands) {}
    traced_rings(const traced_rings&) = delete;
    traced_rings& operator=(const traced_rings&) = delete;
    ~traced_rings() { (void)finish(false); }

    bool reserve(std::size_t n) {
        try {
            rings_.reserve(n);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Keeps the ring (the capacity was reserved for every edge).
    void keep(polygon_graph* ring) { rings_.push_back(ring); }
    [[nodiscard]] int count() const { return static_cast<int>(rings_.size()); }

    int finish(bool success) {
        if (graph_ == nullptr) return -1;
        // The runs are joined at a kept tail: joining each to the head of all before it would
        // walk the edges gathered so far once per ring.
        graph_edge* runs = nullptr;
        graph_edge* tail = nullptr;
        for (polygon_graph* ring : rings_) {
            if (ring->edges != nullptr) {
                if (tail == nullptr) {
                    runs = ring->edges;
                } else {
                    tail->next = ring->edges;
                    ring->edges->prev = tail;
                }
                tail = chain_last(ring->edges);
            }
            ring->edges = nullptr;
            (void)graph_free(ring);  // always 0
        }
        if (tail != nullptr && graph_->edges != nullptr) {
            tail->next = graph_->edges;
            graph_->edges->prev = tail;
        }
        if (runs != nullptr) graph_->edges = runs;
        std::uint32_t clear = trace_visited;
        if (!success) clear |= edge_head_marks | trace_retrace;
        if (reset_operands_) {
            for (graph_edge* e = graph_->edges; e != nullptr; e = e->next) {
                e->flags &= ~clear;
                e->operand = 0;
            }
        } else {
            (void)chain_flags_and(graph_->edges, ~clear);
        }
        const int n = success ? count() : -1;
        rings_.clear();
        graph_ = nullptr;
        return n;
    }

private:
    polygon_graph* graph_;
    bool reset_operands_;
    std::vector<polygon_graph*> rings_;
};

// Gives a closed chain its ring-head marks (the rechain mark when an edge runs against it).
void mark_ring_head(const polygon_graph* ring) {
    ring->edges->flags |= edge_ring_head | edge_closed;
    if ((ring->flags & chain_against) != 0) ring->edges->flags |= edge_rechain;
}

}  // namespace

int graph_trace_rings_outer_first(polygon_graph* graph) {
    if (graph == nullptr || !edges_have_ends(graph)) return -1;
    traced_rings rings(graph);
    const int edge_count = chain_count(graph->edges);
    if (!rings.reserve(static_cast<std::size_t>(edge_count))) return -1;
    // Edges already counted with something above their samples, each with the first and the last
    // edge found above it in list order. The remaining edges only ever lose members, and a traced
    // edge keeps its visit mark until the end, so while either of the two is untraced the count
    // is still positive (and still decided) and need not be taken again.
    using above_pair = std::array<const graph_edge*, 2>;
    std::unordered_map<const graph_edge*, above_pair> covered;
    try {
        covered.reserve(static_cast<std::size_t>(edge_count));
    } catch (const std::bad_alloc&) {
        // Grows as it goes, or stays short of some edges.
    }
    // Past a few counts over the whole chain the counts go through an x index of the edges left
    // then: a traced edge leaves the chain with the visit mark, and the rest keep their order.
    constexpr int plain_counts_max = 8;
    edge_x_stab stab;
    std::vector<std::uint32_t> found;
    int plain_counts = 0;
    bool indexed = false;
    auto count_above_ends = [&](const graph_edge* e, const double* interval,
                                const graph_edge** ends) {
        if (!indexed && plain_counts <= plain_counts_max && ++plain_counts > plain_counts_max) {
            bool unmarked = true;
            for (const graph_edge* c = graph->edges; c != nullptr && unmarked; c = c->next) {
                unmarked = (c->flags & trace_visited) == 0;
            }
            // Without memory for the index the plain count goes on.
            indexed = unmarked && stab.build(graph->edges) && stab.reserve_for(&found);
        }
        return indexed ? stab_count_above_ends(stab, trace_visited, graph->edges, e, interval,
                                               ends, &found)
                       : chain_count_above_ends(graph->edges, e, interval, ends);
    };
    while (graph->edges != nullptr) {
        // The first edge with nothing above its sample lies on the outside of what remains.
        graph_edge* start = nullptr;
        bool sampled = false;
        for (graph_edge* e = graph->edges; e != nullptr && start == nullptr; e = e->next) {
            const auto known = covered.find(e);
            if (known != covered.end() && ((known->second[0]->flags & trace_visited) == 0 ||
                                           (known->second[1]->flags & trace_visited) == 0)) {
                sampled = true;
                continue;
            }
            double interval[2] = {};
            if (edge_sample_x(e, 0, interval) != 0) continue;
            above_pair ends = {};
            const int above = count_above_ends(e, interval, ends.data());
            if (above < 0) return rings.finish(false);
            sampled = true;
            if (above == 0) {
                start = e;
            } else {
                try {
                    covered.insert_or_assign(e, ends);
                } catch (const std::bad_alloc&) {
                    // Not remembered: counted again on the next pass.
                }
            }
        }
        if (start == nullptr) {
            if (sampled) return rings.finish(false);
            start = graph->edges;
        }
        const int direction = (start->flags & edge_right_to_left) != 0 ? 1 : 0;
        polygon_graph* ring = graph_trace_chain(graph, direction, start, trace_visited, 0);
        if (ring == nullptr) return rings.finish(false);
        rings.keep(ring);
        if ((ring->flags & chain_closed) != chain_closed) return rings.finish(false);
        mark_ring_head(ring);
    }
    return rings.finish(true);
}

namespace {

int trace_rings(polygon_graph* graph, bool reset_operands) {
    if (graph == nullptr) return -1;
    const int edge_count = count_edges_with_ends(graph);
    if (edge_count < 0) return -1;
    traced_rings rings(graph, reset_operands);
    auto finish = [&rings, graph](bool success) {
        const int n = rings.finish(success);
        // chain_busiest_vertex counted in the degree fields.
        for (graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
            v->degree = v->in_degree + v->out_degree;
        }
        return n;
    };
    if (!rings.reserve(static_cast<std::size_t>(edge_count))) return finish(false);
    int direction = 0;
    // Every retrace works on a strictly smaller chain; the bound only guards a broken graph.
    int retraces = 0;
    while (graph->edges != nullptr) {
        graph_edge* first = graph->edges;
        const std::uint32_t mask = first->flags & trace_retrace;
        polygon_graph* ring = graph_trace_chain(graph, direction, first, trace_visited, mask);
        direction = 0;
        if (ring == nullptr) return finish(false);
        graph_edge* busiest = nullptr;
        const int count = chain_busiest_vertex(ring->edges, &busiest);
        if (std::abs(count) >= 3) {
            if (++retraces > edge_count) {
                rings.keep(ring);
                return finish(false);
            }
            if (graph->edges != nullptr && (graph->edges->flags & trace_retrace) != 0) {
                (void)chain_flags_and(graph->edges, ~trace_retrace);
            }
            for (graph_edge* e = ring->edges; e != nullptr; e = e->next) {
                e->flags = (e->flags & ~trace_visited) | trace_retrace;
            }
            // Back in front of the edge list, led by the edge at the busiest vertex.
            ring->edges = chain_unlink(ring->edges, busiest);
            graph->edges = chain_concat(ring->edges, graph->edges);
            graph->edges = chain_push_front(graph->edges, busiest);
            ring->edges = nullptr;
            (void)graph_free(ring);  // always 0
            direction = count < 0 ? 1 : 0;
            continue;
        }
        retraces = 0;
        (void)chain_flags_and(ring->edges, ~trace_retrace);
        rings.keep(ring);
        if ((ring->flags & chain_closed) != chain_closed) return finish(false);
        mark_ring_head(ring);
    }
    return finish(true);
}

}  // namespace

int graph_trace_rings(polygon_graph* graph) { return trace_rings(graph, false); }

int graph_rebuild_snapped(polygon_graph* graph, int mode) {
    if (graph == nullptr || graph_all_degrees_even(graph) != 1) return -1;
    if (graph_sweep_run(graph, mode, vertex_from_point, 0, nullptr) < 0) return -1;
    if (graph_all_degrees_even(graph) != 1) return -1;
    if (graph_check_loops_and_pairs(graph, 0) != 0) return -1;
    if (graph_all_degrees_even(graph) != 1) return -1;
    return graph_trace_rings_outer_first(graph);
}

int graph_resolve_ring(polygon_graph* graph, int mode, double tolerance, face_decide_fn decide) {
    if (graph == nullptr) return -1;
    if (graph_sweep_run(graph, mode, vertex_from_point, 0, nullptr) < 0) return -1;
    return graph_resolve_finish(graph, tolerance, decide);
}

int graph_resolve_finish(polygon_graph* graph, double tolerance, face_decide_fn decide) {
    if (graph == nullptr || decide == nullptr) return -1;
    if (graph_check_pair(graph, 0) != 0) return -1;
    if (graph_prune_dangling(graph, 0) < 0) return -1;
    if (graph_fill_faces(graph, tolerance, decide) != 0) return -1;
    if (graph_all_degrees_even(graph) != 1) return -1;
    graph->flags |= graph_rings_traced;
    return graph_trace_rings(graph);
}

int graph_boolean_sweep(polygon_graph* graph, int mode, int index, const double* clip_box, int n,
                        polygon_graph* operands) {
    if (graph == nullptr) return -1;
    const int flags = index != 0 ? sweep_build_index : 0;
    if (graph_sweep_run(graph, mode, vertex_from_point, flags, clip_box) < 0) return -1;
    return graph_boolean_finish(graph, n, operands);
}

int graph_boolean_finish(polygon_graph* graph, int n, polygon_graph* operands) {
    if (graph == nullptr) return -1;
    if (graph_check_loops_and_pairs(graph, 0) != 0) return -1;
    int failure = 0;
    operand_entry* entries = operand_entries_gather(graph, n, operands, &failure);
    if (failure != 0) return -1;
    int marked = operands_mark_inside(entries, n, edge_mark_high, edge_mark_low);
    if (marked == 0) marked = graph_mark_parallel_edges(graph, edge_mark_high, entries);
    operand_entries_release(graph, entries, n);
    if (marked != 0) return -1;
    // Vertical edges are never classified: they are all rebuilt from vertex parity.
    graph_edge* e = graph->edges;
    aux_lookahead ahead(e);
    while (e != nullptr) {
        ahead.step();
        graph_edge* next = e->next;
        if ((e->flags & (edge_mark_high | edge_vertical)) != 0) {
            if (graph_edge_remove(graph, e, 0) != 0) return -1;
        } else {
            e->flags &= ~edge_temporary_marks;
        }
        e = next;
    }
    if (graph_close_odd_verticals(graph) != 0) return -1;
    if (graph_all_degrees_even(graph) != 1) return -1;
    graph->flags |= graph_rings_traced;
    // The operand numbers end with the classification.
    return trace_rings(graph, true);
}

}  // namespace tarnwick
