// Pair test and cutting. The cut vertex of a crossing is never allowed to contradict what the
// caches already know: when a cached vertex lies where the computed point could not be if it
// were on the edge's line, the edge is cut at that vertex instead. A source edge that is cut
// stays in the edge list as parent of its pieces, which follow it in order from its from-vertex
// to its to-vertex; a piece that is cut is shortened and the new piece inserted behind it, so the
// pieces of one source edge always stay together.
#include "regions/edge_cut.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "regions/edge_class.h"
#include "regions/edge_contact.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/x_index.h"

namespace tarnwick {

namespace {

// New vertices that a sweep classifies by passes over its edges before its index lists them.
constexpr std::int32_t deferred_scans_max = 2;

double vx(const graph_vertex* v) { return v->coords[0]; }
double vy(const graph_vertex* v) { return v->coords[1]; }

bool spans_open(const graph_edge* e, double x) {
    return vx(edge_left_vertex(e)) < x && x < vx(edge_right_vertex(e));
}

// Whether the edge is a source edge followed by its pieces.
bool has_pieces(const graph_edge* e) {
    return (e->flags & edge_source) != 0 && e->next != nullptr &&
           (e->next->flags & edge_source) == 0;
}

// The vertex of the quadrant winner: farthest from p in x, then in y.
struct quadrant_winner {
    graph_vertex* v = nullptr;
    double dx = 0.0;
    double dy = 0.0;
    void offer(graph_vertex* w, const double* p) {
        const double ax = std::fabs(vx(w) - p[0]);
        const double ay = std::fabs(vy(w) - p[1]);
        if (v == nullptr || ax > dx || (ax == dx && ay > dy)) {
            v = w;
            dx = ax;
            dy = ay;
        }
    }
};

// Winner of the list within the closed quadrant (signs of x and y relative to p: +1 at or
// beyond, -1 at or before).
graph_vertex* list_winner(const graph_cell* list, const double* p, int sx, int sy) {
    quadrant_winner best;
    for (const graph_cell* c = list; c != nullptr; c = c->next) {
        auto* w = static_cast<graph_vertex*>(c->item);
        const bool in_x = sx > 0 ? vx(w) >= p[0] : vx(w) <= p[0];
        const bool in_y = sy > 0 ? vy(w) >= p[1] : vy(w) <= p[1];
        if (in_x && in_y) best.offer(w, p);
    }
    return best.v;
}

// Classifies a new vertex against one spanning edge, or against the piece of a cut source edge
// that spans it; returns the edge after the ones handled (the pieces of a source are skipped).
bool classify_against(graph_edge* e, graph_vertex* v, graph_edge** after) {
    *after = e->next;
    const double x = vx(v);
    if (has_pieces(e)) {
        graph_edge* p = e->next;
        for (; p != nullptr && (p->flags & edge_source) == 0; p = p->next) {
            if (edge_is_axis(p) || !spans_open(p, x)) continue;
            edge_mark_changed_if_within(e, v);
            edge_mark_changed_if_within(p, v);
            if (edge_classify_vertex(p, v) == -2) return false;
        }
        *after = p;
        return true;
    }
    if (edge_is_axis(e) || !spans_open(e, x)) return true;
    edge_mark_changed_if_within(e, v);
    return edge_classify_vertex(e, v) != -2;
}

}  // namespace

int edge_pair_overlap_box(const graph_edge* e1, const graph_edge* e2, seg_window* out) {
    if (e1 == nullptr || e2 == nullptr || out == nullptr || e1->from == nullptr ||
        e1->to == nullptr || e2->from == nullptr || e2->to == nullptr) {
        return -1;
    }
    return segments_window(e1->from->coords, e1->to->coords, e2->from->coords, e2->to->coords, out);
}

int segment_clip_to_box(const double* p, const double* q, const seg_window* box, double* entry,
                        double* exit) {
    if (p == nullptr || q == nullptr || box == nullptr) return -1;
    if (p[1] == q[1] || p[0] == q[0]) return -1;
    const double* l = p[0] < q[0] ? p : q;
    const double* r = p[0] < q[0] ? q : p;
    const bool rising = l[1] < r[1];
    const double min_x = *box->min_x;
    const double max_x = *box->max_x;
    const double min_y = *box->min_y;
    const double max_y = *box->max_y;
    double y_left = 0.0;
    double y_right = 0.0;
    if (segment_y_at_x(l, r, box->min_x, &y_left) != 0 ||
        segment_y_at_x(l, r, box->max_x, &y_right) != 0) {
        return -1;
    }
    // The line enters at the left side or through the bottom (rising) / top (falling) and
    // leaves at the right side or through the top (rising) / bottom (falling). Abscissas
    // computed at a height are kept inside the box.
    const double entry_y = rising ? min_y : max_y;
    const double exit_y = rising ? max_y : min_y;
    const bool misses_left = rising ? y_left > max_y : y_left < min_y;
    const bool misses_right = rising ? y_right < min_y : y_right > max_y;
    if (misses_left || misses_right) return -1;
    // A chord end on a side (at the side's abscissa and the computed height), or else through
    // the bottom or top at the abscissa of that height.
    auto chord_end = [&](bool on_side, double side_x, double height, double through_y,
                         double* out) {
        if (on_side) {
            out[0] = side_x;
            out[1] = height;
            return true;
        }
        double x = 0.0;
        if (segment_x_at_y(l, r, through_y, &x) != 0) return false;
        out[0] = std::clamp(x, min_x, max_x);
        out[1] = through_y;
        return true;
    };
    const bool enters_side = rising ? y_left >= min_y : y_left <= max_y;
    const bool leaves_side = rising ? y_right <= max_y : y_right >= min_y;
    if (!chord_end(enters_side, min_x, y_left, entry_y, entry) ||
        !chord_end(leaves_side, max_x, y_right, exit_y, exit)) {
        return -1;
    }
    return point_bits_equal(entry, exit) != 0 ? 1 : 0;
}

int edge_pair_touch_mask(const graph_edge* e1, const graph_edge* e2, int bits) {
    auto shared = [](const graph_vertex* v, const graph_edge* other) {
        return v == other->from || v == other->to;
    };
    if ((bits & contact_first_from) != 0 && shared(e1->from, e2)) bits &= ~contact_first_from;
    if ((bits & contact_first_to) != 0 && shared(e1->to, e2)) bits &= ~contact_first_to;
    if ((bits & contact_second_from) != 0 && shared(e2->from, e1)) bits &= ~contact_second_from;
    if ((bits & contact_second_to) != 0 && shared(e2->to, e1)) bits &= ~contact_second_to;
    return bits;
}

int edge_pair_first_touch(const graph_edge* e1, const graph_edge* e2, int bits, graph_vertex** v) {
    const int remaining = edge_pair_touch_mask(e1, e2, bits) & contact_ends;
    int best_bit = 0;
    graph_vertex* best = nullptr;
    graph_vertex* ends[4] = {e1->from, e1->to, e2->from, e2->to};
    for (int k = 0; k < 4; ++k) {
        const int bit = 1 << k;
        if ((remaining & bit) == 0) continue;
        if (best == nullptr || vertex_compare_xy(ends[k], best) < 0) {
            best = ends[k];
            best_bit = bit;
        }
    }
    if (v != nullptr) *v = best;
    return best_bit;
}

namespace {

int cut_at_end(graph_edge* e1, graph_edge* e2, int bits, graph_vertex** cut) {
    graph_vertex* v = nullptr;
    const int bit = edge_pair_first_touch(e1, e2, bits, &v);
    if (bit == 0) return 0;
    // An end of the first edge cuts the second, and the other way round.
    const bool of_first = bit < contact_second_from;
    if (edge_split(of_first ? e2 : e1, v) != 0) return -1;
    if (cut != nullptr) *cut = v;
    return of_first ? pair_cut_second : pair_cut_first;
}

int cut_at_point(const double* point, polygon_graph* graph, graph_edge* e1, graph_edge* e2,
                 vertex_point_fn make_vertex, graph_vertex** cut) {
    // -0.0 is stored as +0.0, as the set-up does, so that bit comparisons find it.
    const double p[2] = {point[0] + 0.0, point[1] + 0.0};
    graph_vertex* v1 = nullptr;
    graph_vertex* v2 = nullptr;
    const int c1 = edge_cut_candidate(e1, &v1, p);
    const int c2 = edge_cut_candidate(e2, &v2, p);
    if (c1 == -2 || c2 == -2) return -1;
    const bool has1 = c1 != 2;
    const bool has2 = c2 != 2;
    int bits = 0;
    graph_vertex* v = nullptr;
    if (!has1 && !has2) {
        if (make_vertex == nullptr) return -1;
        v = make_vertex(p);
        if (v == nullptr) return -1;
        v->flags |= vertex_cut_made;
        graph_vertex* existing = nullptr;
        if (vertex_place_new(e2, graph, v, &existing, e1) != 0) {
            // A vertex linked into the list may already be named by classification cells; it
            // stays with the graph, which the failing operation discards.
            if (existing == nullptr && v->prev == nullptr && v->next == nullptr &&
                graph->vertices != v) {
                (void)graph_vertex_free(v);  // 1 only for null
            }
            return -1;
        }
        bits = pair_cut_first | pair_cut_second | pair_new_vertex;
        if (existing != nullptr) {
            (void)graph_vertex_free(v);
            v = existing;
            bits &= ~pair_new_vertex;
        }
    } else if (has1 && has2) {
        if (v1 == v2) {
            bits = pair_cut_first | pair_cut_second;
            v = v1;
        } else if (vx(v1) <= vx(v2)) {
            bits = pair_cut_first;
            v = v1;
        } else {
            bits = pair_cut_second;
            v = v2;
        }
    } else if (has2) {
        bits = pair_cut_second;
        v = v2;
    } else {
        bits = pair_cut_first;
        v = v1;
    }
    if ((bits & pair_cut_first) != 0 && edge_split(e1, v) != 0) return -1;
    if ((bits & pair_cut_second) != 0 && edge_split(e2, v) != 0) return -1;
    if (cut != nullptr) *cut = v;
    return bits;
}

}  // namespace

int edge_pair_cut_at_end(graph_edge* e1, graph_edge* e2, int bits) {
    if (e1 == nullptr || e2 == nullptr) return -1;
    return cut_at_end(e1, e2, bits, nullptr);
}

int edge_pair_cut_at_point(const double* point, polygon_graph* graph, graph_edge* e1,
                           graph_edge* e2, vertex_point_fn make_vertex) {
    if (point == nullptr || graph == nullptr || e1 == nullptr || e2 == nullptr) return -1;
    return cut_at_point(point, graph, e1, e2, make_vertex, nullptr);
}

int edge_pair_intersect_at(polygon_graph* graph, graph_edge* e1, graph_edge* e2,
                           vertex_point_fn make_vertex, graph_vertex** cut) {
    if (cut != nullptr) *cut = nullptr;
    if (graph == nullptr || e1 == nullptr || e2 == nullptr) return -1;
    if ((e1->flags & edge_pass_active) == 0 && (e2->flags & edge_pass_active) == 0) return 0;
    double point[2] = {};
    int bits = edge_pair_classify(e1, e2, point);
    if (bits < 0) return -1;
    if (bits == 0) return 0;
    if ((bits & contact_cross) != 0 && (bits & contact_ends) != 0) {
        graph_vertex* v = nullptr;
        const int bit = edge_pair_first_touch(e1, e2, bits, &v);
        // A touching end at or before the crossing point is handled first.
        if (bit != 0 && (vx(v) < point[0] || (vx(v) == point[0] && vy(v) <= point[1]))) bits = bit;
    }
    if ((bits & contact_cross) != 0) {
        const int r = cut_at_point(point, graph, e1, e2, make_vertex, cut);
        return r < 1 ? -1 : r;
    }
    const int r = cut_at_end(e1, e2, bits, cut);
    if (r <= 0) return r;
    return r | pair_at_end;
}

int edge_pair_intersect(polygon_graph* graph, graph_edge* e1, graph_edge* e2,
                        vertex_point_fn make_vertex) {
    return edge_pair_intersect_at(graph, e1, e2, make_vertex, nullptr);
}

int edge_cut_candidate(const graph_edge* e, graph_vertex** v, const double* point) {
    if (e == nullptr || v == nullptr || point == nullptr) return -2;
    *v = nullptr;
    if (edge_is_axis(e) || !spans_open(e, point[0])) return 2;
    const edge_class_cache* cache = edge_cache(e);
    if (cache == nullptr) return -2;
    const bool rising = (e->flags & edge_class_mask) == edge_rising;
    const double lo = std::min(vy(edge_left_vertex(e)), vy(edge_right_vertex(e)));
    const double hi = std::max(vy(edge_left_vertex(e)), vy(edge_right_vertex(e)));
    // Quadrants of p where a vertex of each list could not lie if p were on the line: for a
    // rising line, on-line vertices neither lower right nor upper left of p, vertices above it
    // not lower right, vertices below it not upper left; mirrored for a falling line.
    const int far_x = rising ? 1 : -1;
    graph_vertex* on_a = list_winner(cache->on, point, far_x, -1);
    graph_vertex* on_b = list_winner(cache->on, point, -far_x, 1);
    graph_vertex* on = on_a;
    if (on == nullptr || (on_b != nullptr && vx(on_b) < vx(on))) on = on_b;
    if (on != nullptr && !(lo < vy(on) && vy(on) < hi)) on = nullptr;
    graph_vertex* above = list_winner(cache->above, point, far_x, -1);
    if (above != nullptr && vy(above) <= lo) above = nullptr;
    graph_vertex* below = list_winner(cache->below, point, -far_x, 1);
    if (below != nullptr && vy(below) >= hi) below = nullptr;
    int result = on != nullptr ? 0 : 2;
    *v = on;
    if (above != nullptr && (*v == nullptr || vx(above) < vx(*v))) {
        *v = above;
        result = 1;
    }
    if (below != nullptr && (*v == nullptr || vx(below) < vx(*v))) {
        *v = below;
        result = -1;
    }
    return result;
}

int vertex_list_find_or_insert(const graph_edge* e1, const graph_edge* e2, graph_vertex* v,
                               graph_vertex** existing) {
    *existing = nullptr;
    if (e1 == nullptr || e2 == nullptr || v == nullptr) return 1;
    graph_vertex* l1 = edge_left_vertex(e1);
    graph_vertex* l2 = edge_left_vertex(e2);
    graph_vertex* w = vx(l1) > vx(l2) || (vx(l1) == vx(l2) && vy(l1) < vy(l2)) ? l1 : l2;
    while (w != nullptr && vertex_compare_xy(w, v) > 0) w = w->prev;
    if (w == nullptr) return 1;
    while (w != nullptr && vertex_compare_xy(w, v) < 0) w = w->next;
    if (w == nullptr) return 1;
    if (same_bits(vx(w), vx(v)) && same_bits(vy(w), vy(v))) {
        *existing = w;
        return 0;
    }
    return chain_insert(w, -1, v) == -1 ? 1 : 0;
}

int vertex_place_new(graph_edge* e2, polygon_graph* graph, graph_vertex* v, graph_vertex** existing,
                     graph_edge* e1) {
    if (graph == nullptr || existing == nullptr) return 1;
    if (vertex_list_find_or_insert(e1, e2, v, existing) != 0) return 1;
    if (*existing != nullptr) return 0;
    if (graph->x_index == nullptr) return vertex_classify_new_scan(graph->edges, v);
    x_interval_index* index = graph->x_index;
    if (x_index_covers(index, v->coords)) {
        // Most sweeps make only a vertex or two: a pass over the edges answers for those, and
        // the edges are listed when the vertices become more.
        if (index->edges_deferred && index->deferred_scans < deferred_scans_max) {
            ++index->deferred_scans;
            return vertex_classify_new_unlisted(index, graph->edges, v);
        }
        if (x_index_list_deferred(index, graph->edges) != 0) return 1;
        return vertex_classify_new_indexed(index, v);
    }
    return vertex_classify_new_listed(graph->x_index, graph->edges, v);
}

int vertex_classify_new_listed(const x_interval_index* index, graph_edge* edges, graph_vertex* v) {
    if (index == nullptr || v == nullptr) return 1;
    const int i = x_index_search(index, v->coords);
    if (i < 0) return 1;
    for (graph_edge* e = edges; e != nullptr; e = e->next) {
        if ((e->flags & edge_source) == 0 || !x_index_lists_at(index, e, i)) continue;
        graph_edge* after = nullptr;
        if (!classify_against(e, v, &after)) return 1;
    }
    return 0;
}

int vertex_classify_new_unlisted(const x_interval_index* index, graph_edge* edges,
                                 graph_vertex* v) {
    if (index == nullptr || v == nullptr) return 1;
    const int i = x_index_search(index, v->coords);
    if (i < 0) return 1;
    for (graph_edge* e = edges; e != nullptr; e = e->next) {
        const int listed = x_index_deferred_lists_at(index, e, i);
        if (listed < 0) return 1;
        if (listed == 0) continue;
        graph_edge* after = nullptr;
        if (!classify_against(e, v, &after)) return 1;
    }
    return 0;
}

int vertex_classify_new_scan(graph_edge* edges, graph_vertex* v) {
    if (v == nullptr) return 1;
    graph_edge* e = edges;
    while (e != nullptr) {
        graph_edge* after = nullptr;
        if (!classify_against(e, v, &after)) return 1;
        e = after;
    }
    return 0;
}

int vertex_classify_new_indexed(const x_interval_index* index, graph_vertex* v) {
    if (index == nullptr || v == nullptr) return 1;
    const int i = x_index_search(index, v->coords);
    if (i < 0) return 1;
    // Each call touches only the records of its edge and the pieces behind it, so the order in
    // which the index gives the edges does not matter.
    const bool done = x_index_for_each_at(index, i, [v](graph_edge* e) {
        // The index lists the edges as they were before the sweep: only source edges.
        if ((e->flags & edge_source) == 0) return false;
        graph_edge* after = nullptr;
        return classify_against(e, v, &after);
    });
    return done ? 0 : 1;
}

int edge_cache_distribute(graph_edge* piece, int list_number, int move, graph_cell** list) {
    if (piece == nullptr || list == nullptr || list_number < 0 || list_number > 2) return -1;
    edge_class_cache* cache = edge_cache(piece);
    if (cache == nullptr) return -1;
    if (edge_is_axis(piece)) return 0;
    graph_cell** target =
        list_number == 0 ? &cache->on : (list_number == 1 ? &cache->above : &cache->below);
    graph_cell* c = *list;
    while (c != nullptr) {
        graph_cell* next = c->next;
        auto* v = static_cast<graph_vertex*>(c->item);
        if (spans_open(piece, vx(v))) {
            if (move != 0) {
                *list = chain_unlink(*list, c);
                *target = chain_push_front(*target, c);
            } else {
                graph_cell* copy = graph_cell_new(0, v);
                if (copy == nullptr) return -1;
                *target = chain_push_front(*target, copy);
            }
        }
        c = next;
    }
    return 0;
}

void edge_mark_changed_if_within(graph_edge* e, const graph_vertex* v) {
    if (e == nullptr || v == nullptr || (e->flags & edge_pass_changed) != 0) return;
    const double a = vy(edge_left_vertex(e));
    const double b = vy(edge_right_vertex(e));
    if (std::min(a, b) <= vy(v) && vy(v) <= std::max(a, b)) e->flags |= edge_pass_changed;
}

int edge_split(graph_edge* e, graph_vertex* v) {
    if (e == nullptr || v == nullptr || (e->flags & edge_has_cache) == 0 ||
        (e->flags & edge_has_winged) != 0) {
        return 1;
    }
    auto* cache = static_cast<edge_class_cache*>(e->aux);
    const bool source = (e->flags & edge_source) != 0;
    if (cache == nullptr || (source && cache->source != e)) return 1;
    // Cutting at an end would leave a piece of zero length.
    if (v == e->from || v == e->to) return 1;
    graph_vertex* from = e->from;
    graph_vertex* old_to = e->to;
    // Pieces are changed edges of the running sweep; the second piece continues a ring, so it
    // does not carry the ring-head marks.
    const std::uint32_t piece_flags = (e->flags & ~edge_piece_drop) | edge_pass_changed;
    graph_edge* a = source ? graph_edge_new(from, v, piece_flags, e->operand) : e;
    graph_edge* b = graph_edge_new(v, old_to, piece_flags & ~edge_head_marks, e->operand);
    edge_class_cache* cache_a =
        edge_class_cache_new(nullptr, nullptr, nullptr, cache->source, nullptr);
    edge_class_cache* cache_b =
        edge_class_cache_new(nullptr, nullptr, nullptr, cache->source, nullptr);
    if (a == nullptr || b == nullptr || cache_a == nullptr || cache_b == nullptr) {
        if (source && a != nullptr) graph_edge_release(a);
        if (b != nullptr) graph_edge_release(b);
        (void)edge_class_cache_free(cache_a);  // always 0
        (void)edge_class_cache_free(cache_b);  // always 0
        return 1;
    }
    if (source) {
        // The parent remembers what followed it before its pieces.
        e->scratch[0] = e->next;
        (void)chain_insert(e, 1, a);  // both arguments present
    } else {
        if (graph_incidence_remove(old_to, e) != 0) {
            graph_edge_release(b);
            (void)edge_class_cache_free(cache_a);  // always 0
            (void)edge_class_cache_free(cache_b);  // always 0
            return 1;
        }
        e->to = v;
        e->flags |= edge_pass_changed;
    }
    (void)chain_insert(a, 1, b);  // both arguments present
    a->aux = cache_a;
    b->aux = cache_b;
    a->flags |= edge_has_cache;
    b->flags |= edge_has_cache;
    if ((source && graph_incidence_add(from, a) != 0) || graph_incidence_add(v, a) != 0 ||
        graph_incidence_add(v, b) != 0 || graph_incidence_add(old_to, b) != 0) {
        if (!source) (void)edge_class_cache_free(cache);  // e's own cache is no longer attached
        return 1;
    }
    edge_set_direction(a);
    edge_set_direction(b);
    graph_cell** lists[3] = {&cache->on, &cache->above, &cache->below};
    const int move = source ? 0 : 1;
    for (int k = 0; k < 3; ++k) {
        if (edge_cache_distribute(a, k, move, lists[k]) != 0 ||
            edge_cache_distribute(b, k, move, lists[k]) != 0) {
            if (!source) (void)edge_class_cache_free(cache);
            return 1;
        }
    }
    if (!source) (void)edge_class_cache_free(cache);  // the cells left over go with it
    return 0;
}

}  // namespace tarnwick
