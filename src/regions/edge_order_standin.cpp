// Angular order of edges around a shared vertex, decided from the exact signs of coordinate
// differences and of the cross product of the two directions. The arrangement's cached
// classification takes this file's place once edges carry classification caches; until then
// every edge is compared by its coordinates alone.
#include <utility>

#include "regions/edge_order.h"

namespace tarnwick {
namespace {

// Rank of a direction leaving the shared vertex, counter-clockwise from positive x: to the
// right horizontal, rising, vertical up; to the left falling, horizontal, rising, vertical down;
// last an edge leaving to the right that falls.
int direction_rank(double dx, double dy) {
    if (dx > 0.0) {
        if (dy == 0.0) return 0;
        return dy > 0.0 ? 1 : 7;
    }
    if (dx == 0.0) return dy > 0.0 ? 2 : 6;
    if (dy == 0.0) return 4;
    return dy > 0.0 ? 3 : 5;
}

}  // namespace

int edge_angle_compare(const graph_edge* a, const graph_edge* b) {
    if (a == nullptr || b == nullptr) return -2;
    const graph_vertex* shared = nullptr;
    if (a->from == b->from || a->from == b->to) {
        shared = a->from;
    } else if (a->to == b->from || a->to == b->to) {
        shared = a->to;
    } else {
        return 2;
    }
    const graph_vertex* far_a = a->from == shared ? a->to : a->from;
    const graph_vertex* far_b = b->from == shared ? b->to : b->from;
    const double* v = shared->coords;
    const double ax = far_a->coords[0] - v[0];
    const double ay = far_a->coords[1] - v[1];
    const double bx = far_b->coords[0] - v[0];
    const double by = far_b->coords[1] - v[1];
    const bool a_zero = ax == 0.0 && ay == 0.0;
    const bool b_zero = bx == 0.0 && by == 0.0;
    if (a_zero || b_zero) {
        if (a_zero && b_zero) return 0;
        return a_zero ? -1 : 1;
    }
    if (far_a == far_b) return 0;
    const int rank_a = direction_rank(ax, ay);
    const int rank_b = direction_rank(bx, by);
    if (rank_a != rank_b) return rank_a < rank_b ? -1 : 1;
    if (rank_a == 0 || rank_a == 2 || rank_a == 4 || rank_a == 6) return 0;
    const double cross = ax * by - ay * bx;
    if (cross > 0.0) return -1;
    if (cross < 0.0) return 1;
    return 0;
}

int edge_array_sort_angular(graph_edge** edges, int count) {
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const int c = edge_angle_compare(edges[i], edges[j]);
            if (c > 1 || c < -1) return 1;
            bool exchange = c == 1;
            if (c == 0) {
                const std::uint32_t bits_i = edges[i]->flags & edge_operand_bits;
                const std::uint32_t bits_j = edges[j]->flags & edge_operand_bits;
                if (bits_i != 0 && bits_j != 0 && bits_i != bits_j) {
                    exchange =
                        (bits_j & edge_operand_second) != 0 && (bits_i & edge_operand_second) == 0;
                } else {
                    exchange = edges[j]->operand < edges[i]->operand;
                }
            }
            if (exchange) std::swap(edges[i], edges[j]);
        }
    }
    return 0;
}

}  // namespace tarnwick
