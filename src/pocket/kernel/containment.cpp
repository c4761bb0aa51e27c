// Containment matrix build and the automatic orientation of a layer. Containment is decided
// from probe points on one contour: a point clearly away from the other contour decides by
// winding; contours that run along each other everywhere cannot be ordered.
#include "pocket/kernel/containment.h"

#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "pocket/kernel/contour_dist.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// layer_classify_contours copies these two into the pocket state when pocket_reversed_on is set.
// In that mode only a probe beyond reversed_clear decides by winding, while reversed_near still
// serves as the chord tolerance of circle_as_chords.
constexpr double reversed_near = 0.005;
constexpr double reversed_clear = 0.2;

// Holds the contours while layer_classify_contours refills the named layer in group order.
// Leftover entries are cleared before use, and the layer is freed at the end.
const char* const scratch_layer = "GKT";

// Copies entry pos into buf (room for pocket_work_max); its count, or -1.
int read_entry(const char* name, int pos, pocket_element* buf, layer_entry* h) {
    // The header is read first so that the count is checked against the buffer size before any
    // element is copied.
    if (layer_get_header(name, h, pos) < 0 || h->count > pocket_work_max) return -1;
    return layer_get(name, buf, h, pos) < 0 ? -1 : h->count;
}

// A full circle given as two arcs about one centre is probed through its chords.
int circle_as_chords(pocket_element* e, int n) {
    if (n == 2 && elem_is_arc(e[0]) && elem_is_arc(e[1]) &&
        pt2_equal({e[0].cx, e[0].cy}, {e[1].cx, e[1].cy}) != 0) {
        // The chords replace the arcs only in the caller's work copy. If they do not fit, the
        // count comes back unchanged and the two arcs are probed as they are.
        return contour_arcs_to_chords(e, n, g_pocket_state.containment_near, pocket_work_max);
    }
    return n;
}

// Cells lie row by row: with n = 4 the pair (2, 1) is at index 9 and its mirror (1, 2) at index 6.
int cell(const containment_matrix* m, int i, int j) { return m->cells[i * m->n + j]; }
void set_cell(containment_matrix* m, int i, int j, int v) { m->cells[i * m->n + j] = v; }

void reverse_entry(pocket_element* e, layer_entry* h) {
    contour_reverse(e, h->count);
    // The sign of a nonzero mark records the reversal, so a second reversal restores it.
    // reversal_flag is what layer_classify_contours hands out through out_flag.
    if (h->pocket_mark != 0) {
        h->pocket_mark = static_cast<std::int16_t>(-h->pocket_mark);
        g_pocket_state.reversal_flag = 1;
    }
}

// Moves every entry of from to the end of to; false when an insert was refused (the entries
// not yet moved stay in from).
bool move_all(const char* from, const char* to) {
    while (layer_count(from) > 0) {
        layer_entry h{};
        if (layer_get_header(from, &h, 0) < 0) return false;
        // The entry is deleted from its source only after the insert succeeded, so a refused one
        // is not lost. Taking entry 0 each time and appending it keeps the order.
        if (layer_insert(to, h.elems, &h, -1) == 0) return false;
        (void)layer_delete(from, 0);
    }
    return true;
}

}  // namespace

