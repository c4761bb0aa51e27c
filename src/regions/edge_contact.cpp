// Contact classification of two edges. The dispatch on the two direction classes leads to one of
// a few cases: a general edge against a point, a horizontal or a vertical edge; a rising against
// a falling edge; two edges of the same slope; two axis-parallel edges. Most cases decide from
// side tests of end points and of cached vertices; a crossing point is computed only when the
// signs prove one, from the chords of the source lines inside the window, and when the chords do
// not cross inside the window the contact is looked for along the window's boundary.
#include "regions/edge_contact.h"

#include <algorithm>
#include <array>
#include <bit>

#include "regions/edge_class.h"
#include "regions/edge_cut.h"
#include "regions/graph_prim.h"

namespace tarnwick {

namespace {

const double* left_of(const graph_edge* e) { return edge_left_vertex(e)->coords; }
const double* right_of(const graph_edge* e) { return edge_right_vertex(e)->coords; }

const graph_edge* source_of(const graph_edge* e) {
    const edge_class_cache* cache = edge_cache(e);
    return cache != nullptr ? cache->source : nullptr;
}

int direction_switches(const graph_edge* e1, const graph_edge* e2) {
    return ((e1->flags & edge_right_to_left) != 0 ? 1 : 0) |
           ((e2->flags & edge_right_to_left) != 0 ? 2 : 0);
}

// End bits in left/right terms (E1 left 1, right 2, E2 left 4, right 8) converted to from/to.
int stored_bits(int lr_bits, const graph_edge* e1, const graph_edge* e2) {
    return contact_bits_to_stored(lr_bits, direction_switches(e1, e2));
}

// Boundary sides of a point of the closed window: 1 bottom, 2 right, 4 top, 8 left.
constexpr unsigned side_bottom = 1;
constexpr unsigned side_right = 2;
constexpr unsigned side_top = 4;
constexpr unsigned side_left = 8;

unsigned side_mask(const seg_window& w, const double* p) {
    const bool in_x = *w.min_x <= p[0] && p[0] <= *w.max_x;
    const bool in_y = *w.min_y <= p[1] && p[1] <= *w.max_y;
    unsigned m = 0;
    if (in_x && p[1] == *w.min_y) m |= side_bottom;
    if (in_x && p[1] == *w.max_y) m |= side_top;
    if (in_y && p[0] == *w.max_x) m |= side_right;
    if (in_y && p[0] == *w.min_x) m |= side_left;
    return m;
}

// Position on the boundary, counter-clockwise from the bottom-left corner.
struct boundary_key {
    int side;
    double t;
};

boundary_key key_of(const seg_window& w, const double* p) {
    if (p[1] == *w.min_y) return {0, p[0]};
    if (p[0] == *w.max_x) return {1, p[1]};
    if (p[1] == *w.max_y) return {2, -p[0]};
    return {3, -p[1]};
}

int key_order(const boundary_key& a, const boundary_key& b) {
    if (a.side != b.side) return a.side < b.side ? 1 : -1;
    if (a.t < b.t) return 1;
    return a.t > b.t ? -1 : 0;
}

// Whether the chords a0-a1 and b0-b1 cross: four distinct boundary positions alternating.
bool chords_interleave(const seg_window& w, const double* a0, const double* a1, const double* b0,
                       const double* b1) {
    const std::array<boundary_key, 4> k = {key_of(w, a0), key_of(w, a1), key_of(w, b0),
                                           key_of(w, b1)};
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = i + 1; j < 4; ++j) {
            if (key_order(k[i], k[j]) == 0) return false;
        }
    }
    const bool a_forward = key_order(k[0], k[1]) > 0;
    const boundary_key& lo = a_forward ? k[0] : k[1];
    const boundary_key& hi = a_forward ? k[1] : k[0];
    auto between = [&](const boundary_key& x) {
        return key_order(lo, x) > 0 && key_order(x, hi) > 0;
    };
    return between(k[2]) != between(k[3]);
}

