// Normalisation and the rebuild after a snap share one driver: the node is split into ring
// graphs, each ring graph is rebuilt by the mode's ring function, and the parts are combined by
// kind. The ring selection of the offset classifies each ring by its first vertex against the
// reference polygon.
#include "regions/polygon_normalize.h"

#include <cstdlib>

#include "regions/edge_class.h"
#include "regions/graph_faces.h"
#include "regions/graph_overlay.h"
#include "regions/graph_prim.h"
#include "regions/graph_resolve.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"
#include "regions/polygon_boolean.h"
#include "regions/ring_snap.h"
#include "regions/tolerances.h"

namespace tarnwick {

namespace {

polygon_node* failed(int* error) {
    *error = 1;
    return nullptr;
}

bool is_complement(const polygon_node* node) { return (node->flags & node_complement) != 0; }

bool is_arranged(const polygon_graph* graph) { return (graph->flags & graph_arranged) != 0; }

// Normalisation cleans its results up; the rebuild after a snap leaves that to its caller.
struct rebuild_mode {
    polygon_node* (*ring)(polygon_graph* ring_graph, int* error);
    bool final_fixup;
};
constexpr rebuild_mode normalize_mode{graph_normalize_ring, true};
constexpr rebuild_mode snapped_mode{graph_rebuild_snapped_ring, false};

// One run of the driver: the mode and the vertex chain order of the graph whose rings it takes
// out, taken at the first ring that leaves others behind, so that splitting a set of many rings
// does not walk the whole vertex chain for every ring. Splitting only takes vertices out of the
// chain; the order is forgotten where the driver frees a node, which may free that graph.
struct rebuild_run {
    const rebuild_mode& mode;
    vertex_chain_order order;
};

// Frees the node (with its own graph, if any).
void release_node(rebuild_run& run, polygon_node* node) {
    if (node != nullptr && node->graph != nullptr && node->graph == run.order.graph()) {
        run.order.forget();
    }
    (void)polygon_node_free(node);
}

// A plain graph with incidence lists, as the ring extraction needs it.
bool prepare_graph(polygon_graph* graph) {
    if (is_arranged(graph)) return graph_fixup(graph, 1) == 0;
    if ((graph->flags & graph_incidence) == 0) return graph_incidence_build(graph) == 0;
    return true;
}

// The result of a driver step: normalisation cleans it up, the rebuild after a snap leaves that
// to its caller.
polygon_node* finish(polygon_node* result, const rebuild_mode& mode, int* error) {
    if (*error != 0) return nullptr;
    if (mode.final_fixup && polygon_fixup(result) != 0) {
        (void)polygon_node_free(result);
        return failed(error);
    }
    return result;
}

// The ring moved into a graph of its own (vertices that other rings share are copied), with the
// outer or hole mark; null on failure.
polygon_graph* split_ring(rebuild_run& run, polygon_graph* graph, graph_edge* head,
                          std::uint32_t mark) {
    // The last ring of a graph takes the vertices left over and needs no order.
    const bool others_left = head->prev != nullptr || ring_last_edge(head)->next != nullptr;
    if (others_left && run.order.graph() != graph && !run.order.take(graph)) return nullptr;
    int error = 0;
    polygon_graph* ring = ring_extract_graph(graph, head, graph_vertex_copy, &error, &run.order);
    if (error != 0 || ring == nullptr) {
        (void)graph_destroy(ring);  // always 0
        return nullptr;
    }
    ring->flags |= mark;
    return ring;
}

using node_chain = chain_holder<polygon_node, polygon_list_free>;

polygon_node* rebuild_node(polygon_node* node, polygon_graph* graph, rebuild_run& run, int* error);

polygon_node* rebuild_ring_node(polygon_node* node, polygon_graph* graph, rebuild_run& run,
                                int* error) {
    if (node->ring == nullptr) return node;
    if (graph == nullptr) graph = node->graph;
    if (graph == nullptr || !prepare_graph(graph)) {
        release_node(run, node);
        return failed(error);
    }
    // A complement ring is rebuilt as a hole ring, so that the result describes the same set.
    polygon_graph* ring = split_ring(run, graph, node->ring,
                                     is_complement(node) ? graph_hole_ring : graph_outer_ring);
    release_node(run, node);  // with its own graph; a lent one stays with its owner
    if (ring == nullptr) return failed(error);
    return finish(run.mode.ring(ring, error), run.mode, error);
}

polygon_node* rebuild_holed_node(polygon_node* node, polygon_graph* graph,
                                 rebuild_run& run, int* error) {
    bool any_hole = false;
    for (const graph_cell* c = node->holes; c != nullptr; c = c->next) {
        any_hole = any_hole || c->item != nullptr;
    }
    if (node->ring == nullptr && !any_hole) return node;
    if (graph == nullptr) graph = node->graph;
    if (graph == nullptr || !prepare_graph(graph)) {
        release_node(run, node);
        return failed(error);
    }
    const bool complement = is_complement(node);
    // Hole rings in hole-list order, each in front, then the outer ring in front of them.
    polygon_graph* rings = nullptr;
    bool split = true;
    for (graph_cell* c = node->holes; split && c != nullptr; c = c->next) {
        if (c->item == nullptr) continue;
        polygon_graph* ring =
            split_ring(run, graph, static_cast<graph_edge*>(c->item), graph_hole_ring);
        split = ring != nullptr;
        if (split) rings = chain_push_front(rings, ring);
    }
    if (split && node->ring != nullptr) {
        polygon_graph* ring = split_ring(run, graph, node->ring, graph_outer_ring);
        split = ring != nullptr;
        if (split) rings = chain_push_front(rings, ring);
    }
    release_node(run, node);
    if (!split) {
        (void)graph_list_destroy(rings);  // always 0
        return failed(error);
    }
    node_chain positives;
    node_chain complements;
    while (rings != nullptr) {
        polygon_graph* ring = rings;
        rings = chain_unlink(rings, ring);
        polygon_node* part = run.mode.ring(ring, error);
        if (*error != 0) {
            (void)graph_list_destroy(rings);  // always 0
            return nullptr;
        }
        if (part == nullptr) continue;
        if (is_complement(part)) {
            complements.push_front(part);
        } else if ((part->flags & node_whole_plane) != 0) {
            // A hole that encloses nothing takes nothing away.
            (void)polygon_node_free(part);
        } else {
            positives.push_front(part);
        }
    }
    polygon_node* positive = nullptr;
    if (positives.empty()) {
        if (!complement) return nullptr;
    } else {
        positive = polygon_unite_parts(positives.take(), error);
        if (*error != 0) return nullptr;
    }
    polygon_node* chain = complements.take();
    if (positive != nullptr) chain = chain_push_front(chain, positive);
    if (chain == nullptr) {
        if (!complement) return nullptr;
        polygon_node* plane = polygon_whole_plane_new();
        return plane != nullptr ? plane : failed(error);
    }
    return finish(chain->next != nullptr ? polygon_intersect_list(chain, error) : chain, run.mode,
                  error);
}

polygon_node* rebuild_set_node(polygon_node* node, polygon_graph* graph, rebuild_run& run,
                               int* error) {
    if (graph == nullptr) graph = node->graph;
    if (graph == nullptr) return node;
    node_chain results;
    while (node->children != nullptr) {
        polygon_node* child = node->children;
        node->children = chain_unlink(node->children, child);
        polygon_node* part = rebuild_node(child, graph, run, error);
        if (*error != 0) {
            release_node(run, node);
            return nullptr;
        }
        if (part != nullptr) results.push_front(part);
    }
    release_node(run, node);
    return finish(polygon_unite_list(results.take(), error), run.mode, error);
}

polygon_node* rebuild_node(polygon_node* node, polygon_graph* graph, rebuild_run& run,
                           int* error) {
    *error = 0;
    if (node == nullptr) return nullptr;
    switch (polygon_kind(node)) {
        case node_kind_ring:
            return rebuild_ring_node(node, graph, run, error);
        case node_kind_holes:
            return rebuild_holed_node(node, graph, run, error);
        case node_kind_set:
            return rebuild_set_node(node, graph, run, error);
        default:
            release_node(run, node);
            return failed(error);
    }
}

// Takes the outer or hole mark off a ring graph: 1 outer, 2 hole, 0 neither.
int take_ring_mark(polygon_graph* graph) {
    const std::uint32_t marks = graph->flags & (graph_outer_ring | graph_hole_ring);
    graph->flags &= ~(graph_outer_ring | graph_hole_ring);
    if ((marks & graph_hole_ring) != 0) return 2;
    return marks != 0 ? 1 : 0;
}

// The result of a ring graph without edges: nothing for an outer ring, the whole plane for a
// hole ring.
polygon_node* empty_ring_result(int ring_mark, int* error) {
    if (ring_mark != 2) return nullptr;
    polygon_node* plane = polygon_whole_plane_new();
    return plane != nullptr ? plane : failed(error);
}

}  // namespace

polygon_node* polygon_normalize(polygon_node* node, polygon_graph* graph, int* error) {
    rebuild_run run{normalize_mode, {}};
    return rebuild_node(node, graph, run, error);
}

polygon_node* polygon_rebuild_snapped(polygon_node* node, polygon_graph* graph, int* error) {
    rebuild_run run{snapped_mode, {}};
    return rebuild_node(node, graph, run, error);
}

polygon_node* graph_normalize_ring(polygon_graph* ring_graph, int* error) {
    *error = 0;
    if (ring_graph == nullptr) return failed(error);
    const int mark = take_ring_mark(ring_graph);
    if (mark == 0 || ring_graph->edges == nullptr) {
        (void)graph_destroy(ring_graph);  // always 0
        return mark == 0 ? failed(error) : empty_ring_result(mark, error);
    }
    ring_graph->edges->flags &= ~edge_head_marks;
    if (graph_resolve_ring(ring_graph, 1, region_normalize_tolerance, face_decide_enclosed) < 0) {
        (void)graph_destroy(ring_graph);  // always 0
        return failed(error);
    }
    polygon_node* result = polygon_assemble(ring_graph, error);
    if (*error != 0) return nullptr;
    if (result != nullptr && is_complement(result)) {
        (void)polygon_node_free(result);
        return failed(error);
    }
    if (mark != 2) return result;
    result = polygon_complement(result);
    return result != nullptr ? result : failed(error);
}

polygon_node* graph_rebuild_snapped_ring(polygon_graph* ring_graph, int* error) {
    *error = 0;
    if (ring_graph == nullptr) return failed(error);
    const int mark = take_ring_mark(ring_graph);
    if (ring_graph->edges == nullptr) {
        (void)graph_destroy(ring_graph);  // always 0
        return empty_ring_result(mark, error);
    }
    ring_graph->edges->flags &= ~edge_head_marks;
    if (mark == 2) {
        // A hole ring is rebuilt inside a square, which is stripped again afterwards.
        int failure = 0;
        const double h = graph_square_half_size(ring_graph, &failure);
        if (failure != 0 || graph_add_square(ring_graph, h, nullptr, nullptr) == nullptr) {
            (void)graph_destroy(ring_graph);  // always 0
            return failed(error);
        }
        ring_graph->edges->flags &= ~edge_head_marks;
    }
    if (graph_rebuild_snapped(ring_graph, 1) < 0) {
        (void)graph_destroy(ring_graph);  // always 0
        return failed(error);
    }
    polygon_node* result = polygon_assemble(ring_graph, error);
    if (*error != 0 || mark != 2) return result;
    if (result == nullptr) return failed(error);
    result = polygon_strip_square(result, error);
    if (result == nullptr) return failed(error);
    result->flags |= node_complement;
    return result;
}

namespace {

// polygon_snap_vertices; with `deferred` given, the vertices left without edges stay in the graph
// and *deferred is set where they were due to go, so that the rings of a set, which share one
// graph, walk its vertex chain once and not once each.
int snap_vertices(polygon_node* node, polygon_graph* graph, double point_tolerance,
                  double collinear_tolerance, bool* deferred) {
    if (node == nullptr) return 0;
    switch (polygon_kind(node)) {
        case node_kind_ring: {
            if (graph == nullptr) graph = node->graph;
            if (graph == nullptr) return -1;
            if (node->ring == nullptr) return 0;
            if (!prepare_graph(graph)) return -1;
            const int n =
                ring_snap_collapse(graph, &node->ring, point_tolerance, collinear_tolerance);
            if (n < 0) return -1;
            if (node->ring == nullptr) node->flags |= node_empty;
            if (deferred != nullptr) {
                *deferred = true;
            } else if (graph_remove_isolated(graph) != 0) {
                return -1;
            }
            return n;
        }
        case node_kind_holes: {
            if (graph == nullptr) graph = node->graph;
            if (graph == nullptr) return 0;
            const int n = holed_node_snap(node, graph, point_tolerance, collinear_tolerance,
                                          deferred == nullptr);
            if (n >= 0 && deferred != nullptr) *deferred = true;
            return n;
        }
        case node_kind_set: {
            if (graph == nullptr) graph = node->graph;
            if (graph == nullptr) return 0;
            int total = 0;
            bool due = false;
            for (polygon_node* child = node->children; child != nullptr; child = child->next) {
                const int n =
                    snap_vertices(child, graph, point_tolerance, collinear_tolerance, &due);
                if (n < 0) return -1;
                total += n;
            }
            if (deferred != nullptr) {
                *deferred = *deferred || due;
            } else if (due && graph_remove_isolated(graph) != 0) {
                return -1;
            }
            return total;
        }
        default:
            return -1;
    }
}

}  // namespace

int polygon_snap_vertices(polygon_node* node, polygon_graph* graph, double point_tolerance,
                          double collinear_tolerance) {
    return snap_vertices(node, graph, point_tolerance, collinear_tolerance, nullptr);
}

polygon_node* polygon_snap(polygon_node* node, double point_tolerance, double collinear_tolerance,
                           int* error) {
    *error = 0;
    const int collapsed =
        polygon_snap_vertices(node, nullptr, point_tolerance, collinear_tolerance);
    if (collapsed < 0) {
        (void)polygon_node_free(node);
        return failed(error);
    }
    if (collapsed == 0) return node;
    return polygon_rebuild_snapped(node, nullptr, error);
}

namespace {

// The side classes of points against one reference polygon, as ring_side_class gives them. With
// indexing allowed, the points after the first few are located through an index over the
// reference's edges, built once the graph is prepared; a preparation that runs again (and may
// change the edges) drops the index. The reference's graph must not change otherwise while the
// index is in use.
class reference_sides {
    // Points located by the plain walk before the index is built: a selection over a few rings
    // does not pay for it.
    static constexpr int plain_points_max = 4;

public:
    reference_sides(polygon_node* reference, bool may_index)
        : reference_(reference), may_index_(may_index) {}