// Writes the chords to out and returns their count, or -1 when a pointer is null or the chords
// exceed capacity.
int arc_to_chords(const pocket_element* arc, double tol, pocket_element* out, int capacity) {
    if (arc == nullptr || out == nullptr || capacity < 1) return -1;
    const pt2 s = elem_start(*arc);
    const pt2 t = elem_end(*arc);
    // A zero tolerance would make h zero and the division below fail, and a radius under the
    // tolerance needs no subdivision. The negated test also catches a NaN tolerance.
    if (arc->r < tol || !(tol > 0.0)) {
        out[0] = elem_make_line(s.x, s.y, t.x, t.y, arc->tag);
        return 1;
    }
    // Half the angle of a chord whose middle lies exactly tol away from the arc, from r * (1 - cos
    // h) = tol.
    const double h = std::acos((arc->r - tol) / arc->r);
    const double sweep = arc_sweep(arc);
    // Example: r = 10, tol = 0.1 and a half circle give h = 0.1415 and 3.1416 / 0.2831 = 11.1, so
    // m = 11 and the arc becomes 12 chords of 15 degrees.
    const double md = std::floor(std::fabs(sweep) / (2.0 * h));
    // Compared as double before the cast, because a tiny tolerance could give a count beyond the
    // int range. The negated form refuses NaN as well.
    if (!(md + 1.0 <= static_cast<double>(capacity))) return -1;
    const int m = static_cast<int>(md);
    const double step = sweep / (m + 1);
    const double cs = std::cos(step);
    const double sn = std::sin(step);
    pt2 p = s;
    for (int k = 0; k <= m; ++k) {
        pt2 q = t;
        // Inner points come from rotating the previous point by the signed step. The last chord
        // keeps the arc's own end point, so rounding cannot open a gap to the next element.
        if (k < m) {
            const double dx = p.x - arc->cx;
            const double dy = p.y - arc->cy;
            q = {arc->cx + dx * cs - dy * sn, arc->cy + dx * sn + dy * cs};
        }
        out[k] = elem_make_line(p.x, p.y, q.x, q.y, arc->tag);
        p = q;
    }
    return m + 1;
}

// Replaces the arcs of e in place and returns the new count. The result is built in a separate
// buffer and copied back only when all of it fits, so a failure leaves e as it was and returns n.
// The array e must have room for capacity elements.
int contour_arcs_to_chords(pocket_element* e, int n, double tol, int capacity) {
    if (e == nullptr || n <= 0) return n;
    std::vector<pocket_element> out;
    if (capacity < 0 || !capacity_reserve(out, static_cast<std::size_t>(capacity))) return n;
    out.resize(static_cast<std::size_t>(capacity));
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (elem_is_arc(e[i])) {
            const int c = arc_to_chords(&e[i], tol, out.data() + k, capacity - k);
            if (c < 0) return n;
            k += c;
        } else {
            if (k >= capacity) return n;
            out[static_cast<std::size_t>(k++)] = e[i];
        }
    }
    for (int i = 0; i < k; ++i) e[i] = out[static_cast<std::size_t>(i)];
    return k;
}

// Tests every ordered pair of entries and returns a matrix the caller owns, or null on failure. It
// overwrites the work arrays pocket_elems_a and pocket_elems_b, so callers must not keep data
// there.
containment_matrix* containment_matrix_build(const char* name) {
    if (layer_index(name) < 0) return nullptr;
    const int n = layer_count(name);
    // The owner frees the matrix on each early return; release() at the end hands it to the
    // caller.
    containment_matrix_owner m(containment_matrix_new(n));
    if (!m) return nullptr;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            layer_entry ha{};
            layer_entry hb{};
            int na = read_entry(name, i, g_pocket_state.work.pocket_elems_a, &ha);
            int nb = read_entry(name, j, g_pocket_state.work.pocket_elems_b, &hb);
            if (na < 0 || nb < 0) return nullptr;
            na = circle_as_chords(g_pocket_state.work.pocket_elems_a, na);
            nb = circle_as_chords(g_pocket_state.work.pocket_elems_b, nb);
            bool have_clear = false;
            bool have_near = false;
            pt2 probe{};
            double near_d = 0.0;
            for (int k = 0; k < na && !have_clear; ++k) {
                pt2 pts[2]{};
                (void)elem_get_point(&g_pocket_state.work.pocket_elems_a[k], &pts[0], 3);
                pts[1] = elem_start(g_pocket_state.work.pocket_elems_a[k]);
                for (const pt2& q : pts) {
                    const double d = pt_contour_min_dist(q, g_pocket_state.work.pocket_elems_b, nb);
                    // The first point beyond containment_clear ends the search and replaces any
                    // near probe found earlier.
                    if (d > g_pocket_state.containment_clear) {
                        have_clear = true;
                        probe = q;
                        break;
                    }
                    // Without a clear point, the farthest one beyond containment_near is kept,
                    // since a point close to the other contour gives the least reliable winding.
                    if (d > g_pocket_state.containment_near && (!have_near || d > near_d)) {
                        have_near = true;
                        near_d = d;
                        if (!have_clear) probe = q;
                    }
                }
            }
            // In reversed mode a merely near probe is not enough; such pairs go to the branches
            // below, which decide without geometry.
            if (g_pocket_state.pocket_reversed_on == 0 || have_clear) {
                if (have_clear || have_near) {
                    if (point_in_contour_winding(g_pocket_state.work.pocket_elems_b, nb, probe) != 0) {
                        containment_matrix_set_inside(m.get(), i, j);
                    }
                } else if (cell(m.get(), i, j) == 0) {
                    return nullptr;  // two contours that coincide cannot be ordered
                }
            } else if (j < i) {
                // The mirrored pair was visited earlier in the loop, so its answer is negated to
                // keep both halves consistent: if cell (1, 2) is 1, cell (2, 1) becomes -1.
                set_cell(m.get(), i, j, cell(m.get(), j, i) == 1 ? -1 : 1);
            } else if (hb.pocket_mark != 0) {
                // On the first visit of an undecided pair the pocket mark of j decides: a marked j
                // contains i, otherwise j is put inside i.
                containment_matrix_set_inside(m.get(), i, j);
            } else {
                containment_matrix_set_inside(m.get(), j, i);
            }
        }
    }
    return m.release();
}