// 1 strictly inside the window, 0 on its boundary, -1 outside (the point is moved onto it).
int window_clamp_point(const seg_window& w, double* p) {
    if (*w.min_x < p[0] && p[0] < *w.max_x && *w.min_y < p[1] && p[1] < *w.max_y) return 1;
    if (*w.min_x <= p[0] && p[0] <= *w.max_x && *w.min_y <= p[1] && p[1] <= *w.max_y) return 0;
    p[0] = std::clamp(p[0], *w.min_x, *w.max_x);
    p[1] = std::clamp(p[1], *w.min_y, *w.max_y);
    return -1;
}

// Left/right bits of the edges' own ends that are bit-identical to the point.
int ends_at_point(const graph_edge* e1, const graph_edge* e2, const double* p) {
    int bits = 0;
    if (point_bits_equal(left_of(e1), p) != 0) bits |= 1;
    if (point_bits_equal(right_of(e1), p) != 0) bits |= 2;
    if (point_bits_equal(left_of(e2), p) != 0) bits |= 4;
    if (point_bits_equal(right_of(e2), p) != 0) bits |= 8;
    return bits;
}

// A point of an edge's boundary list with its tag.
struct boundary_point {
    double p[2];
    int tag;
};

constexpr int tag_corner_bottom_left = 256;
constexpr int tag_corner_top_right = 512;
constexpr int tag_corner_top_left = 1024;
constexpr int tag_corner_bottom_right = 2048;

// The points of an edge along the boundary: its left end, the chord's entry and exit, its right
// end. With `corners` (same slopes) the window corner that the edge can wrap around is put
// between an end and the chord point next to it when the two lie on the two different sides
// that meet at that corner.
int boundary_list(const seg_window& w, const graph_edge* e, const double* entry, const double* exit,
                  int tag_shift, bool corners, std::array<boundary_point, 6>& out) {
    const bool rising = (e->flags & edge_class_mask) == edge_rising;
    const double before[2] = {*w.min_x, rising ? *w.min_y : *w.max_y};
    const double after[2] = {*w.max_x, rising ? *w.max_y : *w.min_y};
    const int before_tag = rising ? tag_corner_bottom_left : tag_corner_top_left;
    const int after_tag = rising ? tag_corner_top_right : tag_corner_bottom_right;
    int n = 0;
    auto push = [&](const double* p, int tag) {
        out[static_cast<std::size_t>(n++)] = boundary_point{{p[0], p[1]}, tag};
    };
    auto wraps = [&](const double* a, const double* b, const double* corner) {
        const unsigned ma = side_mask(w, a);
        const unsigned mb = side_mask(w, b);
        const unsigned mc = side_mask(w, corner);
        return ma != 0 && mb != 0 && (ma & mb) == 0 && (ma & mc) != 0 && (mb & mc) != 0;
    };
    push(left_of(e), 1 << tag_shift);
    if (corners && wraps(left_of(e), entry, before)) push(before, before_tag);
    push(entry, 2 << tag_shift);
    push(exit, 4 << tag_shift);
    if (corners && wraps(exit, right_of(e), after)) push(after, after_tag);
    push(right_of(e), 8 << tag_shift);
    return n;
}

// Contacts of two pieces lying on the boundary: points of one within the other along a common
// side, or points that coincide. Single points are pieces of their own.
int piece_contacts(const seg_window& w, const boundary_point& a0, const boundary_point& a1,
                   const boundary_point& b0, const boundary_point& b1) {
    const unsigned ma = side_mask(w, a0.p) & side_mask(w, a1.p);
    const unsigned mb = side_mask(w, b0.p) & side_mask(w, b1.p);
    if (ma == 0 || mb == 0) return 0;
    int tags = 0;
    for (const boundary_point* p : {&a0, &a1}) {
        for (const boundary_point* q : {&b0, &b1}) {
            if (point_bits_equal(p->p, q->p) != 0) tags |= p->tag | q->tag;
        }
    }
    const unsigned common = ma & mb;
    for (unsigned side : {side_bottom, side_right, side_top, side_left}) {
        if ((common & side) == 0) continue;
        const std::size_t k = (side == side_bottom || side == side_top) ? 0 : 1;
        const double alo = std::min(a0.p[k], a1.p[k]);
        const double ahi = std::max(a0.p[k], a1.p[k]);
        const double blo = std::min(b0.p[k], b1.p[k]);
        const double bhi = std::max(b0.p[k], b1.p[k]);
        for (const boundary_point* p : {&a0, &a1}) {
            if (blo <= p->p[k] && p->p[k] <= bhi) tags |= p->tag;
        }
        for (const boundary_point* q : {&b0, &b1}) {
            if (alo <= q->p[k] && q->p[k] <= ahi) tags |= q->tag;
        }
    }
    return tags;
}

