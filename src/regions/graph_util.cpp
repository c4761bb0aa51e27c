// Graph utilities: vertex order and merging, boxes, graph copies and the winged-record walks
// around a vertex. A copy is made by pointing every source record's spare word (a vertex's
// incidence word, an edge's auxiliary word) at its copy, so that edges and ring heads can be
// mapped without a lookup table; the old words are saved and written back afterwards.
#include "regions/graph_util.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "cycle/base/mem.h"
#include "regions/graph_prim.h"

namespace tarnwick {

graph_vertex* vertex_from_point(const double* point) {
    return graph_vertex_new(2, point, nullptr, 0);
}

int vertex_merge_into(graph_vertex* w, graph_vertex* v) {
    if (w == nullptr || v == nullptr) return 1;
    if (w == v) return 0;
    for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
        const graph_edge* e = cell_edge(c);
        if (e == nullptr || (e->from != v && e->to != v)) return 1;
    }
    // A loop edge is named by two cells; the second finds it already re-ended.
    for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
        graph_edge* e = cell_edge(c);
        if (e->from == v) e->from = w;
        if (e->to == v) e->to = w;
    }
    w->degree += v->degree;
    w->in_degree += v->in_degree;
    w->out_degree += v->out_degree;
    v->degree = 0;
    v->in_degree = 0;
    v->out_degree = 0;
    w->incidence = chain_concat(vertex_cells(w), vertex_cells(v));
    v->incidence = nullptr;
    return 0;
}

int vertex_compare_xy(const graph_vertex* a, const graph_vertex* b) {
    const double* p = a->coords;
    const double* q = b->coords;
    if (p[0] < q[0]) return -1;
    if (p[0] > q[0]) return 1;
    if (p[1] < q[1]) return -1;
    if (p[1] > q[1]) return 1;
    return 0;
}

