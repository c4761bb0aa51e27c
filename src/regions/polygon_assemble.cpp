// Signed area of a ring of the edge chain, and removal of a ring from its graph.
#include "regions/polygon_assemble.h"

#include "regions/graph_util.h"

namespace tarnwick {

double ring_signed_area(const graph_edge* head, int* error) {
    *error = 0;
    if (head == nullptr || head->from == nullptr) {
        *error = 1;
        return 0.0;
    }
    const graph_edge* second = head->next;
    if (second == nullptr || (second->flags & (edge_ring_head | edge_closed)) != 0) return 0.0;
    if (second->from == nullptr) {
        *error = 1;
        return 0.0;
    }
    const double x0 = head->from->coords[0];
    const double y0 = head->from->coords[1];
    double px = second->from->coords[0];
    double py = second->from->coords[1];
    double sum = 0.0;
    for (const graph_edge* e = second->next;
         e != nullptr && (e->flags & (edge_ring_head | edge_closed)) == 0; e = e->next) {
        if (e->from == nullptr) {
            *error = 1;
            return 0.0;
        }
        const double x = e->from->coords[0];
        const double y = e->from->coords[1];
        sum += (y - y0) * (px - x0) - (x - x0) * (py - y0);
        px = x;
        py = y;
    }
    return sum * 0.5;
}

int graph_ring_remove(polygon_graph* graph, graph_edge* head, int free_vertices) {
    if (graph == nullptr || head == nullptr || (head->flags & edge_ring_head) == 0) return 1;
    graph_edge* e = head;
    do {
        graph_edge* next = e->next;
        if (graph_edge_remove(graph, e, free_vertices) != 0) return 1;
        e = next;
    } while (e != nullptr && (e->flags & edge_ring_head) == 0);
    graph->flags &= ~graph_box_valid;
    return 0;
}

}  // namespace tarnwick