// The contact on the window boundary of two edges whose chords do not cross inside: left/right
// end bits, or 0 with the contact point in out; -2 when there is none.
int boundary_contacts(const seg_window& w, const graph_edge* e1, const graph_edge* e2,
                      const double (*c1)[2], const double (*c2)[2], bool corners, double* out) {
    std::array<boundary_point, 6> l1{};
    std::array<boundary_point, 6> l2{};
    const int n1 = boundary_list(w, e1, c1[0], c1[1], 0, corners, l1);
    const int n2 = boundary_list(w, e2, c2[0], c2[1], 4, corners, l2);
    int tags = 0;
    // Pieces between consecutive points, and every point as a piece of its own.
    auto each_piece = [](const std::array<boundary_point, 6>& l, int n, auto fn) {
        for (int i = 0; i < n; ++i) {
            fn(l[static_cast<std::size_t>(i)], l[static_cast<std::size_t>(i)]);
            if (i + 1 < n) fn(l[static_cast<std::size_t>(i)], l[static_cast<std::size_t>(i + 1)]);
        }
    };
    each_piece(l1, n1, [&](const boundary_point& a0, const boundary_point& a1) {
        each_piece(l2, n2, [&](const boundary_point& b0, const boundary_point& b1) {
            tags |= piece_contacts(w, a0, a1, b0, b1);
        });
    });
    int ends = 0;
    if ((tags & 1) != 0) ends |= 1;
    if ((tags & 8) != 0) ends |= 2;
    if ((tags & 16) != 0) ends |= 4;
    if ((tags & 128) != 0) ends |= 8;
    if (ends != 0) return ends;
    for (int tag : {2, 4, 32, 64, tag_corner_bottom_left, tag_corner_top_right, tag_corner_top_left,
                    tag_corner_bottom_right}) {
        if ((tags & tag) == 0) continue;
        for (const auto* l : {&l1, &l2}) {
            for (const boundary_point& p : *l) {
                if (p.tag == tag) {
                    out[0] = p.p[0];
                    out[1] = p.p[1];
                    return 0;
                }
            }
        }
    }
    return -2;
}

// The point of the chord at the middle of the window's longer extent.
bool chord_middle(const double (*c)[2], const seg_window& w, double* out) {
    if (*w.max_x - *w.min_x >= *w.max_y - *w.min_y) {
        out[0] = (*w.min_x + *w.max_x) * 0.5;
        return segment_y_at_x(c[0], c[1], out, &out[1]) == 0;
    }
    out[1] = (*w.min_y + *w.max_y) * 0.5;
    return segment_x_at_y(c[0], c[1], out[1], &out[0]) == 0;
}

// The crossing of two chords (segments clipped to the window) of the edges e1 and e2: -1
// strictly inside (point in out), 0 on the boundary or moved onto it (point in out), positive
// left/right bits of the edges' own ends at the contact, -2 none found or failure.
int cross_chords(const seg_window& w, const graph_edge* e1, const graph_edge* e2,
                 const graph_edge* s1, const graph_edge* s2, bool same_slope, double* out) {
    double c1[2][2] = {};
    double c2[2][2] = {};
    const int r1 = segment_clip_to_box(left_of(s1), right_of(s1), &w, c1[0], c1[1]);
    const int r2 = segment_clip_to_box(left_of(s2), right_of(s2), &w, c2[0], c2[1]);
    if (r1 < 0 || r2 < 0) return -2;
    if (r1 == 0 && r2 == 0 && chords_interleave(w, c1[0], c1[1], c2[0], c2[1])) {
        seg_window chords{};
        if (segments_window(c1[0], c1[1], c2[0], c2[1], &chords) == 0) return -2;
        const int found = segments_cross_point(c1[0], c1[1], c2[0], c2[1], &chords, out);
        if (found < -1) return -2;
        // The chord order proves a crossing; when the arithmetic finds none, the chords agree to
        // within rounding over their whole window, and the point of the first chord in the
        // middle of that window stands for the crossing.
        if (found != 1 && !chord_middle(c1, chords, out)) return -2;
        if (window_clamp_point(w, out) == 1) return -1;
        return ends_at_point(e1, e2, out);
    }
    return boundary_contacts(w, e1, e2, c1, c2, same_slope, out);
}