int containment_parent_info(const containment_matrix* m, const char* name, int a, double* z_top,
                            double* z_bottom, int* group, int* orientation) {
    // Without a parent the result is -1 and the outputs stay untouched. Each output pointer may be
    // null.
    const int p = containment_direct_parent(m, a);
    if (p < 0) return -1;
    layer_entry h{};
    if (layer_get_header(name, &h, p) < 0) return -1;
    if (z_top != nullptr) *z_top = h.z_top;
    if (z_bottom != nullptr) *z_bottom = h.z_bottom;
    if (group != nullptr) *group = h.group;
    if (orientation != nullptr) *orientation = h.ccw == 1 ? 1 : -1;
    return p;
}

void entry_set_orientation_flags(layer_entry* header, int b, int e) {
    if (header == nullptr) return;
    // Maps b = -1 or +1 to 0 or 1. With e also -1 or +1, ccw becomes 1 exactly when e is +1: b =
    // -1 and e = 1 give left_side 0 and ccw 1.
    header->left_side = static_cast<std::uint8_t>((b + 1) / 2);
    header->ccw = e == b ? header->left_side : static_cast<std::uint8_t>(1 - header->left_side);
}

// Gives entry a its direction, depth range and group, taking the parent's values as input and
// classifying the parent first if needed. A group below group_unclassified marks an entry as done,
// so repeated calls leave it alone.
void contour_assign_orientation(const containment_matrix* m, int a, int b, const char* name,
                                int multi) {
    layer_entry h{};
    if (layer_get_header(name, &h, a) < 0 || h.group < group_unclassified) return;
    // Each entry is read into its own buffer: the parent's classification below reuses the
    // work arrays.
    std::vector<pocket_element> buf;
    try {
        buf.resize(static_cast<std::size_t>(std::max(h.count, 1)));
    } catch (...) {
        return;
    }
    if (layer_get(name, buf.data(), &h, a) < 0) return;
    const int f = contour_orientation(buf.data(), h.count);
    int final_o = f;
    const int p = containment_direct_parent(m, a);
    if (p < 0) {
        // An outermost contour must run in direction b and opens a group of its own.
        if (f != b) {
            reverse_entry(buf.data(), &h);
            final_o = -f;
        }
        h.group = static_cast<std::int16_t>(++g_pocket_state.group_counter);
    } else {
        layer_entry ph{};
        if (layer_get_header(name, &ph, p) < 0) return;
        if (ph.group >= group_unclassified) {
            // The parent's z values and direction may change here, so its header is read again
            // afterwards.
            contour_assign_orientation(m, p, b, name, multi);
            (void)layer_get_header(name, &ph, p);
        }
        const int po = ph.ccw == 1 ? 1 : -1;
        bool reverse = false;
        if (po == b) {
            // Inside a contour of direction b, one that rises above its floor is an island in the
            // same group, down to that floor. With a parent from 0 to -10, a child with top 0 gets
            // bottom -10, while a child with top -10 opens a new group starting at -10.
            if (h.z_top > ph.z_bottom + containment_z_tol) {
                // Islands are turned against b, but a nonzero multi leaves their direction as
                // given.
                reverse = f == b && multi == 0;
                h.z_bottom = ph.z_bottom;
                h.group = ph.group;
            } else {
                reverse = f != b;
                h.z_top = ph.z_bottom;
                h.group = static_cast<std::int16_t>(++g_pocket_state.group_counter);
            }
        } else if (h.z_top > ph.z_top + containment_z_tol) {
            // Here the parent is itself an island, so its top takes the role of the floor: a
            // higher contour stands on it, any other is a pocket cut down from it.
            reverse = f == b && multi == 0;
            h.z_bottom = ph.z_top;
            h.group = ph.group;
        } else {
            reverse = f != b;
            h.z_top = ph.z_top;
            h.group = static_cast<std::int16_t>(++g_pocket_state.group_counter);
        }
        if (reverse) {
            reverse_entry(buf.data(), &h);
            final_o = -f;
        }
    }
    entry_set_orientation_flags(&h, b, final_o);
    (void)layer_replace(name, buf.data(), &h, a);  // the same count fits again
}

