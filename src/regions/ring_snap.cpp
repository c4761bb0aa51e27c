// Vertex snap marks and the collapse of snapped edges. A ring is the run of the edge chain from
// its head up to the next ring head; every walk here stops there.
#include "regions/ring_snap.h"

#include "regions/graph_prim.h"
#include "regions/region_numeric.h"
#include "regions/tolerances.h"

namespace tarnwick {

constinit snap_tolerances g_snap_tolerances{0.0, 0.0};

namespace {

constexpr std::uint32_t snap_vertex_marks = vertex_mark_near_duplicate | vertex_mark_near_collinear;

bool is_ring_head(const graph_edge* e) { return e != nullptr && (e->flags & edge_ring_head) != 0; }

// The edge after the ring's last edge (null at the end of the chain).
const graph_edge* ring_stop(graph_edge* head) { return ring_last_edge(head)->next; }

bool markable(const graph_vertex* v) { return v->degree <= 2; }

}  // namespace

bool near_duplicate_test(const double* v, const double* w) {
    const double dx = v[0] - w[0];
    const double dy = v[1] - w[1];
    return dx * dx + dy * dy <= g_snap_tolerances.point2;
}

bool near_chord_test(const double* p, const double* s, const double* e) {
    double u = 0.0;
    const double d2 = point_segment_distance2(s, e, p, region_snap_chord_min, &u);
    return u >= 0.0 && u <= 1.0 && d2 < g_snap_tolerances.collinear2;
}

int snap_set_tolerances(double point_tolerance, double collinear_tolerance) {
    g_snap_tolerances.point2 = point_tolerance * point_tolerance;
    g_snap_tolerances.collinear2 = collinear_tolerance * collinear_tolerance;
    return 0;
}

int ring_mark_near_duplicates(graph_edge* head, std::uint32_t mark, snap_point_test test) {
    if (!is_ring_head(head) || test == nullptr) return -1;
    graph_vertex* const first = head->from;
    graph_vertex* kept = first;
    int count = 0;
    auto mark_vertex = [&count, mark](graph_vertex* v) {
        if (!markable(v)) return;
        if ((v->flags & mark) == 0) ++count;
        v->flags |= mark;
    };
    for (graph_edge* e = head->next; e != nullptr && !is_ring_head(e); e = e->next) {
        graph_vertex* v = e->from;
        if (test(v->coords, kept->coords)) {
            mark_vertex(v);
        } else {
            kept = v;
        }
    }
    // The ring closes at its first vertex, which always stays: the last kept vertex goes when
    // it lies near it.
    if (kept != first && test(kept->coords, first->coords)) mark_vertex(kept);
    return count;
}

int ring_mark_near_collinear(graph_edge* head, std::uint32_t mark, std::uint32_t skip_mark,
                             snap_chord_test test) {
    if (!is_ring_head(head) || test == nullptr) return -1;
    const graph_edge* stop = ring_stop(head);
    // The chord runs from the anchor (the from vertex of its first edge) to the to vertex of q.
    graph_edge* first = head;
    int count = 0;
    graph_edge* q = first->next;
    while (q != stop) {
        graph_vertex* r = q->to;
        if ((r->flags & skip_mark) != 0) {
            q = q->next;
            continue;
        }
        const double* anchor = first->from->coords;
        bool held = true;
        for (graph_edge* e = first->next;; e = e->next) {
            graph_vertex* p = e->from;
            if ((p->flags & skip_mark) == 0) {
                if (!test(p->coords, anchor, r->coords)) {
                    held = false;
                    break;
                }
                if ((p->flags & mark) == 0 && markable(p)) {
                    p->flags |= mark;
                    ++count;
                }
            }
            if (e == q) break;
        }
        if (held) {
            q = q->next;
            continue;
        }
        // The chord failed: the new one starts where the last one that held ended, or after it
        // when that vertex goes as a near duplicate.
        first = q;
        if ((q->from->flags & skip_mark) != 0) {
            first = q->next;
            if (first == stop) break;
        }
        q = first->next;
    }
    return count;
}

int ring_snap_marks(graph_edge* head, std::uint32_t duplicate_mark, std::uint32_t collinear_mark) {
    const int duplicates = ring_mark_near_duplicates(head, duplicate_mark, near_duplicate_test);
    if (duplicates < 0) return -1;
    const int collinear =
        ring_mark_near_collinear(head, collinear_mark, duplicate_mark, near_chord_test);
    if (collinear < 0) return -1;
    return duplicates + collinear;
}

int ring_snap_edges(graph_edge* head, double point_tolerance, double collinear_tolerance,
                    std::uint32_t edge_mark) {
    (void)snap_set_tolerances(point_tolerance, collinear_tolerance);  // always 0
    const int marked = ring_snap_marks(head, vertex_mark_near_duplicate, vertex_mark_near_collinear);
    if (marked <= 0) return marked;
    const graph_edge* stop = ring_stop(head);
    int count = 0;
    for (graph_edge* e = head; e != stop; e = e->next) {
        graph_vertex* v = e->to;
        if ((v->flags & snap_vertex_marks) == 0) continue;
        v->flags &= ~snap_vertex_marks;
        if (markable(v)) {
            e->flags |= edge_mark;
            ++count;
        }
    }
    return count;
}

int ring_snap_collapse(polygon_graph* graph, graph_edge** head, double point_tolerance,
                       double collinear_tolerance) {
    if (graph == nullptr || head == nullptr) return -1;
    if (*head == nullptr) return 0;
    const int marked = ring_snap_edges(*head, point_tolerance, collinear_tolerance, edge_mark_low);
    if (marked <= 0) return marked;
    // The to vertex of every marked edge merges into its from vertex.
    if (ring_collapse_marked(graph, head, 0, edge_mark_low) != 0) return -1;
    return marked;
}

int holed_node_snap(polygon_node* node, polygon_graph* graph, double point_tolerance,
                    double collinear_tolerance, bool remove_isolated) {
    if (node == nullptr) return 0;
    if (graph == nullptr) graph = node->graph;
    if (graph == nullptr) return 0;
    if (((graph->flags & graph_arranged) != 0 || (graph->flags & graph_incidence) == 0) &&
        graph_fixup(graph, 1) != 0) {
        return -1;
    }
    int total = 0;
    if (node->ring != nullptr) {
        const int n = ring_snap_collapse(graph, &node->ring, point_tolerance, collinear_tolerance);
        if (n < 0) return -1;
        total += n;
        if (node->ring == nullptr) node->flags |= node_complement;
    }
    for (graph_cell* c = node->holes; c != nullptr; c = c->next) {
        if (c->item == nullptr) continue;
        auto* hole = static_cast<graph_edge*>(c->item);
        const int n = ring_snap_collapse(graph, &hole, point_tolerance, collinear_tolerance);
        if (n < 0) return -1;
        total += n;
        c->item = hole;
    }
    if (remove_isolated && graph_remove_isolated(graph) != 0) return -1;
    return total;
}

}  // namespace tarnwick