// The crossing of the two edges inside the window, computed on their source lines, where all
// pieces of a cut edge lie. A piece whose cut vertex was rounded off its source line (a steep
// line moves far in height when its crossing's abscissa rounds) can cross where the source line
// does not; when the source lines give no contact, the edges' own segments are tried.
int cross_in_window(const seg_window& w, const graph_edge* e1, const graph_edge* e2,
                    bool same_slope, double* out) {
    const graph_edge* s1 = source_of(e1);
    const graph_edge* s2 = source_of(e2);
    if (s1 == nullptr || s2 == nullptr) return -2;
    const int r = cross_chords(w, e1, e2, s1, s2, same_slope, out);
    if (r >= -1 || (s1 == e1 && s2 == e2)) return r;
    return cross_chords(w, e1, e2, e1, e2, same_slope, out);
}

// A rising or falling e1 against a zero-length e2.
int general_point(const graph_edge* e1, const graph_edge* e2) {
    const int bits = end_side_witnesses(e1, e2, nullptr, nullptr);
    if (bits == 0 || (bits & 12) == 12) return bits;
    return -1;
}

// The crossing of e1's source line with the axis-parallel edge a (k = 0 horizontal, computed
// over the source's x-range; k = 1 vertical, over its y-range), kept inside the window along the
// axis k: 0 when it lies strictly inside, else the end-point bits of the contact at the window's
// side (e1's end lying at a's level, a's end at the clamped position).
int general_axis_point(const graph_edge* e1, const graph_edge* a, const seg_window& w, int k,
                       double* out) {
    const graph_edge* s = source_of(e1);
    if (s == nullptr) return -1;
    const double* sl = left_of(s);
    const double* sr = right_of(s);
    const std::size_t along = k == 0 ? 0 : 1;
    const std::size_t across = 1 - along;
    const int found =
        k == 0 ? cross_general_horizontal(sl, sr, left_of(a), right_of(a), &sl[0], &sr[0], out)
               : cross_general_vertical(sl, sr, left_of(a), right_of(a),
                                        sl[1] < sr[1] ? &sl[1] : &sr[1],
                                        sl[1] < sr[1] ? &sr[1] : &sl[1], out);
    if (found != 1) return -1;
    const double lo = k == 0 ? *w.min_x : *w.min_y;
    const double hi = k == 0 ? *w.max_x : *w.max_y;
    if (lo < out[along] && out[along] < hi) return 0;
    const double level = left_of(a)[across];
    int bits = 0;
    if (same_bits(left_of(e1)[across], level)) {
        bits = 1;
    } else if (same_bits(right_of(e1)[across], level)) {
        bits = 2;
    }
    if (out[along] <= lo) {
        out[along] = lo;
        if (same_bits(out[along], left_of(a)[along])) bits |= 4;
    } else {
        out[along] = hi;
        if (same_bits(out[along], right_of(a)[along])) bits |= 8;
    }
    return stored_bits(bits, e1, a);
}

// A rising or falling e1 against a horizontal or vertical e2.
int general_axis(const graph_edge* e1, const graph_edge* e2, const seg_window& w, double* out,
                 bool horizontal) {
    const int bits = end_side_witnesses(e1, e2, nullptr, nullptr);
    if (bits < 0) return -1;
    if ((bits & contact_ends) != 0) return bits & contact_ends;
    if (bits == 0) return 0;
    const int r = general_axis_point(e1, e2, w, horizontal ? 0 : 1, out);
    if (r < 0) return -1;
    return r == 0 ? contact_cross : r;
}

// Side of the inner end of one edge against the other at one side of the window; false when
// the side test fails.
bool inner_end_side(const graph_edge* on_edge, const graph_vertex* end, int* side) {
    *side = edge_side_of_vertex(on_edge, end);
    return *side >= -1 && *side <= 1;
}