// Valid as a search by old position only while link still holds the index that
// layer_classify_contours stored before reordering. A negative a, meaning no parent, gives -1.
int layer_find_by_link(int a, const char* name) {
    if (a < 0) return -1;
    const int n = layer_count(name);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) >= 0 && h.link == a) return i;
    }
    return -1;
}

int layer_has_reversed_pocket(const char* name) {
    const int n = layer_count(name);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) >= 0 && h.pocket_mark < 0) return 1;
    }
    return 0;
}

// Orients and groups the contours of a layer, reorders them by group and sets each link to the
// parent's new position. Returns the number of groups, 0 for an empty layer or -1 on failure.
int layer_classify_contours(const char* name, int b, int multi, int* out_flag) {
    pocket_state& ks = g_pocket_state;
    if (ks.pocket_reversed_on != 0) {
        ks.containment_near = reversed_near;
        ks.containment_clear = reversed_clear;
    }
    if (out_flag != nullptr) *out_flag = 0;
    ks.reversal_flag = 0;
    ks.group_counter = 0;
    if (layer_index(name) < 0) return -1;
    const int n = layer_count(name);
    if (n == 0) return 0;
    containment_matrix_owner m(containment_matrix_build(name));
    if (!m) return -1;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        (void)layer_get_header(name, &h, i);
        h.group = group_unclassified;
        // The matrix is indexed by the present positions, so each entry carries its own through
        // the reordering.
        h.link = static_cast<std::int16_t>(i);
        (void)layer_set_header(name, &h, i);
    }
    for (int i = 0; i < n; ++i) contour_assign_orientation(m.get(), i, b, name, multi);
    if (layer_count(scratch_layer) > 0) (void)layer_clear(scratch_layer);
    if (layer_open(scratch_layer) == 0 || !move_all(name, scratch_layer)) {
        (void)move_all(scratch_layer, name);
        return -1;
    }
    // Group table: outer flag and group of every entry, in scratch order.
    std::vector<int> outer;
    std::vector<int> group;
    const bool table_ok = capacity_reserve(outer, static_cast<std::size_t>(n)) &&
                          capacity_reserve(group, static_cast<std::size_t>(n));
    if (table_ok) {
        outer.resize(static_cast<std::size_t>(n));
        group.resize(static_cast<std::size_t>(n));
    } else {
        // Without the table the contours go back where they came from, in their order.
        (void)move_all(scratch_layer, name);
        (void)layer_free(scratch_layer);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        (void)layer_get_header(scratch_layer, &h, i);
        // The two flags agree exactly when the final direction equals b, which marks the outer
        // contour of a group.
        outer[static_cast<std::size_t>(i)] = h.ccw == h.left_side ? 1 : 0;
        group[static_cast<std::size_t>(i)] = h.group;
    }
    const int groups = ks.group_counter;
    for (int g = 1; g <= groups; ++g) {
        // Each group is written with its outer contours first and its islands after them. Entries
        // of group 1 outer, group 2 outer, group 1 island come back in the order 0, 2, 1.
        for (int want = 1; want >= 0; --want) {
            for (int i = 0; i < n; ++i) {
                if (group[static_cast<std::size_t>(i)] != g || outer[static_cast<std::size_t>(i)] != want) continue;
                layer_entry h{};
                (void)layer_get_header(scratch_layer, &h, i);
                h.group = static_cast<std::int16_t>(g);
                (void)layer_insert(name, h.elems, &h, -1);  // the layer had room for them before
                // Zero marks the entry as already placed, so the loop for leftovers skips it.
                group[static_cast<std::size_t>(i)] = 0;
            }
        }
    }
    // An entry left without a group keeps its place behind the groups instead of being lost.
    for (int i = 0; i < n; ++i) {
        if (group[static_cast<std::size_t>(i)] < 1 || group[static_cast<std::size_t>(i)] > groups) {
            if (group[static_cast<std::size_t>(i)] == 0) continue;
            layer_entry h{};
            (void)layer_get_header(scratch_layer, &h, i);
            (void)layer_insert(name, h.elems, &h, -1);
        }
    }
    const int m_count = layer_count(name);
    std::vector<int> links;
    try {
        links.resize(static_cast<std::size_t>(m_count));
        for (int i = 0; i < m_count; ++i) {
            layer_entry h{};
            (void)layer_get_header(name, &h, i);
            // link is still the old index here, as the matrix needs. The new positions are
            // collected first and written in a second pass, because overwriting links at once
            // would spoil later lookups.
            const int parent = containment_direct_parent(m.get(), h.link);
            links[static_cast<std::size_t>(i)] = layer_find_by_link(parent, name);
        }
        for (int i = 0; i < m_count; ++i) {
            layer_entry h{};
            (void)layer_get_header(name, &h, i);
            h.link = static_cast<std::int16_t>(links[static_cast<std::size_t>(i)]);
            (void)layer_set_header(name, &h, i);
        }
    } catch (...) {
        // the links are left as they are
    }
    (void)layer_free(scratch_layer);
    if (ks.pocket_reversed_on != 0 && out_flag != nullptr) *out_flag = ks.reversal_flag;
    return groups;
}

