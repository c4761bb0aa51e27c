// Edge removal and reversal in an arranged graph: detaching an edge from the rotation around a
// vertex, removing edges (with incidence lists or with winged records), removing loop edges,
// reversing edges with their rotation links, and re-chaining a ring whose edges do not all run
// in the ring's direction.
#include <utility>

#include "regions/graph_prim.h"
#include "regions/graph_util.h"

namespace tarnwick {

int vertex_detach_edge(graph_vertex* v, graph_edge* e) {
    if (v == nullptr || e == nullptr || (e->from != v && e->to != v)) return 1;
    if (edge_winged(e) != nullptr) {
        graph_edge* next = edge_next_around(e, v);
        if (next == nullptr) return 1;
        if (next == e) {
            if (vertex_entry(v) == e) v->incidence = nullptr;
        } else {
            graph_edge* prev = edge_prev_around(e, v);
            if (prev == nullptr) return 1;
            edge_set_next_around(prev, v, next);
            if (vertex_entry(v) == e) v->incidence = next;
        }
    }
    vertex_count_ends(v, e, -1);
    return 0;
}

int graph_edge_remove(polygon_graph* graph, graph_edge* e, int free_vertices) {
    if (graph == nullptr || e == nullptr || e->from == nullptr || e->to == nullptr) return 1;
    const bool incidence = (graph->flags & graph_incidence) != 0;
    graph_vertex* ends[2] = {e->from, e->to != e->from ? e->to : nullptr};
    for (graph_vertex* v : ends) {
        if (v == nullptr) continue;
        const int r = incidence ? graph_incidence_remove(v, e) : vertex_detach_edge(v, e);
        if (r != 0) return 1;
    }
    if (free_vertices != 0) {
        for (graph_vertex* v : ends) {
            if (v == nullptr || v->degree > 0) continue;
            graph->vertices = chain_unlink(graph->vertices, v);
            if (incidence) graph_cell_list_free_plain(vertex_cells(v));
            (void)graph_vertex_free(v);  // 1 only for null
            if ((graph->flags & graph_box_valid) != 0) graph->flags |= graph_box_stale;
        }
    }
    if (const winged_record* w = edge_winged(e); w != nullptr) {
        // Face records count their edge sides: all, left sides, right sides.
        if (w->left_face != nullptr) {
            --w->left_face->degree;
            --w->left_face->out_degree;
        }
        if (w->right_face != nullptr) {
            --w->right_face->degree;
            --w->right_face->in_degree;
        }
    }
    graph->edges = chain_unlink(graph->edges, e);
    edge_aux_release(e);
    graph_edge_release(e);
    return 0;
}

int graph_remove_loops(polygon_graph* graph, int free_vertices) {
    if (graph == nullptr) return 1;
    graph_edge* e = graph->edges;
    while (e != nullptr) {
        graph_edge* next = e->next;
        if (e->from == e->to && graph_edge_remove(graph, e, free_vertices) != 0) return 1;
        e = next;
    }
    return 0;
}

int edge_reverse_winged(graph_edge* e) {
    if (graph_edge_reverse(e) != 0) return 1;
    if (winged_record* w = edge_winged(e); w != nullptr) std::swap(w->next_at_from, w->next_at_to);
    return 0;
}

int edge_chain_reverse_winged(graph_edge* first) {
    for (graph_edge* e = first; e != nullptr; e = e->next) {
        if (edge_reverse_winged(e) != 0) return 1;
    }
    return 0;
}

namespace {

bool is_end(const graph_vertex* v, const graph_edge* e) { return e->from == v || e->to == v; }

// Reverses every edge after head whose `joint` end does not meet the previous edge's `towards`
// end; false when an edge joins its predecessor neither way.
template <class Joint, class Towards>
bool chain_edges(graph_edge* head, Joint joint, Towards towards) {
    graph_edge* prev = head;
    for (graph_edge* e = head->next; e != nullptr && (e->flags & edge_ring_head) == 0;
         e = e->next) {
        if (joint(e) != towards(prev) && edge_reverse_winged(e) != 0) return false;
        if (joint(e) != towards(prev)) return false;
        prev = e;
    }
    return true;
}

}  // namespace

graph_edge* ring_rechain(polygon_graph* graph, graph_edge* head) {
    if (head == nullptr || (head->flags & edge_ring_head) == 0) return nullptr;
    graph_edge* second = head->next;
    if (second == nullptr || (second->flags & edge_ring_head) != 0) return head;
    const bool from_joins = is_end(head->from, second);
    const bool forward = is_end(head->to, second) && !from_joins;
    if (forward) {
        const bool joined = chain_edges(
            head, [](const graph_edge* e) { return e->from; },
            [](const graph_edge* e) { return e->to; });
        return joined ? head : nullptr;
    }
    if (!from_joins) return nullptr;
    const bool joined = chain_edges(
        head, [](const graph_edge* e) { return e->to; },
        [](const graph_edge* e) { return e->from; });
    if (!joined || graph == nullptr) return nullptr;
    // The ring runs against its head edge: reverse the run's order and put it in front.
    graph->edges = ring_cut_out(graph->edges, head);
    const std::uint32_t marks = head->flags & edge_head_marks;
    head->flags &= ~edge_head_marks;
    graph_edge* new_head = chain_reverse(head);
    new_head->flags |= marks;
    head->next = graph->edges;
    if (graph->edges != nullptr) graph->edges->prev = head;
    graph->edges = new_head;
    return new_head;
}

}  // namespace tarnwick
