// Signed area of a ring of the edge chain.
#include "regions/polygon_assemble.h"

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

}  // namespace tarnwick