// E1 rising, E2 falling.
int rising_falling(const graph_edge* e1, const graph_edge* e2, const seg_window& w, double* out) {
    int bits = 0;
    const graph_vertex* l1 = edge_left_vertex(e1);
    const graph_vertex* l2 = edge_left_vertex(e2);
    const bool equal_left = point_bits_equal(l1->coords, l2->coords) != 0;
    int s = 0;
    if (l1->coords[0] > l2->coords[0]) {
        if (!inner_end_side(e2, l1, &s)) return -1;
        if (s == 1) return 0;  // e2 below e1 at the left: they part towards the right
        if (s == 0) bits |= 1 | (equal_left ? 4 : 0);
    } else {
        if (!inner_end_side(e1, l2, &s)) return -1;
        if (s == -1) return 0;
        if (s == 0) bits |= 4 | (equal_left ? 1 : 0);
    }
    const graph_vertex* r1 = edge_right_vertex(e1);
    const graph_vertex* r2 = edge_right_vertex(e2);
    const bool equal_right = point_bits_equal(r1->coords, r2->coords) != 0;
    if (r1 != r2 && r1->coords[0] <= r2->coords[0]) {
        if (!inner_end_side(e2, r1, &s)) return -1;
        if (s == -1) return stored_bits(bits, e1, e2);  // e2 above e1 at the right
        if (s == 0) bits |= 2 | (equal_right ? 8 : 0);
    } else {
        if (!inner_end_side(e1, r2, &s)) return -1;
        if (s == 1) return stored_bits(bits, e1, e2);
        if (s == 0) bits |= 8 | (equal_right ? 2 : 0);
    }
    if (bits != 0) return stored_bits(bits, e1, e2);
    const int r = cross_in_window(w, e1, e2, false, out);
    if (r < -1) return -1;
    if (r <= 0) return contact_cross;
    return stored_bits(r, e1, e2);
}

// Witnesses among the vertices cached for each edge that lie strictly inside the window: each
// has a known side against its own edge and is placed against the other.
int cached_vertex_witnesses(const seg_window& w, const graph_edge* e1, const graph_edge* e2,
                            const graph_vertex** e2_above, const graph_vertex** e1_above) {
    for (int k = 0; k < 2; ++k) {
        const graph_edge* own = k == 0 ? e1 : e2;
        const graph_edge* other = k == 0 ? e2 : e1;
        const edge_class_cache* cache = edge_cache(own);
        if (cache == nullptr) return -1;
        const std::array<std::pair<const graph_cell*, int>, 3> lists = {
            std::pair{cache->on, 0}, std::pair{cache->above, 1}, std::pair{cache->below, -1}};
        for (const auto& [list, known] : lists) {
            for (const graph_cell* c = list; c != nullptr; c = c->next) {
                if (*e2_above != nullptr && *e1_above != nullptr) return 0;
                const auto* v = static_cast<const graph_vertex*>(c->item);
                const double* p = v->coords;
                if (!(*w.min_x < p[0] && p[0] < *w.max_x && *w.min_y < p[1] && p[1] < *w.max_y)) {
                    continue;
                }
                const int tested = edge_side_of_vertex(other, v);
                if (tested < -1) return -1;
                const int combined =
                    k == 0 ? side_combine(known, tested) : side_combine(tested, known);
                if (combined == 0) {
                    // A vertex on both edges witnesses both orders at once: they meet there.
                    *e1_above = v;
                    *e2_above = v;
                    return 0;
                }
                if (combined == 1 && *e1_above == nullptr) *e1_above = v;
                if (combined == -1 && *e2_above == nullptr) *e2_above = v;
            }
        }
    }
    return 0;
}

