// Construction from points, deep copy and ring read-back of native polygons. A copy points each
// source edge's auxiliary word at its copy (graph_copy_forwarding), so that ring heads and hole
// heads, also those of the children of a set, map straight to the copy; the saved words are put
// back on every path, success or failure.
#include "regions/polygon_build.h"

#include <vector>

#include "cycle/base/mem.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"
#include "regions/region_numeric.h"

namespace tarnwick {

namespace {

// Copies one node. `forwarding` says that the graph holding the node's rings (its parent's)
// carries forwarding words, so that a node without graph can map its ring heads.
polygon_node* copy_node(polygon_node* node, bool forwarding, int* error);

struct forwarded_graph {
    polygon_graph* source = nullptr;
    polygon_graph* copy = nullptr;
    std::vector<void*> edge_words;
    std::vector<void*> vertex_words;

    // Copies the node's own graph; true when there is none or the copy succeeded.
    bool make(polygon_graph* graph) {
        if (graph == nullptr) return true;
        copy = graph_copy_forwarding(graph, &edge_words, &vertex_words);
        if (copy == nullptr) return false;
        source = graph;
        return true;
    }
    void restore() {
        if (source != nullptr) graph_copy_restore(source, edge_words, vertex_words);
        source = nullptr;
    }
    ~forwarded_graph() {
        restore();
        (void)graph_destroy(copy);  // always 0; null once a node owns the copy
    }
    forwarded_graph() = default;
    forwarded_graph(const forwarded_graph&) = delete;
    forwarded_graph& operator=(const forwarded_graph&) = delete;
};

// Whether the node refers to ring edges that only a forwarding graph can map.
bool has_rings(const polygon_node* node) {
    if (node->ring != nullptr) return true;
    for (const graph_cell* c = node->holes; c != nullptr; c = c->next) {
        if (c->item != nullptr) return true;
    }
    return false;
}

polygon_node* copy_ring_node(polygon_node* node, bool forwarding, int* error) {
    forwarded_graph graph;
    if (!graph.make(node->graph) || (node->graph == nullptr && !forwarding && has_rings(node))) {
        *error = 1;
        return nullptr;
    }
    // The ring head is mapped rather than taken as the copy's first edge, so that a ring that is
    // not the first run of the edge list is copied as itself.
    graph_edge* ring = edge_forwarded(node->ring);
    graph_cell* holes = nullptr;
    for (const graph_cell* c = node->holes; c != nullptr; c = c->next) {
        graph_cell* cell =
            graph_cell_new(c->tag, edge_forwarded(static_cast<graph_edge*>(c->item)));
        if (cell == nullptr) {
            graph_cell_list_free_plain(holes);
            *error = 1;
            return nullptr;
        }
        holes = chain_push_front(holes, cell);
    }
    polygon_node* copy = polygon_kind(node) == node_kind_holes
                             ? polygon_holes_node_new(graph.copy, ring, holes, node->flags)
                             : polygon_node_new(graph.copy, ring, node->flags);
    if (copy == nullptr) {
        graph_cell_list_free_plain(holes);
        *error = 1;
        return nullptr;
    }
    graph.copy = nullptr;
    return copy;
}

polygon_node* copy_set_node(polygon_node* node, bool forwarding, int* error) {
    forwarded_graph graph;
    if (!graph.make(node->graph)) {
        *error = 1;
        return nullptr;
    }
    const bool children_forwarding = forwarding || node->graph != nullptr;
    polygon_node* children = nullptr;
    for (polygon_node* child = node->children; child != nullptr; child = child->next) {
        polygon_node* twin = copy_node(child, children_forwarding, error);
        if (twin == nullptr) {
            (void)polygon_list_free(children);  // the copies own no graph
            *error = 1;
            return nullptr;
        }
        children = chain_push_front(children, twin);
    }
    polygon_node* copy = polygon_set_node_new(graph.copy, children, node->flags);
    if (copy == nullptr) {
        (void)polygon_list_free(children);
        *error = 1;
        return nullptr;
    }
    graph.copy = nullptr;
    return copy;
}

polygon_node* copy_node(polygon_node* node, bool forwarding, int* error) {
    switch (polygon_kind(node)) {
        case node_kind_ring:
        case node_kind_holes:
            return copy_ring_node(node, forwarding, error);
        case node_kind_set:
            return copy_set_node(node, forwarding, error);
        default:
            *error = 1;
            return nullptr;
    }
}

}  // namespace

polygon_node* polygon_from_points(const double* const* points, int count) {
    if (count == 0) return polygon_node_new(nullptr, nullptr, node_empty);
    if (count < 3 || points == nullptr) return nullptr;
    // Points beyond the limit would make lengths, areas and side tests overflow in every later
    // operation; they are refused where they enter.
    for (int i = 0; i < count; ++i) {
        if (points[i] != nullptr && !region_point_in_range(points[i])) return nullptr;
    }
    polygon_graph* graph = graph_from_point_array(points, count);
    if (graph == nullptr) return nullptr;
    if (ring_orient_ccw(graph) != 0) {
        (void)graph_destroy(graph);  // always 0
        return nullptr;
    }
    polygon_node* node = polygon_node_new(graph, graph->edges, 0);
    if (node == nullptr) (void)graph_destroy(graph);
    return node;
}

bool polygon_in_range(const polygon_node* node) {
    if (node == nullptr) return true;
    // A node's rings lie in its own graph or, for the children of a set, in the parent's.
    if (node->graph != nullptr) {
        for (const graph_edge* e = node->graph->edges; e != nullptr; e = e->next) {
            if ((e->from != nullptr && !region_point_in_range(e->from->coords)) ||
                (e->to != nullptr && !region_point_in_range(e->to->coords))) {
                return false;
            }
        }
    }
    if (polygon_kind(node) != node_kind_set) return true;
    for (const polygon_node* child = node->children; child != nullptr; child = child->next) {
        if (!polygon_in_range(child)) return false;
    }
    return true;
}

int ring_orient_ccw(polygon_graph* graph) {
    if (graph == nullptr || graph->edges == nullptr) return -1;
    int error = 0;
    const double area = ring_signed_area(graph->edges, &error);
    if (error != 0) return -1;
    if (area >= 0.0) return 0;
    if (ring_reverse(graph, graph->edges) != 0) return -1;
    (void)chain_flags_and(graph->edges, ~edge_right_to_left);
    return 0;
}

polygon_node* polygon_copy(polygon_node* node, int* error) {
    *error = 0;
    if (node == nullptr) return nullptr;
    return copy_node(node, false, error);
}

int polygon_contour_points(const polygon_node* node, int i, int j, const double*** out) {
    if (node == nullptr || i < 0 || j < 0) return -1;
    switch (polygon_kind(node)) {
        case node_kind_ring:
            if (i != 0 || j != 0) return 0;
            return ring_points(node, out);
        case node_kind_holes:
            if (i != 0) return 0;
            return holed_ring_points(node, j, out);
        case node_kind_set:
            return set_contour_points(node, i, j, out);
        default:
            return -1;
    }
}

int ring_points(const polygon_node* node, const double*** out) {
    *out = nullptr;
    if (node == nullptr) return -1;
    if (node->ring == nullptr) return 0;
    return ring_point_refs(node->ring, out);
}

int set_contour_points(const polygon_node* node, int i, int j, const double*** out) {
    *out = nullptr;
    if (node == nullptr || i < 0 || j < 0) return -1;
    const polygon_node* child = node->children;
    for (int k = 0; k < i && child != nullptr; ++k) child = child->next;
    if (child == nullptr) return 0;
    if ((child->flags & node_kind_ring) != 0) return j == 0 ? ring_points(child, out) : 0;
    if ((child->flags & node_kind_holes) != 0) return holed_ring_points(child, j, out);
    return -1;
}

}  // namespace tarnwick
