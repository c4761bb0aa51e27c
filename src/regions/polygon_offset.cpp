// Offset by a signed distance: chord approximations of circles, the pieces of every ring, their
// balanced union into the band, and the choice of the band rings on the wanted side of the
// source. Every point of a band ring lies at the offset distance from the source's boundary (up
// to the chord tolerance), so one vertex decides the side of a whole ring.
#include "regions/polygon_offset.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "regions/graph_overlay.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"
#include "regions/polygon_normalize.h"
#include "regions/region_numeric.h"
#include "regions/ring_snap.h"
#include "regions/tolerances.h"

namespace tarnwick {

namespace {

constexpr std::uint32_t offset_vertex_marks =
    vertex_mark_near_duplicate | vertex_mark_near_collinear;
// Clears the four top bits of a vertex flag word, where the snap marks live.
constexpr std::uint32_t vertex_keep_low_marks = 0x0FFFFFFF;

// A chain of new vertices being built; released unless taken.
class point_chain {
public:
    point_chain() = default;
    point_chain(const point_chain&) = delete;
    point_chain& operator=(const point_chain&) = delete;
    ~point_chain() { graph_vertex_list_free(head_); }

    bool push(double x, double y) {
        const double p[2] = {x, y};
        graph_vertex* v = graph_vertex_new(2, p, nullptr, 0);
        if (v == nullptr) return false;
        chain_append(head_, tail_, v);
        return true;
    }
    bool push_offset(const double* c, const double* n, double r) {
        return push(c[0] + r * n[0], c[1] + r * n[1]);
    }
    graph_vertex*& head() { return head_; }
    graph_vertex*& tail() { return tail_; }
    [[nodiscard]] graph_vertex* take() {
        graph_vertex* h = head_;
        head_ = nullptr;
        tail_ = nullptr;
        return h;
    }

private:
    graph_vertex* head_ = nullptr;
    graph_vertex* tail_ = nullptr;
};

void left_normal(const double* d, double* n) {
    n[0] = -d[1];
    n[1] = d[0];
}

// A closed piece over the vertex chain with its box; null when memory runs out.
polygon_graph* close_piece(graph_vertex* chain) {
    if (chain == nullptr) return nullptr;
    polygon_graph* piece = graph_from_vertex_chain(chain, 1);
    if (piece == nullptr) return nullptr;
    if (graph_compute_box(piece) != 0) {
        (void)graph_destroy(piece);  // always 0
        return nullptr;
    }
    return piece;
}

bool offset_marked(const graph_vertex* v, int presnap) {
    return presnap != 0 && (v->flags & offset_vertex_marks) != 0;
}

// Clears the snap marks of every vertex of the ring.
void ring_clear_offset_marks(graph_edge* head) {
    head->from->flags &= vertex_keep_low_marks;
    const graph_edge* stop = ring_last_edge(head)->next;
    for (graph_edge* e = head; e != stop; e = e->next) e->to->flags &= vertex_keep_low_marks;
}

// The pieces of one ring with the pre-snap marks cleared afterwards; error 1 without result.
polygon_graph* ring_pieces_cleared(graph_edge* head, int presnap, double point_tolerance,
                                   double collinear_tolerance, const circle_approx* record,
                                   int* error) {
    polygon_graph* pieces =
        ring_offset_pieces(head, presnap, point_tolerance, collinear_tolerance, record);
    if (presnap != 0 && head != nullptr && (head->flags & edge_ring_head) != 0) {
        ring_clear_offset_marks(head);
    }
    if (pieces == nullptr) *error = 1;
    return pieces;
}

}  // namespace

int circle_approx_build(circle_approx* record) {
    if (record == nullptr || record->key == nullptr) return 1;
    const double theta = chord_step_angle(record->key->radius, record->key->tolerance);
    record->key->chord_angle = theta;
    // Written as a negation so that a NaN angle is refused too.
    if (!(theta >= region_chord_angle_min)) return 1;
    return circle_approx_steps(record, theta);
}

int circle_approx_steps(circle_approx* record, double chord_angle) {
    if (record == nullptr) return 1;
    const double sweep = record->end_angle >= record->start_angle
                             ? record->end_angle - record->start_angle
                             : 2.0 * std::numbers::pi - record->start_angle + record->end_angle;
    const double chords = std::ceil(sweep / chord_angle);
    // A count that does not fit the 32-bit field (or no count at all) is refused.
    if (!(chords <= static_cast<double>(std::numeric_limits<std::int32_t>::max() - 1))) return 1;
    auto count = static_cast<std::int32_t>(chords);
    if ((count & 1) != 0) ++count;
    if (count < 2) count = 2;
    record->sweep = sweep;
    record->count = count;
    record->step = sweep / count;
    record->step_cos = std::cos(record->step);
    record->step_sin = std::sin(record->step);
    record->start_cos = record->start_angle == 0.0 ? 1.0 : std::cos(record->start_angle);
    record->start_sin = record->start_angle == 0.0 ? 0.0 : std::sin(record->start_angle);
    return 0;
}

double vec2_normalize_min(double* v, double minimum) {
    const double length = std::hypot(v[0], v[1]);
    if (!(length >= minimum)) {
        v[0] = 0.0;
        v[1] = 0.0;
        return 0.0;
    }
    v[0] /= length;
    v[1] /= length;
    return length;
}

int arc_points(const arc_frame& frame, int skip_first, const double* start, double step_cos,
               double step_sin, std::int32_t n, graph_vertex** head, graph_vertex** tail) {
    double c = start[0];
    double s = start[1];
    auto rotate = [&c, &s, step_cos, step_sin]() {
        const double c2 = c * step_cos - s * step_sin;
        s = c * step_sin + s * step_cos;
        c = c2;
    };
    if (skip_first != 0) rotate();
    for (std::int32_t k = 0; k < n; ++k) {
        const double p[2] = {
            frame.centre[0] + frame.radius_u * c * frame.u[0] + frame.radius_v * s * frame.v[0],
            frame.centre[1] + frame.radius_u * c * frame.u[1] + frame.radius_v * s * frame.v[1]};
        graph_vertex* v = graph_vertex_new(2, p, nullptr, 0);
        if (v == nullptr) return 1;
        chain_append(*head, *tail, v);
        rotate();
    }
    return 0;
}

graph_vertex* offset_rect_piece(const double* a, const double* b, const double* d1,
                                const double* d2, double radius) {
    double n1[2];
    double n2[2];
    left_normal(d1, n1);
    left_normal(d2, n2);
    point_chain chain;
    const double minus_n1[2] = {-n1[0], -n1[1]};
    const double minus_n2[2] = {-n2[0], -n2[1]};
    if (!chain.push_offset(b, n2, radius) || !chain.push_offset(a, n1, radius) ||
        !chain.push_offset(a, minus_n1, radius) || !chain.push_offset(b, minus_n2, radius)) {
        return nullptr;
    }
    return chain.take();
}

// The ring runs along the rectangle of a->b on the inner side of the turn and back on the outer
// side, then around the sector at b from the rectangle's corner to the offset point of the next
// edge, and closes at the rectangle's corner on the inner side. Beyond the rectangle and the
// sector it covers the triangle between b, the end of the arc and that corner, which lies
// within the radius of b, so the band is not changed by it.
graph_vertex* offset_wedge_piece(const double* a, const double* b, const double* d1,
                                 const double* d2, const circle_key* key, int* failure) {
    *failure = 0;
    const double phi = vector_angle(d1, d2);
    if (phi <= region_offset_turn_min) return nullptr;
    const double r = key->radius;
    const bool right_turn = d1[0] * d2[1] - d1[1] * d2[0] < 0.0;
    // The normal on the outer side of the turn: right of the path for a left turn, left of it
    // for a right turn.
    double n1[2];
    double n2[2];
    left_normal(d1, n1);
    left_normal(d2, n2);
    if (!right_turn) {
        n1[0] = -n1[0];
        n1[1] = -n1[1];
        n2[0] = -n2[0];
        n2[1] = -n2[1];
    }
    double h = std::ceil(phi / key->chord_angle);
    if (std::fmod(h, 2.0) != 0.0) h += 1.0;
    // A turn or chord angle that is not a number (directions of an overflowed edge) or a count
    // beyond the 32-bit range gives no chords to make: the piece fails.
    if (!(h >= 2.0 && h <= static_cast<double>(std::numeric_limits<std::int32_t>::max() - 1))) {
        *failure = 1;
        return nullptr;
    }
    const auto chords = static_cast<std::int32_t>(h);
    const double step = phi / h;
    const double inner_n1[2] = {-n1[0], -n1[1]};
    point_chain chain;
    *failure = 1;
    if (!chain.push_offset(a, inner_n1, r) || !chain.push_offset(a, n1, r) ||
        !chain.push_offset(b, n1, r)) {
        return nullptr;
    }
    const arc_frame frame{{b[0], b[1]}, {n1[0], n1[1]}, {d1[0], d1[1]}, r, r};
    const double start[2] = {1.0, 0.0};
    if (arc_points(frame, 1, start, std::cos(step), std::sin(step), chords - 1, &chain.head(),
                   &chain.tail()) != 0 ||
        !chain.push_offset(b, n2, r)) {
        return nullptr;
    }
    // At a full reversal the arc ends on the inner corner itself.
    const double corner[2] = {b[0] - r * n1[0], b[1] - r * n1[1]};
    const double* end = chain.tail()->coords;
    if (!(end[0] == corner[0] && end[1] == corner[1]) && !chain.push(corner[0], corner[1])) {
        return nullptr;
    }
    *failure = 0;
    return chain.take();
}

polygon_graph* offset_vertex_piece(const double* a, const double* b, const double* d1,
                                   const double* d2, const circle_key* key) {
    if (key == nullptr) return nullptr;
    int failure = 0;
    graph_vertex* chain = offset_wedge_piece(a, b, d1, d2, key, &failure);
    if (failure != 0) return nullptr;
    if (chain == nullptr) chain = offset_rect_piece(a, b, d1, d2, key->radius);
    return close_piece(chain);
}

polygon_graph* offset_stadium_piece(const double* a, const double* b, double radius,
                                    double step_cos, double step_sin, std::int32_t count) {
    if (count < 1) return nullptr;
    point_chain chain;
    const double start[2] = {1.0, 0.0};
    double u[2] = {b[0] - a[0], b[1] - a[1]};
    if (vec2_normalize_min(u, region_direction_length_min) == 0.0) {
        const arc_frame circle{{a[0], a[1]}, {1.0, 0.0}, {0.0, 1.0}, radius, radius};
        if (arc_points(circle, 0, start, step_cos, step_sin, 2 * count, &chain.head(),
                       &chain.tail()) != 0) {
            return nullptr;
        }
        return close_piece(chain.take());
    }
    double n[2];
    left_normal(u, n);
    // Around a from its left through behind it to its right, then around b from its right
    // through ahead of it to its left.
    const arc_frame around_a{{a[0], a[1]}, {n[0], n[1]}, {-u[0], -u[1]}, radius, radius};
    const arc_frame around_b{{b[0], b[1]}, {-n[0], -n[1]}, {u[0], u[1]}, radius, radius};
    if (arc_points(around_a, 0, start, step_cos, step_sin, count + 1, &chain.head(),
                   &chain.tail()) != 0 ||
        arc_points(around_b, 0, start, step_cos, step_sin, count + 1, &chain.head(),
                   &chain.tail()) != 0) {
        return nullptr;
    }
    return close_piece(chain.take());
}

polygon_graph* ring_offset_pieces(graph_edge* head, int presnap, double point_tolerance,
                                  double collinear_tolerance, const circle_approx* record) {
    if (head == nullptr || record == nullptr || record->key == nullptr ||
        (head->flags & edge_ring_head) == 0) {
        return nullptr;
    }
    if (presnap != 0) {
        (void)snap_set_tolerances(point_tolerance, collinear_tolerance);  // always 0
        if (ring_snap_marks(head, vertex_mark_near_duplicate, vertex_mark_near_collinear) < 0) {
            return nullptr;
        }
    }
    const circle_key* key = record->key;
    const graph_edge* stop = ring_last_edge(head)->next;
    const double* a0 = head->from->coords;
    auto stadium = [record, key](const double* a, const double* b) {
        return offset_stadium_piece(a, b, key->radius, record->step_cos, record->step_sin,
                                    record->count);
    };
    graph_edge* first = head;
    while (first != stop && offset_marked(first->to, presnap)) first = first->next;
    // The last edge ends at the ring's first vertex, which is never marked.
    if (first == stop) return stadium(a0, a0);
    const double* b = first->to->coords;
    double d[2] = {b[0] - a0[0], b[1] - a0[1]};
    if (vec2_normalize_min(d, region_direction_length_min) == 0.0) return stadium(a0, a0);
    const double d0[2] = {d[0], d[1]};
    const double* a = a0;
    polygon_graph* pieces = nullptr;
    int made = 0;
    for (graph_edge* q = first->next; q != stop; q = q->next) {
        const double* c = q->to->coords;
        if (offset_marked(q->to, presnap)) continue;
        double next[2] = {c[0] - b[0], c[1] - b[1]};
        if (vec2_normalize_min(next, region_direction_length_min) == 0.0) continue;
        polygon_graph* piece = offset_vertex_piece(a, b, d, next, key);
        if (piece == nullptr) {
            (void)graph_list_destroy(pieces);  // always 0
            return nullptr;
        }
        pieces = chain_push_front(pieces, piece);
        ++made;
        a = b;
        b = c;
        d[0] = next[0];
        d[1] = next[1];
    }
    polygon_graph* last = made > 0 ? offset_vertex_piece(a, b, d, d0, key) : stadium(a0, b);
    if (last == nullptr) {
        (void)graph_list_destroy(pieces);  // always 0
        return nullptr;
    }
    return chain_push_front(pieces, last);
}

polygon_graph* holed_offset_pieces(polygon_node* source, int presnap, double point_tolerance,
                                   double collinear_tolerance, const circle_approx* record,
                                   int* error) {
    *error = 0;
    polygon_graph* gathered = nullptr;
    auto add_ring = [&](graph_edge* head) {
        int failed = 0;
        polygon_graph* pieces = ring_pieces_cleared(head, presnap, point_tolerance,
                                                    collinear_tolerance, record, &failed);
        if (failed != 0) return false;
        gathered = chain_concat(pieces, gathered);
        return true;
    };
    bool ok = source->ring == nullptr || add_ring(source->ring);
    for (graph_cell* c = source->holes; ok && c != nullptr; c = c->next) {
        if (c->item != nullptr) ok = add_ring(static_cast<graph_edge*>(c->item));
    }
    if (!ok) {
        (void)graph_list_destroy(gathered);  // always 0
        *error = 1;
        return nullptr;
    }
    return gathered;
}

polygon_graph* polygon_offset_pieces(polygon_node* source, int presnap, double point_tolerance,
                                     double collinear_tolerance, const circle_approx* record,
                                     int* error) {
    *error = 0;
    if (source == nullptr) return nullptr;
    switch (polygon_kind(source)) {
        case node_kind_ring:
            if (source->ring == nullptr) return nullptr;
            return ring_pieces_cleared(source->ring, presnap, point_tolerance,
                                       collinear_tolerance, record, error);
        case node_kind_holes:
            return holed_offset_pieces(source, presnap, point_tolerance, collinear_tolerance,
                                       record, error);
        case node_kind_set: {
            polygon_graph* gathered = nullptr;
            for (polygon_node* child = source->children; child != nullptr; child = child->next) {
                int failed = 0;
                polygon_graph* pieces = polygon_offset_pieces(
                    child, presnap, point_tolerance, collinear_tolerance, record, &failed);
                if (failed != 0) {
                    (void)graph_list_destroy(gathered);  // always 0
                    *error = 1;
                    return nullptr;
                }
                gathered = chain_concat(pieces, gathered);
            }
            return gathered;
        }
        default:
            *error = 1;
            return nullptr;
    }
}

polygon_graph* polygon_offset_pieces_united(polygon_node* source, int presnap,
                                            double point_tolerance, double collinear_tolerance,
                                            const circle_approx* record, int* error) {
    *error = 0;
    int failed = 0;
    polygon_graph* pieces = polygon_offset_pieces(source, presnap, point_tolerance,
                                                  collinear_tolerance, record, &failed);
    if (failed != 0) {
        (void)graph_list_destroy(pieces);  // always 0
        *error = -2;
        return nullptr;
    }
    if (pieces == nullptr) return nullptr;
    int status = overlay_done;
    polygon_graph* united = graph_union_balanced(pieces, -1, &status);
    if (status < overlay_merged) {
        *error = -2;
        return nullptr;
    }
    return united;
}

polygon_node* polygon_offset_band(polygon_node* source, int presnap, double point_tolerance,
                                  double collinear_tolerance, const circle_approx* record,
                                  int* error) {
    *error = 0;
    int failed = 0;
    polygon_graph* united = polygon_offset_pieces_united(source, presnap, point_tolerance,
                                                         collinear_tolerance, record, &failed);
    if (failed != 0) {
        *error = 1;
        return nullptr;
    }
    if (united == nullptr) return nullptr;
    polygon_node* band = polygon_assemble(united, &failed);
    if (failed != 0) {
        *error = 1;
        return nullptr;
    }
    return band;
}

polygon_node* polygon_offset_side(polygon_node* band, polygon_node* source, int side, int* error) {
    *error = 0;
    int failed = 0;
    // The side test prepares the source's graph for point location; a graph that was plain
    // before is made plain again, so that the source is left as it came.
    polygon_graph* reference = source->graph;
    const std::uint32_t reference_flags = reference != nullptr ? reference->flags : 0;
    polygon_node* kept = polygon_select_rings(band, band->graph, source, -side, &failed);
    if (reference != nullptr && (reference_flags & graph_arranged) == 0 &&
        (reference->flags & graph_arranged) != 0 &&
        graph_fixup(reference, (reference_flags & graph_incidence) != 0 ? 1 : 0) != 0) {
        failed = 1;
    }
    if (failed != 0) {
        (void)polygon_node_free(kept);
        *error = 1;
        return nullptr;
    }
    if (kept == nullptr) return nullptr;
    // The graph now holds only the kept rings; they are nested anew.
    polygon_graph* graph = kept->graph;
    kept->graph = nullptr;
    (void)polygon_node_free(kept);  // its graph is detached
    polygon_node* result = polygon_assemble(graph, &failed);
    if (failed != 0) {
        *error = 1;
        return nullptr;
    }
    return result;
}

polygon_node* polygon_offset(polygon_node* source, int side, int presnap, double point_tolerance,
                             double collinear_tolerance, const circle_approx* record,
                             int* error) {
    *error = 0;
    if (source == nullptr || record == nullptr || (side != 1 && side != -1)) {
        *error = 1;
        return nullptr;
    }
    int failed = 0;
    polygon_node* band = polygon_offset_band(source, presnap, point_tolerance,
                                             collinear_tolerance, record, &failed);
    if (failed != 0) {
        *error = 1;
        return nullptr;
    }
    if (band == nullptr) return nullptr;
    return polygon_offset_side(band, source, side, error);
}

}  // namespace tarnwick