// Two rising (or two falling) edges.
int same_slope(const graph_edge* e1, const graph_edge* e2, const seg_window& w, double* out) {
    const graph_vertex* e2_above = nullptr;
    const graph_vertex* e1_above = nullptr;
    int bits = end_side_witnesses(e1, e2, &e2_above, &e1_above);
    if (bits < 0) return -1;
    if (e2_above == nullptr || e1_above == nullptr) {
        if (cached_vertex_witnesses(w, e1, e2, &e2_above, &e1_above) != 0) return -1;
        if (e2_above != nullptr && e1_above != nullptr) bits |= contact_cross;
    }
    if ((bits & contact_cross) == 0) return bits;
    if (e2_above == e1_above) {
        out[0] = e2_above->coords[0];
        out[1] = e2_above->coords[1];
        return bits;
    }
    // The crossing lies between the two witnesses.
    const double* a = e1_above->coords;
    const double* b = e2_above->coords;
    seg_window reduced{a[0] < b[0] ? &a[0] : &b[0], a[1] < b[1] ? &a[1] : &b[1],
                       a[0] < b[0] ? &b[0] : &a[0], a[1] < b[1] ? &b[1] : &a[1]};
    if (*w.min_x > *reduced.min_x) reduced.min_x = w.min_x;
    if (*w.min_y > *reduced.min_y) reduced.min_y = w.min_y;
    if (*w.max_x < *reduced.max_x) reduced.max_x = w.max_x;
    if (*w.max_y < *reduced.max_y) reduced.max_y = w.max_y;
    // The edge lying below at the left witness goes first.
    const bool swapped = a[0] <= b[0];
    const graph_edge* first = swapped ? e2 : e1;
    const graph_edge* second = swapped ? e1 : e2;
    const int r = cross_in_window(reduced, first, second, true, out);
    if (r < -1) return -1;
    if (r <= 0) return bits;
    int ends = stored_bits(r, first, second);
    if (swapped) ends = contact_bits_swap(ends);
    return (bits & contact_ends) | ends;
}

// Two edges that are horizontal, vertical or of zero length.
int axis_pair_contact(double* out, const seg_window& w, const graph_edge* e1,
                      const graph_edge* e2) {
    const bool zero_width = same_bits(*w.min_x, *w.max_x);
    const bool zero_height = same_bits(*w.min_y, *w.max_y);
    if (!zero_width && !zero_height) return -1;
    const int bits =
        window_inside_bits(e1->from->coords, e1->to->coords, e2->from->coords, e2->to->coords, &w);
    if (bits != 0) return bits;
    if (zero_width && zero_height) {
        out[0] = *w.min_x;
        out[1] = *w.min_y;
        return contact_cross;
    }
    return -1;
}

int parallel_axes(double* out, const seg_window& w, const graph_edge* e1, const graph_edge* e2) {
    const int r = axis_pair_contact(out, w, e1, e2);
    return r == 0 || (r & contact_cross) != 0 ? -1 : r;
}

// An axis-parallel e1 against a zero-length e2.
int axis_point_contact(const seg_window& w, const graph_edge* e1, const graph_edge* e2) {
    if (!same_bits(*w.min_x, *w.max_x) || !same_bits(*w.min_y, *w.max_y)) return -1;
    const int bits =
        window_inside_bits(e1->from->coords, e1->to->coords, e2->from->coords, e2->to->coords, &w);
    return bits == 0 ? -1 : bits;
}

enum class slope_kind : std::uint8_t { rising, falling, horizontal, vertical, zero, unknown };

slope_kind kind_of(const graph_edge* e) {
    switch (e->flags & edge_class_mask) {
        case edge_rising:
            return slope_kind::rising;
        case edge_falling:
            return slope_kind::falling;
        case edge_horizontal:
            return slope_kind::horizontal;
        case edge_vertical:
            return slope_kind::vertical;
        case edge_zero_length:
            return slope_kind::zero;
        default:
            return slope_kind::unknown;
    }
}

bool general(slope_kind k) { return k == slope_kind::rising || k == slope_kind::falling; }

}  // namespace

int contact_bits_to_stored(int bits, int switches) {
    if ((bits & contact_ends) == 0) return bits;
    if ((switches & 1) != 0) {
        const int a = bits & 3;
        bits = (bits & ~3) | ((a & 1) << 1) | ((a & 2) >> 1);
    }
    if ((switches & 2) != 0) {
        const int b = bits & 12;
        bits = (bits & ~12) | ((b & 4) << 1) | ((b & 8) >> 1);
    }
    return bits;
}

int contact_bits_swap(int bits) {
    if (bits <= 0) return bits;
    return (bits & ~contact_ends) | ((bits & 3) << 2) | ((bits & 12) >> 2);
}