    int side(const double* point) {
        if (reference_ == nullptr) return -1;
        polygon_graph* graph = reference_->graph;
        const int sign = is_complement(reference_) ? -1 : 1;
        if (graph == nullptr || graph->edges == nullptr) return sign;
        if ((graph->flags & graph_arranged) != graph_arranged) {
            indexed_ = nullptr;
            if (is_arranged(graph) && graph_fixup(graph, 0) != 0) return 2;
            if (graph_locate_ready(graph, 1) != 0) return 2;
        }
        // The arrangement holds its zeros as +0.0 and compares abscissas bit for bit.
        const double p[2] = {point[0] == 0.0 ? 0.0 : point[0], point[1] == 0.0 ? 0.0 : point[1]};
        if (indexed_ != graph->edges && may_index_ && ++plain_points_ > plain_points_max) {
            // Without memory for the index the plain walk goes on.
            indexed_ = index_.build(graph->edges) ? graph->edges : nullptr;
            may_index_ = indexed_ != nullptr;
        }
        const int side = indexed_ == graph->edges && indexed_ != nullptr
                             ? index_.side(p)
                             : graph_point_side(graph->edges, p);
        if (side < -1 || side > 1) return 2;
        return sign * side;
    }

private:
    polygon_node* reference_;
    bool may_index_;
    int plain_points_ = 0;
    const graph_edge* indexed_ = nullptr;  // the first edge of the chain the index was built over
    graph_point_index index_;
};

}  // namespace

int ring_side_class(polygon_node* reference, const double* point) {
    reference_sides sides(reference, false);
    return sides.side(point);
}

namespace {

// Class of a ring by its first vertex.
int ring_class(reference_sides& reference, const graph_edge* head) {
    return reference.side(head->from->coords);
}

polygon_node* select_rings(polygon_node* node, polygon_graph* graph, reference_sides& reference,
                           int drop_class, int* error);

polygon_node* select_ring_node(polygon_node* node, polygon_graph* graph,
                               reference_sides& reference, int drop_class, int* error) {
    if (graph == nullptr) graph = node->graph;
    if (graph == nullptr || node->ring == nullptr) {
        (void)polygon_node_free(node);
        return nullptr;
    }
    const int side = ring_class(reference, node->ring);
    if (std::abs(side) > 1) {
        (void)polygon_node_free(node);
        return failed(error);
    }
    if (side != drop_class) return node;
    const bool lent = graph != node->graph;
    if (lent && graph_ring_remove(graph, node->ring, 0) != 0) {
        (void)polygon_node_free(node);
        return failed(error);
    }
    (void)polygon_node_free(node);
    return nullptr;
}

polygon_node* select_holed_node(polygon_node* node, polygon_graph* graph,
                                reference_sides& reference, int drop_class, int* error) {
    if (graph == nullptr) graph = node->graph;
    auto fail = [node, error]() {
        (void)polygon_node_free(node);
        return failed(error);
    };
    if (graph == nullptr) {
        (void)polygon_node_free(node);
        return nullptr;
    }
    if (node->ring != nullptr) {
        const int side = ring_class(reference, node->ring);
        if (std::abs(side) > 1) return fail();
        if (side == drop_class) {
            if (graph_ring_remove(graph, node->ring, 0) != 0) return fail();
            node->ring = nullptr;
        }
    }
    graph_cell* c = node->holes;
    while (c != nullptr) {
        graph_cell* next = c->next;
        auto* head = static_cast<graph_edge*>(c->item);
        if (head != nullptr) {
            const int side = ring_class(reference, head);
            if (std::abs(side) > 1) return fail();
            if (side == drop_class) {
                if (graph_ring_remove(graph, head, 0) != 0) return fail();
                node->holes = graph_cell_unlink_free(node->holes, c, nullptr);
            }
        }
        c = next;
    }
    if (node->ring != nullptr) {
        if (node->holes == nullptr) node->flags = (node->flags & ~node_kind_mask) | node_kind_ring;
        return node;
    }
    node->flags |= node_complement;
    if (node->holes != nullptr) return node;
    (void)polygon_node_free(node);
    return nullptr;
}

polygon_node* select_set_node(polygon_node* node, polygon_graph* graph,
                              reference_sides& reference, int drop_class, int* error) {
    const bool own = graph == nullptr || graph == node->graph;
    if (graph == nullptr) graph = node->graph;
    if (graph == nullptr) {
        (void)polygon_node_free(node);
        return nullptr;
    }
    polygon_node* kept = nullptr;
    polygon_node* kept_tail = nullptr;
    while (node->children != nullptr) {
        polygon_node* child = node->children;
        node->children = chain_unlink(node->children, child);
        polygon_node* part = select_rings(child, graph, reference, drop_class, error);
        if (*error != 0) {
            (void)polygon_list_free(kept);
            (void)polygon_node_free(node);
            return nullptr;
        }
        if (part != nullptr) chain_append(kept, kept_tail, part);
    }
    if (kept == nullptr) {
        (void)polygon_node_free(node);
        return nullptr;
    }
    if (kept->next == nullptr) {
        if (own) {
            kept->graph = node->graph;
            node->graph = nullptr;
        }
        (void)polygon_node_free(node);
        return kept;
    }
    node->children = kept;
    return node;
}

polygon_node* select_rings(polygon_node* node, polygon_graph* graph, reference_sides& reference,
                           int drop_class, int* error) {
    *error = 0;
    if (node == nullptr) return nullptr;
    switch (polygon_kind(node)) {
        case node_kind_ring:
            return select_ring_node(node, graph, reference, drop_class, error);
        case node_kind_holes:
            return select_holed_node(node, graph, reference, drop_class, error);
        case node_kind_set:
            return select_set_node(node, graph, reference, drop_class, error);
        default:
            (void)polygon_node_free(node);
            return failed(error);
    }
}

}  // namespace

polygon_node* polygon_select_rings(polygon_node* node, polygon_graph* graph,
                                   polygon_node* reference, int drop_class, int* error) {
    *error = 0;
    if (node == nullptr) return nullptr;
    // The selection removes rings from (and frees) the node's graph: the reference's edges are
    // indexed only when they lie in another graph.
    const polygon_graph* edited = graph != nullptr ? graph : node->graph;
    const bool may_index = reference != nullptr && reference->graph != nullptr &&
                           reference->graph != edited && reference->graph != node->graph;
    reference_sides sides(reference, may_index);
    return select_rings(node, graph, sides, drop_class, error);
}

}  // namespace tarnwick
