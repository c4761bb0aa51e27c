// Classification caches and the side and order decisions built on them: the side of a vertex
// against an edge, the classification of the vertices spanned by an edge, the bottom-to-top
// order of two edges cut by a vertical line (with the touch rule for edges that meet), and the
// counter-clockwise order of edges around a shared vertex. Exact tests go against the source
// edge's line, so that every piece of a cut edge answers as its source did.
#include "regions/edge_class.h"

#include <bit>
#include <utility>

#include "regions/graph_prim.h"
#include "regions/segment_arith.h"

namespace tarnwick {

namespace {

std::uint32_t edge_class(const graph_edge* e) { return e->flags & edge_class_mask; }

double vx(const graph_vertex* v) { return v->coords[0]; }
double vy(const graph_vertex* v) { return v->coords[1]; }

// Direction weight of the touch rule: rising 1, falling -1, horizontal 0.
int direction_weight(const graph_edge* e) {
    switch (edge_class(e)) {
        case edge_rising:
            return 1;
        case edge_falling:
            return -1;
        default:
            return 0;
    }
}

// The order of two edges that meet at T, decided by their directions beyond T, the vertices
// between T and the nearer right end, or that right end itself: -1, 0, 1, or -2 undecided.
int touch_rule(const graph_edge* a, const graph_edge* b, const graph_vertex* t) {
    if (edge_is_vertical(a) || edge_is_vertical(b)) return 0;
    if (edge_class(a) == edge_horizontal && edge_class(b) == edge_horizontal) return 0;
    const graph_vertex* ra = edge_right_vertex(a);
    const graph_vertex* rb = edge_right_vertex(b);
    const bool r_of_a = vx(ra) <= vx(rb);
    const graph_vertex* r = r_of_a ? ra : rb;
    if (same_bits(vx(t), vx(r))) return 0;
    const int wa = direction_weight(a);
    const int wb = direction_weight(b);
    if (wa != 0 && wa != wb) return wa;
    if (wb != 0 && wb != wa) return -wb;
    for (const graph_vertex* w = t->next; w != nullptr && vx(w) < vx(r); w = w->next) {
        if (same_bits(vx(w), vx(t))) continue;
        const int ca = edge_cached_class(a, w);
        const int cb = edge_cached_class(b, w);
        if (ca == -2 || cb == -2) return -2;
        if (ca == 2 || cb == 2) continue;
        if (ca == cb) {
            if (ca == 0) return 0;
            continue;
        }
        if (ca == 1) return -1;
        if (ca == -1) return 1;
        return cb == 1 ? 1 : -1;  // on a
    }
    if (r_of_a) {
        const int s = edge_side_of_vertex(b, ra);
        return s >= -1 && s <= 1 ? s : -2;
    }
    const int s = edge_side_of_vertex(a, rb);
    return s >= -1 && s <= 1 ? -s : -2;
}

// Rank of an edge leaving v, counter-clockwise from positive x: to the right horizontal, rising,
// vertical (up); to the left falling, horizontal, rising, vertical (down); last an edge leaving
// to the right that falls. -1 for an edge without direction class.
int angle_rank(const graph_edge* e, const graph_vertex* v) {
    const bool rightward = edge_left_vertex(e) == v;
    switch (edge_class(e)) {
        case edge_horizontal:
            return rightward ? 0 : 4;
        case edge_rising:
            return rightward ? 1 : 5;
        case edge_vertical:
            return rightward ? 2 : 6;
        case edge_falling:
            return rightward ? 7 : 3;
        default:
            return -1;
    }
}

const graph_vertex* other_end(const graph_edge* e, const graph_vertex* v) {
    return e->from == v ? e->to : e->from;
}

}  // namespace

int edge_box_side(const graph_edge* e, const double* p) {
    const double* l = edge_left_vertex(e)->coords;
    const double* r = edge_right_vertex(e)->coords;
    if (!(l[0] < p[0] && p[0] < r[0])) return 2;
    if (p[1] >= l[1] && p[1] >= r[1]) return 1;
    if (p[1] <= l[1] && p[1] <= r[1]) return -1;
    return 0;
}

int edge_box_inside(const graph_edge* e, const double* p) {
    if (e == nullptr) return -2;
    const double* l = edge_left_vertex(e)->coords;
    const double* r = edge_right_vertex(e)->coords;
    const bool inside_x = l[0] < p[0] && p[0] < r[0];
    const bool inside_y = (l[1] < p[1] && p[1] < r[1]) || (r[1] < p[1] && p[1] < l[1]);
    return inside_x && inside_y ? 0 : -1;
}

int cell_list_find(graph_cell* list, const graph_vertex* v, graph_cell** cursor) {
    graph_cell* start = cursor != nullptr && *cursor != nullptr ? *cursor : list;
    for (graph_cell* c = start; c != nullptr; c = c->next) {
        if (c->item == v) {
            if (cursor != nullptr) *cursor = c;
            return 1;
        }
    }
    for (graph_cell* c = start != nullptr ? start->prev : nullptr; c != nullptr; c = c->prev) {
        if (c->item == v) {
            if (cursor != nullptr) *cursor = c;
            return 1;
        }
    }
    return 0;
}

int vertex_list_dominates(const double* p, const graph_cell* list, std::uint32_t quadrants) {
    for (const graph_cell* c = list; c != nullptr; c = c->next) {
        const double* q = static_cast<const graph_vertex*>(c->item)->coords;
        const bool right = p[0] >= q[0];
        const bool left = p[0] <= q[0];
        const bool up = p[1] >= q[1];
        const bool down = p[1] <= q[1];
        if (((quadrants & quadrant_upper_right) != 0 && right && up) ||
            ((quadrants & quadrant_upper_left) != 0 && left && up) ||
            ((quadrants & quadrant_lower_left) != 0 && left && down) ||
            ((quadrants & quadrant_lower_right) != 0 && right && down)) {
            return 1;
        }
    }
    return 0;
}

int edge_side_of_point(const graph_edge* e, const double* p) {
    if (e == nullptr || p == nullptr) return -3;
    const int box = edge_box_side(e, p);
    if (box == 2) return 3;
    if (box != 0) return 2 * box;
    const edge_class_cache* cache = edge_cache(e);
    if (cache == nullptr || cache->source == nullptr) return -3;
    const graph_edge* source = cache->source;
    // A point beyond a vertex already known above (below) the line, away from the line, is
    // above (below) it too; which quadrant is "away" depends on the line's slope.
    const bool rising = edge_class(source) == edge_rising;
    const std::uint32_t above_quadrant = rising ? quadrant_upper_left : quadrant_upper_right;
    const std::uint32_t below_quadrant = rising ? quadrant_lower_right : quadrant_lower_left;
    if (vertex_list_dominates(p, cache->above, above_quadrant) != 0) return 1;
    if (vertex_list_dominates(p, cache->below, below_quadrant) != 0) return -1;
    const int side =
        segment_point_side(edge_left_vertex(source)->coords, edge_right_vertex(source)->coords,
                           edge_class(source), g_sweep_tolerances.side, p);
    return side >= -1 && side <= 1 ? side : -3;
}

int edge_classify_vertex(graph_edge* e, graph_vertex* v) {
    if (e == nullptr || v == nullptr) return -2;
    const int side = edge_side_of_point(e, v->coords);
    if (side > 2 || side < -2) return -2;
    if (side == 2 || side == -2) return side / 2;
    edge_class_cache* cache = edge_cache(e);
    graph_cell** list = side == 0 ? &cache->on : (side == 1 ? &cache->above : &cache->below);
    graph_cell* cell = graph_cell_new(0, v);
    if (cell == nullptr) return -2;
    *list = chain_push_front(*list, cell);
    return side;
}

int edge_cached_side(const graph_edge* e, const graph_vertex* v) {
    if (e == nullptr || v == nullptr) return -2;
    const int box = edge_box_side(e, v->coords);
    if (box == 2) return 0;
    if (box != 0) return box;
    edge_class_cache* cache = edge_cache(e);
    if (cache == nullptr) return -2;
    if (cell_list_find(cache->above, v, &cache->above_cursor) != 0) return 1;
    if (cell_list_find(cache->below, v, &cache->below_cursor) != 0) return -1;
    return 0;
}

int edge_cached_on(const graph_edge* e, const graph_vertex* v) {
    if (e == nullptr || v == nullptr) return -1;
    if (edge_box_inside(e, v->coords) != 0) return 0;
    edge_class_cache* cache = edge_cache(e);
    if (cache == nullptr) return -1;
    return cell_list_find(cache->on, v, &cache->on_cursor);
}

int edge_cached_class(const graph_edge* e, const graph_vertex* v) {
    const int side = edge_cached_side(e, v);
    if (side != 0) return side;
    const int on = edge_cached_on(e, v);
    if (on < 0) return -2;
    return on != 0 ? 0 : 2;
}

int edge_side_of_vertex(const graph_edge* e, const graph_vertex* v) {
    if (e == nullptr || v == nullptr) return -2;
    if (v == e->from || v == e->to) return 0;
    const graph_vertex* l = edge_left_vertex(e);
    const graph_vertex* r = edge_right_vertex(e);
    const double x = vx(v);
    if (vx(l) < x && x < vx(r)) {
        if (edge_class(e) == edge_horizontal) {
            if (vy(v) < vy(l)) return -1;
            return vy(v) > vy(l) ? 1 : 0;
        }
        const int c = edge_cached_class(e, v);
        return c == 2 || c == -2 ? -2 : c;
    }
    if (x < vx(l) || x > vx(r)) return 2;
    if (edge_is_vertical(e)) {
        if (vy(v) < vy(l)) return -1;
        return vy(v) > vy(r) ? 1 : 0;
    }
    // At an end's abscissa only that end's height can place the vertex.
    const double y = x == vx(l) ? vy(l) : vy(r);
    if (vy(v) < y) return -1;
    return vy(v) > y ? 1 : 0;
}

int edge_classify_in_span(graph_vertex* v, graph_edge* e) {
    if (edge_is_axis(e)) return 2;
    const double x = vx(v);
    if (!(vx(edge_left_vertex(e)) < x && x < vx(edge_right_vertex(e)))) return 3;
    return edge_classify_vertex(e, v);
}

int edge_classify_span(graph_edge* e, graph_vertex* v) {
    if (e == nullptr || v == nullptr) return 1;
    if (edge_cache(e) == nullptr || edge_is_axis(e)) return 0;
    const double lx = vx(edge_left_vertex(e));
    const double rx = vx(edge_right_vertex(e));
    auto classify = [e](graph_vertex* w) {
        const int r = edge_classify_in_span(w, e);
        return r == 3 || (r >= -1 && r <= 1);
    };
    if (vx(v) >= rx) {
        for (graph_vertex* w = v->prev; w != nullptr && vx(w) > lx; w = w->prev) {
            if (!classify(w)) return 1;
        }
    } else {
        for (graph_vertex* w = v->next; w != nullptr && vx(w) < rx; w = w->next) {
            if (!classify(w)) return 1;
        }
    }
    return 0;
}

int edge_classify_span_ahead(graph_edge* e, graph_vertex* v, const chain_point* ahead,
                             std::size_t count) {
    if (e == nullptr || v == nullptr) return 1;
    if (edge_cache(e) == nullptr || edge_is_axis(e)) return 0;
    const double* l = edge_left_vertex(e)->coords;
    const double* r = edge_right_vertex(e)->coords;
    // The walk from the right end goes back along the chain.
    if (vx(v) >= r[0]) return edge_classify_span(e, v);
    for (std::size_t k = 0; k < count; ++k) {
        const chain_point& w = ahead[k];
        if (!(w.x < r[0])) break;
        // At the left end's abscissa, or above or below both ends: edge_classify_in_span answers
        // 3, or 1 or -1 from the box alone, and stores nothing.
        if (!(l[0] < w.x)) continue;
        if ((w.y >= l[1] && w.y >= r[1]) || (w.y <= l[1] && w.y <= r[1])) continue;
        const int side = edge_classify_vertex(e, w.vertex);
        if (side < -1 || side > 1) return 1;
    }
    return 0;
}

int edge_order_compare(const graph_edge* a, const graph_edge* b) {
    if (a == nullptr || b == nullptr) return 2;
    const graph_vertex* la = edge_left_vertex(a);
    const graph_vertex* lb = edge_left_vertex(b);
    const graph_vertex* t = nullptr;
    int s = 0;
    int sign = 1;
    if (vx(lb) > vx(la) && la != lb) {
        s = edge_side_of_vertex(a, lb);
        t = lb;
        sign = -1;  // b's end above a puts a below b
    } else {
        s = edge_side_of_vertex(b, la);
        t = la;
    }
    if (s == 1 || s == -1) return sign * s;
    if (s != 0) return 2;
    const int touch = touch_rule(a, b, t);
    return touch >= -1 && touch <= 1 ? touch : 2;
}

int edge_angle_compare(const graph_edge* a, const graph_edge* b) {
    if (a == nullptr || b == nullptr) return -2;
    const graph_vertex* v = nullptr;
    if (a->from == b->from || a->from == b->to) {
        v = a->from;
    } else if (a->to == b->from || a->to == b->to) {
        v = a->to;
    } else {
        return 2;
    }
    const bool a_zero = edge_class(a) == edge_zero_length;
    const bool b_zero = edge_class(b) == edge_zero_length;
    if (a_zero || b_zero) {
        if (a_zero && b_zero) return 0;
        return a_zero ? -1 : 1;
    }
    const graph_vertex* far_a = other_end(a, v);
    const graph_vertex* far_b = other_end(b, v);
    if (far_a == far_b) return 0;
    const int rank_a = angle_rank(a, v);
    const int rank_b = angle_rank(b, v);
    if (rank_a < 0 || rank_b < 0) return -2;
    if (rank_a != rank_b) return rank_a < rank_b ? -1 : 1;
    if (edge_is_axis(a)) return 0;
    // Same class on the same side: the far end nearer to v in x is placed against the other
    // edge.
    const bool rightward = edge_left_vertex(a) == v;
    const bool a_nearer = rightward ? vx(far_a) <= vx(far_b) : vx(far_a) >= vx(far_b);
    const int s = a_nearer ? edge_side_of_vertex(b, far_a) : edge_side_of_vertex(a, far_b);
    if (s == 0) return 0;
    if (s != 1 && s != -1) return -2;
    // s = 1: the nearer far end lies above the other edge. Leaving to the right, the edge above
    // comes later counter-clockwise; leaving to the left, earlier.
    const int later_if_above = rightward ? 1 : -1;
    return a_nearer ? later_if_above * s : -later_if_above * s;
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
                    // Remaining ties keep the order the edges came in.
                    exchange = edges[j]->operand < edges[i]->operand;
                }
            }
            if (exchange) std::swap(edges[i], edges[j]);
        }
    }
    return 0;
}

}  // namespace tarnwick
