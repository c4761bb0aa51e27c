// The boolean drivers: trivial cases, the enclosing squares that make complements bounded, the
// overlay and the assembly, and the stripping of the square from the result. What a complement
// node describes is the outside of the region its graph's rings bound, so giving its graph a
// square ring turns it into the same set cut down to the square.
#include "regions/polygon_boolean.h"

#include <algorithm>
#include <cmath>

#include "regions/graph_overlay.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"

namespace tarnwick {

namespace {

bool is_complement(const polygon_node* node) { return (node->flags & node_complement) != 0; }
bool is_whole_plane(const polygon_node* node) { return (node->flags & node_whole_plane) != 0; }
bool has_edges(const polygon_node* node) {
    return node->graph != nullptr && node->graph->edges != nullptr;
}

polygon_node* failed(int* error) {
    *error = 1;
    return nullptr;
}

// An operand graph that still carries the arrangement of the operation that made it is made
// plain: the overlay's point tests would use its stale caches, and a square added to it would
// have none.
bool plain_operand(polygon_node* node) { return polygon_fixup(node) == 0; }

// Takes the node's graph away from it.
polygon_graph* detach_graph(polygon_node* node) {
    polygon_graph* graph = node->graph;
    node->graph = nullptr;
    if (graph != nullptr) {
        graph->prev = nullptr;
        graph->next = nullptr;
    }
    return graph;
}

bool square_ring_head(const graph_edge* e) {
    return e != nullptr && (e->flags & edge_ring_head) != 0 && (e->flags & edge_square) != 0;
}

// Recomputes the graph's box after a ring removal when it had one; false on failure.
bool box_again(polygon_graph* graph, bool had_box) {
    return !had_box || graph_compute_box(graph) >= 0;
}

// The graphs gathered for one overlay.
using graph_gathering = chain_holder<polygon_graph, graph_list_destroy>;

// Overlays the chain and assembles the result; false on failure (everything released).
bool overlay_assemble(polygon_graph* chain, polygon_node** result) {
    *result = nullptr;
    int status = overlay_done;
    polygon_graph* united = graph_overlay(chain, &status);
    if (status < overlay_merged) return false;
    int error = 0;
    *result = polygon_assemble(united, &error);
    return error == 0;
}

// How a chain of nodes is united in polygon_unite_list and polygon_nor_list.
enum class list_kind : int { unite = 0, nor = 1 };

polygon_node* list_operation(polygon_node* chain, list_kind kind, int* error) {
    *error = 0;
    double h = 0.0;
    bool complement = false;
    for (polygon_node* node = chain; node != nullptr; node = node->next) {
        complement = complement || is_complement(node);
        if (node->graph == nullptr || node->graph->vertices == nullptr) continue;
        int failure = 0;
        h = std::max(h, graph_square_half_size(node->graph, &failure));
        if (failure != 0) {
            (void)polygon_list_free(chain);
            return failed(error);
        }
    }
    graph_gathering gathered;
    for (polygon_node* node = chain; node != nullptr; node = node->next) {
        if (is_complement(node) && !has_edges(node)) {
            // A complement without rings is the whole plane: the union is the plane, its
            // complement the empty set.
            (void)polygon_list_free(chain);
            if (kind == list_kind::nor) return nullptr;
            polygon_node* plane = polygon_whole_plane_new();
            return plane != nullptr ? plane : failed(error);
        }
        if (!has_edges(node)) continue;
        if (!plain_operand(node)) {
            (void)polygon_list_free(chain);
            return failed(error);
        }
        polygon_graph* graph = detach_graph(node);
        gathered.push_front(graph);
        if (is_complement(node) && graph_add_square(graph, h, nullptr, nullptr) == nullptr) {
            (void)polygon_list_free(chain);
            return failed(error);
        }
    }
    (void)polygon_list_free(chain);
    int status = overlay_done;
    polygon_graph* united = graph_overlay(gathered.take(), &status);
    if (status < overlay_merged) return failed(error);
    if (kind == list_kind::nor) {
        if (!complement) {
            if (united == nullptr) {
                polygon_node* plane = polygon_whole_plane_new();
                return plane != nullptr ? plane : failed(error);
            }
            if (graph_add_square(united, h, nullptr, nullptr) == nullptr) {
                (void)graph_destroy(united);  // always 0
                return failed(error);
            }
        } else if (graph_remove_square_ring(united) != 0) {
            (void)graph_destroy(united);  // always 0
            return failed(error);
        }
    }
    int assembly = 0;
    polygon_node* result = polygon_assemble(united, &assembly);
    if (assembly != 0) return failed(error);
    // The union of complements, and the complement of a plain union, still hold the square.
    const bool strip = kind == list_kind::unite ? complement : !complement;
    if (!strip) return result;
    if (result == nullptr) return failed(error);
    result = polygon_strip_square(result, error);
    if (result == nullptr) return failed(error);
    result->flags |= node_complement;
    return result;
}

}  // namespace

double graphs_square_half_size(polygon_graph* a, polygon_graph* b, int* failure) {
    *failure = 0;
    double m = 0.0;
    bool any = false;
    for (polygon_graph* g : {a, b}) {
        if (g == nullptr || g->vertices == nullptr) continue;
        m = std::max(m, graph_box_max_abs(g, failure));
        if (*failure != 0) return 0.0;
        any = true;
    }
    return any ? std::ceil(m) + 1.0 : 0.0;
}

polygon_node* polygon_unite(polygon_node* a, polygon_node* b, int* error) {
    *error = 0;
    if (a == nullptr || b == nullptr) {
        (void)polygon_node_free(a);
        (void)polygon_node_free(b);
        return failed(error);
    }
    for (polygon_node* x : {a, b}) {
        polygon_node* other = x == a ? b : a;
        if (is_whole_plane(x)) {
            (void)polygon_node_free(other);
            return x;
        }
        if (has_edges(x)) continue;
        // Without rings x is the empty set, or as a complement the whole plane.
        const bool plane_result = is_complement(x);
        (void)polygon_node_free(x);
        if (!plane_result) return other;
        (void)polygon_node_free(other);
        polygon_node* plane = polygon_whole_plane_new();
        return plane != nullptr ? plane : failed(error);
    }
    const bool complement = is_complement(a) || is_complement(b);
    auto fail = [a, b, error]() {
        (void)polygon_node_free(a);
        (void)polygon_node_free(b);
        return failed(error);
    };
    if (!plain_operand(a) || !plain_operand(b)) return fail();
    if (complement) {
        int failure = 0;
        const double h = graphs_square_half_size(a->graph, b->graph, &failure);
        if (failure != 0) return fail();
        for (polygon_node* x : {a, b}) {
            if (is_complement(x) && graph_add_square(x->graph, h, nullptr, nullptr) == nullptr) {
                return fail();
            }
        }
    }
    polygon_graph* chain = detach_graph(a);
    chain = chain_concat(chain, detach_graph(b));
    polygon_node* result = nullptr;
    if (!overlay_assemble(chain, &result)) return fail();
    (void)polygon_node_free(a);  // the graphs now belong to the result
    (void)polygon_node_free(b);
    if (!complement) return result;
    if (result == nullptr) return failed(error);
    return polygon_strip_square(result, error);
}

polygon_node* polygon_nor(polygon_node* x, polygon_node* y, int* error) {
    *error = 0;
    auto release = [x, y]() {
        (void)polygon_node_free(x);
        (void)polygon_node_free(y);
    };
    if (x == nullptr || y == nullptr) {
        release();
        return failed(error);
    }
    for (const polygon_node* n : {x, y}) {
        if (is_whole_plane(n) || (is_complement(n) && !has_edges(n))) {
            // The union is the whole plane; its complement is empty.
            release();
            return nullptr;
        }
    }
    int failure = 0;
    double h = graphs_square_half_size(x->graph, y->graph, &failure);
    if (failure != 0) {
        release();
        return failed(error);
    }
    // Without any graph the square is the only ring: any positive size serves.
    if (h <= 0.0) h = 1.0;
    const bool complement = is_complement(x) || is_complement(y);
    polygon_graph* chain = nullptr;
    for (polygon_node* n : {x, y}) {
        if (!has_edges(n)) continue;
        if (!plain_operand(n) ||
            (is_complement(n) && graph_add_square(n->graph, h, nullptr, nullptr) == nullptr)) {
            (void)graph_list_destroy(chain);  // always 0
            release();
            return failed(error);
        }
        chain = chain_concat(chain, detach_graph(n));
    }
    release();
    int status = overlay_done;
    polygon_graph* united = graph_overlay(chain, &status);
    if (status < overlay_merged) return failed(error);
    if (complement) {
        // The squares of the complements bound the union from outside; without the square the
        // rings bound the complement of the union.
        if (united == nullptr || graph_remove_square_ring(united) != 0) {
            (void)graph_destroy(united);  // always 0
            return failed(error);
        }
    } else {
        polygon_graph* framed = graph_add_square(united, h, nullptr, nullptr);
        if (framed == nullptr) {
            (void)graph_destroy(united);  // always 0
            return failed(error);
        }
        united = framed;
    }
    int assembly = 0;
    polygon_node* result = polygon_assemble(united, &assembly);
    if (assembly != 0) return failed(error);
    if (complement) return result;
    if (result == nullptr) return failed(error);
    return polygon_strip_square(result, error);
}

polygon_node* polygon_intersect(polygon_node* a, polygon_node* b, int* error) {
    *error = 0;
    // The complement of a missing operand is a fresh whole-plane node.
    polygon_node* not_a = polygon_complement(a);
    polygon_node* not_b = polygon_complement(b);
    if (not_a == nullptr || not_b == nullptr) {
        (void)polygon_node_free(not_a);
        (void)polygon_node_free(not_b);
        return failed(error);
    }
    return polygon_nor(not_a, not_b, error);
}

polygon_node* polygon_subtract(polygon_node* a, polygon_node* b, int* error) {
    *error = 0;
    polygon_node* not_b = b != nullptr ? polygon_complement(b) : polygon_whole_plane_new();
    if (not_b == nullptr) {
        (void)polygon_node_free(a);
        return failed(error);
    }
    return polygon_intersect(a, not_b, error);
}

polygon_node* polygon_unite_list(polygon_node* chain, int* error) {
    *error = 0;
    if (chain == nullptr || chain->next == nullptr) return chain;
    return list_operation(chain, list_kind::unite, error);
}

polygon_node* polygon_nor_list(polygon_node* chain, int* error) {
    *error = 0;
    // The complement of the union of nothing is the whole plane, that of one node its
    // complement.
    if (chain == nullptr || chain->next == nullptr) {
        polygon_node* result = polygon_complement(chain);
        return result != nullptr ? result : failed(error);
    }
    return list_operation(chain, list_kind::nor, error);
}

polygon_node* polygon_intersect_list(polygon_node* chain, int* error) {
    *error = 0;
    polygon_node* reversed = nullptr;
    while (chain != nullptr) {
        polygon_node* node = chain;
        chain = chain_unlink(chain, node);
        reversed = chain_push_front(reversed, polygon_complement(node));
    }
    return polygon_nor_list(reversed, error);
}

polygon_node* polygon_unite_parts(polygon_node* chain, int* error) {
    *error = 0;
    if (chain == nullptr || chain->next == nullptr) return chain;
    for (const polygon_node* node = chain; node != nullptr; node = node->next) {
        if (is_complement(node)) {
            (void)polygon_list_free(chain);
            return failed(error);
        }
    }
    graph_gathering gathered;
    for (polygon_node* node = chain; node != nullptr; node = node->next) {
        if (!has_edges(node)) continue;
        if (!plain_operand(node)) {
            (void)polygon_list_free(chain);
            return failed(error);
        }
        gathered.push_front(detach_graph(node));
    }
    (void)polygon_list_free(chain);
    polygon_node* result = nullptr;
    if (!overlay_assemble(gathered.take(), &result)) return failed(error);
    return result;
}

polygon_node* polygon_strip_square(polygon_node* node, int* error) {
    *error = 0;
    if (node == nullptr) return failed(error);
    auto fail = [node, error]() {
        (void)polygon_node_free(node);
        return failed(error);
    };
    polygon_graph* graph = node->graph;
    const bool had_box = graph != nullptr && (graph->flags & graph_box_valid) != 0;
    auto become_plane = [node]() {
        (void)graph_destroy(node->graph);  // always 0
        node->graph = nullptr;
        node->ring = nullptr;
        node->flags = node_kind_ring | node_whole_plane;
        return node;
    };
    switch (polygon_kind(node)) {
        case node_kind_ring:
            if (!square_ring_head(node->ring)) return fail();
            return become_plane();
        case node_kind_holes:
            if (!square_ring_head(node->ring) || graph_ring_remove(graph, node->ring, 1) != 0) {
                return fail();
            }
            node->ring = nullptr;
            node->flags |= node_complement;
            if (node->holes != nullptr) return box_again(graph, had_box) ? node : fail();
            if (graph->edges != nullptr) return fail();
            return become_plane();
        case node_kind_set:
            for (polygon_node* child = node->children; child != nullptr; child = child->next) {
                if (child->ring == nullptr) return fail();
                if (!square_ring_head(child->ring)) continue;
                if (graph_ring_remove(graph, child->ring, 1) != 0) return fail();
                child->ring = nullptr;
                child->flags |= node_complement;
                node->flags |= node_complement;
                return box_again(graph, had_box) ? node : fail();
            }
            return fail();
        default:
            return fail();
    }
}

}  // namespace tarnwick