std::uint32_t window_point_code(const seg_window* window, int boundary, const double* p) {
    std::uint32_t code = 0;
    if (p[0] < *window->min_x) {
        code |= window_beyond_left;
    } else if (p[0] > *window->max_x) {
        code |= window_beyond_right;
    } else if (boundary != 0) {
        if (p[0] == *window->min_x) code |= window_at_left;
        if (p[0] == *window->max_x) code |= window_at_right;
    }
    if (p[1] < *window->min_y) {
        code |= window_beyond_bottom;
    } else if (p[1] > *window->max_y) {
        code |= window_beyond_top;
    } else if (boundary != 0) {
        if (p[1] == *window->min_y) code |= window_at_bottom;
        if (p[1] == *window->max_y) code |= window_at_top;
    }
    return code;
}

int window_inside_bits(const double* a, const double* b, const double* c, const double* d,
                       const seg_window* window) {
    int bits = 0;
    int bit = 1;
    for (const double* p : {a, b, c, d}) {
        if (window_point_code(window, 0, p) == 0) bits |= bit;
        bit <<= 1;
    }
    return bits;
}

int window_boundary_order(const seg_window* window, const double* p, const double* q) {
    return key_order(key_of(*window, p), key_of(*window, q));
}

int end_side_witnesses(const graph_edge* a, const graph_edge* b, const graph_vertex** b_above_a,
                       const graph_vertex** a_above_b) {
    const graph_vertex* b_above = nullptr;
    const graph_vertex* a_above = nullptr;
    int bits = 0;
    // Ends of a against b (bits 1, 2), then ends of b against a (bits 4, 8). A vertex of a below
    // b, or of b above a, witnesses b above a.
    const std::array<std::pair<const graph_vertex*, int>, 4> ends = {
        std::pair{a->from, 1}, std::pair{a->to, 2}, std::pair{b->from, 4}, std::pair{b->to, 8}};
    for (const auto& [v, bit] : ends) {
        const bool of_a = bit < 4;
        const int s = edge_side_of_vertex(of_a ? b : a, v);
        if (s < -1) return -1;
        if (s == 2) continue;
        if (s == 0) {
            bits |= bit;
            continue;
        }
        const bool witnesses_b_above = of_a ? s == -1 : s == 1;
        if (witnesses_b_above) {
            if (b_above == nullptr) b_above = v;
        } else if (a_above == nullptr) {
            a_above = v;
        }
    }
    if (b_above_a != nullptr && *b_above_a == nullptr) *b_above_a = b_above;
    if (a_above_b != nullptr && *a_above_b == nullptr) *a_above_b = a_above;
    if (b_above != nullptr && a_above != nullptr) bits |= contact_cross;
    return bits;
}

int edge_pair_classify(const graph_edge* e1, const graph_edge* e2, double* out) {
    if (e1 == nullptr || e2 == nullptr || out == nullptr) return -1;
    seg_window w{};
    const int overlap = edge_pair_overlap_box(e1, e2, &w);
    if (overlap < 0) return -1;
    if (overlap == 0) return 0;
    const slope_kind k1 = kind_of(e1);
    const slope_kind k2 = kind_of(e2);
    if (k1 == slope_kind::unknown || k2 == slope_kind::unknown) return -1;
    using sk = slope_kind;
    if (general(k1)) {
        switch (k2) {
            case sk::rising:
            case sk::falling:
                if (k1 == k2) return same_slope(e1, e2, w, out);
                if (k1 == sk::rising) return rising_falling(e1, e2, w, out);
                return contact_bits_swap(rising_falling(e2, e1, w, out));
            case sk::horizontal:
                return general_axis(e1, e2, w, out, true);
            case sk::vertical:
                return general_axis(e1, e2, w, out, false);
            default:
                return general_point(e1, e2);
        }
    }
    if (general(k2)) {
        switch (k1) {
            case sk::horizontal:
                return contact_bits_swap(general_axis(e2, e1, w, out, true));
            case sk::vertical:
                return contact_bits_swap(general_axis(e2, e1, w, out, false));
            default:
                return contact_bits_swap(general_point(e2, e1));
        }
    }
    if (k1 == sk::zero && k2 == sk::zero) return contact_ends;
    if (k2 == sk::zero) return axis_point_contact(w, e1, e2);
    if (k1 == sk::zero) return contact_bits_swap(axis_point_contact(w, e2, e1));
    if (k1 == k2) return parallel_axes(out, w, e1, e2);
    const int r = axis_pair_contact(out, w, e1, e2);
    return r == 0 ? -1 : r;
}

}  // namespace tarnwick