int vertex_chain_sort(graph_vertex** chain, const double* box_refs[4]) {
    const int n = chain_count(*chain);
    std::vector<graph_vertex*> order;
    try {
        order.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (graph_vertex* v = *chain; v != nullptr; v = v->next) order.push_back(v);
    pointer_array_sort(order.data(), n, vertex_compare_xy);
    graph_vertex* head = nullptr;
    graph_vertex* tail = nullptr;
    for (graph_vertex* v : order) chain_append(head, tail, v);
    *chain = head;
    if (box_refs != nullptr && n > 0) {
        box_refs[0] = &order.front()->coords[0];
        box_refs[2] = &order.back()->coords[0];
        box_refs[1] = &order.front()->coords[1];
        box_refs[3] = &order.front()->coords[1];
        for (const graph_vertex* v : order) {
            if (v->coords[1] < *box_refs[1]) box_refs[1] = &v->coords[1];
            if (v->coords[1] > *box_refs[3]) box_refs[3] = &v->coords[1];
        }
    }
    return 0;
}

graph_vertex* vertex_next_x_group(graph_vertex* v) {
    if (v == nullptr) return nullptr;
    const auto x = std::bit_cast<std::uint64_t>(v->coords[0]);
    graph_vertex* w = v->next;
    while (w != nullptr && std::bit_cast<std::uint64_t>(w->coords[0]) == x) w = w->next;
    return w;
}

namespace {

bool box_alloc(polygon_graph* graph) {
    if (graph->box_min == nullptr) {
        graph->box_min = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
    }
    if (graph->box_max == nullptr) {
        graph->box_max = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
    }
    return graph->box_min != nullptr && graph->box_max != nullptr;
}

}  // namespace

int graph_sort_vertices(polygon_graph* graph, int box_switch) {
    if (graph == nullptr || graph->vertices == nullptr) return 1;
    if ((graph->flags & graph_sorted) == 0) {
        const double* refs[4] = {};
        if (vertex_chain_sort(&graph->vertices, refs) != 0) return -1;
        graph->flags |= graph_sorted;
        if (box_switch != 0 && (graph->flags & graph_box_valid) == 0) {
            if (!box_alloc(graph)) return -1;
            graph->box_min[0] = *refs[0];
            graph->box_min[1] = *refs[1];
            graph->box_max[0] = *refs[2];
            graph->box_max[1] = *refs[3];
            graph->flags = (graph->flags | graph_box_valid) & ~graph_box_stale;
        }
        return 0;
    }
    if (box_switch != 0 && (graph->flags & graph_box_valid) == 0) {
        return graph_compute_box(graph) < 0 ? -1 : 0;
    }
    return 0;
}

void box_update(polygon_graph* graph, const double* point) {
    for (int k = 0; k < 2; ++k) {
        if (point[k] < graph->box_min[k]) {
            graph->box_min[k] = point[k];
        } else if (point[k] > graph->box_max[k]) {
            graph->box_max[k] = point[k];
        }
    }
}

int graph_compute_box(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    if (graph->vertices == nullptr) {
        sys_free(graph->box_min);
        sys_free(graph->box_max);
        graph->box_min = nullptr;
        graph->box_max = nullptr;
        graph->flags &= ~(graph_box_valid | graph_box_stale);
        return 1;
    }
    if (!box_alloc(graph)) return -1;
    point2_copy(graph->box_min, graph->vertices->coords);
    point2_copy(graph->box_max, graph->vertices->coords);
    for (const graph_vertex* v = graph->vertices->next; v != nullptr; v = v->next) {
        box_update(graph, v->coords);
    }
    graph->flags = (graph->flags | graph_box_valid) & ~graph_box_stale;
    return 0;
}

double box_max_abs(const double box[4]) { return bounds_max_abs(box, box + 2, 2); }

double bounds_max_abs(const double* minimum, const double* maximum, int n) {
    double m = 0.0;
    for (int k = 0; k < n; ++k) {
        m = std::fmax(m, std::fabs(minimum[k]));
        m = std::fmax(m, std::fabs(maximum[k]));
    }
    return m;
}

double graph_box_max_abs(polygon_graph* graph, int* failure) {
    *failure = 0;
    if (graph == nullptr || graph->vertices == nullptr) {
        *failure = 1;
        return 0.0;
    }
    if ((graph->flags & graph_box_valid) == 0 || graph->box_min == nullptr ||
        graph->box_max == nullptr) {
        if (graph_compute_box(graph) != 0) {
            *failure = 1;
            return 0.0;
        }
    }
    return bounds_max_abs(graph->box_min, graph->box_max, 2);
}

double graph_square_half_size(polygon_graph* graph, int* failure) {
    const double m = graph_box_max_abs(graph, failure);
    return *failure != 0 ? 0.0 : std::ceil(m) + 1.0;
}

polygon_graph* graph_copy_forwarding(polygon_graph* graph, std::vector<void*>* edge_words,
                                     std::vector<void*>* vertex_words) {
    if (graph == nullptr) return nullptr;
    // Save every word first, so that a failure later can always put them back.
    std::vector<void*> saved_edges;
    std::vector<void*> saved_vertices;
    try {
        saved_edges.reserve(static_cast<std::size_t>(chain_count(graph->edges)));
        saved_vertices.reserve(static_cast<std::size_t>(chain_count(graph->vertices)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (const graph_edge* e = graph->edges; e != nullptr; e = e->next) {
        saved_edges.push_back(e->aux);
    }
    for (const graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        saved_vertices.push_back(v->incidence);
    }
    polygon_graph* copy =
        graph_new(nullptr, nullptr, nullptr, graph->flags & ~(graph_arranged | graph_incidence));
    bool failed = copy == nullptr;
    if (!failed && graph->box_min != nullptr && graph->box_max != nullptr) {
        failed = !box_alloc(copy);
        if (!failed) {
            point2_copy(copy->box_min, graph->box_min);
            point2_copy(copy->box_max, graph->box_max);
        }
    }
    graph_vertex* vertex_tail = nullptr;
    for (graph_vertex* v = graph->vertices; v != nullptr && !failed; v = v->next) {
        const std::int32_t counts[3] = {v->degree, v->in_degree, v->out_degree};
        graph_vertex* twin = graph_vertex_new(2, v->coords, counts, v->flags);
        if (twin == nullptr) {
            failed = true;
            break;
        }
        chain_append(copy->vertices, vertex_tail, twin);
        v->incidence = twin;
    }
    graph_edge* edge_tail = nullptr;
    for (graph_edge* e = graph->edges; e != nullptr && !failed; e = e->next) {
        if (e->from == nullptr || e->to == nullptr) {
            failed = true;
            break;
        }
        // The copy carries no auxiliary records, so it does not claim any.
        graph_edge* twin =
            graph_edge_new(static_cast<graph_vertex*>(e->from->incidence),
                           static_cast<graph_vertex*>(e->to->incidence),
                           e->flags & ~(edge_has_cache | edge_has_winged), e->operand);
        if (twin == nullptr) {
            failed = true;
            break;
        }
        chain_append(copy->edges, edge_tail, twin);
        e->aux = twin;
    }
    if (failed) {
        graph_copy_restore(graph, saved_edges, saved_vertices);
        (void)graph_free(copy);  // always 0
        return nullptr;
    }
    if (edge_words != nullptr) *edge_words = std::move(saved_edges);
    if (vertex_words != nullptr) *vertex_words = std::move(saved_vertices);
    return copy;
}

void graph_copy_restore(polygon_graph* graph, const std::vector<void*>& edge_words,
                        const std::vector<void*>& vertex_words) {
    std::size_t i = 0;
    for (graph_edge* e = graph->edges; e != nullptr && i < edge_words.size(); e = e->next) {
        e->aux = edge_words[i++];
    }
    i = 0;
    for (graph_vertex* v = graph->vertices; v != nullptr && i < vertex_words.size(); v = v->next) {
        v->incidence = vertex_words[i++];
    }
}

polygon_graph* graph_copy(polygon_graph* graph) {
    std::vector<void*> edge_words;
    std::vector<void*> vertex_words;
    polygon_graph* copy = graph_copy_forwarding(graph, &edge_words, &vertex_words);
    if (copy != nullptr) graph_copy_restore(graph, edge_words, vertex_words);
    return copy;
}

graph_edge* edge_next_around(const graph_edge* e, const graph_vertex* v) {
    if (e == nullptr) return nullptr;
    const winged_record* w = edge_winged(e);
    if (w == nullptr) return nullptr;
    if (e->from == v) return w->next_at_from;
    if (e->to == v) return w->next_at_to;
    return nullptr;
}

void edge_set_next_around(graph_edge* e, const graph_vertex* v, graph_edge* next) {
    winged_record* w = edge_winged(e);
    if (w == nullptr) return;
    if (e->from == v) w->next_at_from = next;
    if (e->to == v) w->next_at_to = next;
}

graph_edge* edge_prev_around(graph_edge* e, const graph_vertex* v) {
    if (e == nullptr || v == nullptr) return nullptr;
    graph_edge* current = e;
    for (std::int32_t steps = 0; steps < v->degree; ++steps) {
        graph_edge* next = edge_next_around(current, v);
        if (next == nullptr) return nullptr;
        if (next == e) return current;
        current = next;
    }
    return nullptr;
}

int graph_edge_insert_placed(polygon_graph* graph, graph_edge* e) {
    if (graph == nullptr || e == nullptr || e->from == nullptr || e->to == nullptr) return 1;
    // Linked first, so that the graph owns the edge whatever the placing gives.
    graph->edges = chain_push_front(graph->edges, e);
    if (graph_rotation_place(e->from, e) != 0) return 1;
    if (e->to != e->from && graph_rotation_place(e->to, e) != 0) return 1;
    return 0;
}

}  // namespace tarnwick