// Orders entries 1 and up by decreasing distance from the contour at position 1; entry 0 stays in
// place. Returns 1 when done, 0 when there are too few entries and -1 on failure.
int layer_sort_by_distance(const char* name) {
    const int n = layer_count(name);
    if (n <= 2) return 0;
    std::vector<double> dist;
    try {
        dist.assign(static_cast<std::size_t>(n), 0.0);
    } catch (...) {
        return -1;
    }
    layer_entry h1{};
    const int n1 = read_entry(name, 1, g_pocket_state.work.pocket_elems_a, &h1);
    if (n1 < 0) return -1;
    for (int k = 2; k < n; ++k) {
        layer_entry hk{};
        const int nk = read_entry(name, k, g_pocket_state.work.pocket_elems_b, &hk);
        if (nk < 0) return -1;
        dist[static_cast<std::size_t>(k)] =
            contour_contour_min_dist(g_pocket_state.work.pocket_elems_a, n1, g_pocket_state.work.pocket_elems_b, nk);
    }
    // Selection by decreasing distance, swapping whole entries (headers own their elements).
    for (int i = 1; i < n; ++i) {
        // Entry 1 has distance 0 to itself and takes part too: distances 0, 5, 9 for entries 1, 2,
        // 3 give the order 3, 2, 1.
        int best = i;
        for (int k = i + 1; k < n; ++k) {
            if (dist[static_cast<std::size_t>(k)] > dist[static_cast<std::size_t>(best)]) best = k;
        }
        if (best == i) continue;
        layer_entry hi{};
        layer_entry hb{};
        (void)layer_get_header(name, &hi, i);
        (void)layer_get_header(name, &hb, best);
        (void)layer_set_header(name, &hb, i);
        (void)layer_set_header(name, &hi, best);
        // The distances move with their entries, otherwise later rounds would compare the wrong
        // contours.
        std::swap(dist[static_cast<std::size_t>(i)], dist[static_cast<std::size_t>(best)]);
    }
    return 1;
}

}  // namespace tarnwick
