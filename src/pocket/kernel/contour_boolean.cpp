// Boolean walk and piece filter. The walk follows A from a free crossing to the next one, then
// B to its next crossing, and so on until it is back at the start point; whether the loop is
// part of the result follows from which side of each contour the tool works on. A rejected
// loop frees its crossings again and excludes its start.
#include "pocket/kernel/contour_boolean.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_offset_raw.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Builds closed loops out of two crossing contours and, separately, thins out the pieces of an
// offset. The walk keeps its progress in the state of the crossing records: 2 is used, 3 is
// excluded as a start, anything else is free. Each closed loop is judged by loop_outside_farther
// or loop_inside_first before the output position moves past it. The filter packs the pieces it
// keeps to the front of the same buffer and reads the pocket limit that pocket_bound_init has to
// set beforehand.
constexpr double filter_closed_tol = 0.01;
constexpr double filter_swallow_distance = 0.5;
constexpr double filter_circle_margin = 0.1;
constexpr double filter_first_end_margin = 0.006;
constexpr double bound_margin = 0.1;
constexpr double bound_tool_factor = 4.0;

bool same_pt(pt2 a, pt2 b) { return eq_tol(a.x, b.x) && eq_tol(a.y, b.y); }

// Tells whether the direction of the contour and its tool side agree; the walk picks its
// acceptance rule from this answer for both contours.
bool same_sided(const layer_entry* h) { return h->ccw == h->left_side; }

pocket_element circle_at(pt2 c, double r) { return elem_make_arc(c.x, c.y, c.x + r, c.y, c.x + r, c.y, r, 1); }

}  // namespace

// Tests the middle of the loop's first element against the contour farther away from it. The
// nearer one is most likely the contour the element was cut from, and a winding test for a point
// on the contour itself would decide nothing.
int loop_outside_farther(const pocket_element* loop, int n, const pocket_element* a, int na,
                         const pocket_element* b, int nb) {
    if (loop == nullptr || n <= 0) return 0;
    pt2 m{};
    if (elem_get_point(&loop[0], &m, 3) == 0) return 0;
    const double da = pt_contour_min_dist(m, a, na);
    const double db = pt_contour_min_dist(m, b, nb);
    const int w = da >= db ? point_in_contour_winding(a, na, m) : point_in_contour_winding(b, nb, m);
    return w == 0 ? 1 : 0;
}

// Looks for the loop element that belongs most clearly to y, meaning its middle is nearer to y
// than to x by the largest lead, and tests that point against x. If no middle is nearer to y,
// nothing contradicts the loop and the result is 1.
int loop_inside_first(const pocket_element* loop, int n, const pocket_element* x, int nx,
                      const pocket_element* y, int ny) {
    bool found = false;
    double best = 0.0;
    pt2 bp{};
    for (int i = 0; i < n; ++i) {
        pt2 m{};
        if (elem_get_point(&loop[i], &m, 3) == 0) continue;
        const double dx = pt_contour_min_dist(m, x, nx);
        const double dy = pt_contour_min_dist(m, y, ny);
        if (dy >= dx) continue;
        if (!found || dx - dy > best) {
            found = true;
            best = dx - dy;
            bp = m;
        }
    }
    if (!found) return 1;
    return point_in_contour_winding(x, nx, bp) != 0 ? 1 : 0;
}

int contour_boolean_walk(const pocket_element* a, const layer_entry* ha, const pocket_element* b,
                         const layer_entry* hb, pocket_crossing* recs, int count, pocket_element* out,
                         pocket_element** ptrs, int* counts) {
    if (a == nullptr || b == nullptr || ha == nullptr || hb == nullptr || recs == nullptr || out == nullptr ||
        ptrs == nullptr || counts == nullptr || count <= 0) {
        return 0;
    }
    const int na = ha->count;
    const int nb = hb->count;
    std::vector<pocket_element> step;
    if (!capacity_reserve(step, static_cast<std::size_t>(std::max(na, nb)) + 2)) return -1;
    step.resize(static_cast<std::size_t>(std::max(na, nb)) + 2);
    std::vector<int> used;
    if (!capacity_reserve(used, static_cast<std::size_t>(count))) return -1;
    int loops = 0;
    pocket_element* pos = out;
    ptrs[0] = out;
    // Each round uses or excludes at least one record; a rejected round under the pocket
    // contour pass frees the used ones again but excludes its start for good.
    for (int round = 0; round < 2 * count * count + 2; ++round) {
        int start = -1;
        for (int i = 0; i < count && start < 0; ++i) {
            if (recs[i].state != 2 && recs[i].state != 3) start = i;
        }
        if (start < 0) return loops;
        const pt2 sp{recs[start].x, recs[start].y};
        used.clear();
        int m = 0;
        int cur = start;
        bool on_a = true;
        bool closed = false;
        // A loop takes at most count + 1 pieces; one still open after that counts as a failed
        // walk.
        for (int guard = 0; guard <= count && !closed; ++guard) {
            int k = 0;
            const int end = on_a ? contour_piece_between(a, na, 1, recs, count, cur, step.data(), &k)
                                 : contour_piece_between(b, nb, 2, recs, count, cur, step.data(), &k);
            // A failure on the first piece of a loop during the pocket contour pass only ends the
            // search, and the loops found so far stand. Any other failure drops everything and
            // sets offset_keep_distance.
            if (end < 0) {
                if (guard == 0 && g_pocket_state.pocket_contour_pass != 0) return loops;
                g_pocket_state.offset_keep_distance = 1;
                return 0;
            }
            // Accepted loops, the current loop and the new piece are added up before the copy, so
            // the output never grows past pocket_work_max.
            if ((pos - out) + m + k > pocket_work_max) {
                pocket_report_error(pocket_error_too_many_elements);
                return -1;
            }
            std::copy(step.begin(), step.begin() + k, pos + m);
            m += k;
            recs[end].state = 2;
            used.push_back(end);
            cur = end;
            on_a = !on_a;
            // Closing is judged by position and not by record index, so a second record at the
            // start point ends the loop as well.
            closed = same_pt({recs[end].x, recs[end].y}, sp);
        }
        if (!closed) {
            g_pocket_state.offset_keep_distance = 1;
            return 0;
        }
        if (m > 3) m = contour_clean(pos, m);
        bool accept = true;
        // When both contours agree with their side, the loop must lie inside the farther contour;
        // when neither does, outside it. In the mixed case the part taken from the contour that
        // disagrees must lie inside the other one.
        if (same_sided(ha) && same_sided(hb)) {
            accept = loop_outside_farther(pos, m, a, na, b, nb) == 0;
        } else if (!same_sided(ha) && !same_sided(hb)) {
            accept = loop_outside_farther(pos, m, a, na, b, nb) != 0;
        } else if (!same_sided(ha)) {
            accept = loop_inside_first(pos, m, b, nb, a, na) != 0;
        } else {
            accept = loop_inside_first(pos, m, a, na, b, nb) != 0;
        }
        if (accept) {
            if (loops >= offset_pieces_max) return -1;
            counts[loops] = m;
            pos += m;
            ++loops;
            // The entry behind the last loop marks its end and is the start of the next one, so
            // ptrs holds one entry more than there are loops.
            ptrs[loops] = pos;
            continue;
        }
        // The order matters: the start is usually among the used records, so it has to be excluded
        // after they are freed, or it would be picked again.
        for (const int u : used) recs[u].state = 1;
        recs[start].state = 3;
        // In this pass a rejection also discards the loops accepted before it and frees their
        // crossings, so the search begins anew with one start fewer.
        if (g_pocket_state.pocket_contour_pass != 0) {
            loops = 0;
            pos = out;
            for (int i = 0; i < count; ++i) {
                if (recs[i].state == 2) recs[i].state = 1;
            }
        }
    }
    return loops;
}

int offset_pieces_filter(const pocket_element* source, int source_count, int piece_count, double distance,
                         pocket_element** out_end, pocket_element** ptrs, int* counts, int side,
                         int source_ccw, int rest_check) {
    if (source == nullptr || ptrs == nullptr || counts == nullptr || piece_count <= 0) return 0;
    // Side 1 lies inside a counter-clockwise contour and side -1 inside a clockwise one.
    const bool inward = (side == 1 && source_ccw != 0) || (side == -1 && source_ccw == 0);
    const pt2 s0 = elem_start(source[0]);
    // A distance of 5 gives a test circle of 4.9; at 0.05 the margin would make it negative, so
    // half the distance, 0.025, is used.
    double rr = distance - filter_circle_margin;
    if (rr < 0.0) rr = distance / 2.0;
    const pocket_element circ = circle_at(s0, rr);
    pocket_element* write = ptrs[0];
    int kept = 0;
    for (int k = 0; k < piece_count; ++k) {
        const pocket_element* p = ptrs[k];
        const int m = counts[k];
        bool reject = m <= 0;
        if (!reject) {
            // The crossing test writes into the shared work.crossing_buffer, so records a caller
            // still needs must not be kept there.
            reject = pt2_dist(elem_start(p[0]), elem_end(p[m - 1])) > filter_closed_tol ||
                     contour_intersect(p, m, source, source_count, g_pocket_state.work.crossing_buffer,
                                       crossing_buffer_max) != 0 ||
                     (inward && contour_inside(source, source_count, p, m) != 0);
        }
        // This containment test is left out for distances up to 0.5.
        if (!reject && distance > filter_swallow_distance && inward &&
            contour_inside(p, m, source, source_count) == 0) {
            reject = true;
        }
        if (!reject) {
            reject = circle_cuts_contour(&circ, p, m) == 1 ||
                     pt2_dist(elem_end(p[0]), s0) < distance - filter_first_end_margin ||
                     (rest_check != 0 && rest_start_outside_circle(p, m) == 0);
        }
        // A bound below epsilon switches this test off. Only the start points of the elements are
        // measured.
        if (!reject && g_pocket_state.pocket_bound >= g_pocket_state.pocket_epsilon) {
            for (int i = 0; i < m && !reject; ++i) {
                if (pt2_dist(elem_start(p[i]), g_pocket_state.pocket_centre) > g_pocket_state.pocket_bound) {
                    pocket_report_error(pocket_error_too_many_elements);
                    reject = true;
                }
            }
        }
        if (reject) continue;
        // The forward copy works on overlapping ranges because the target lies before the source,
        // which requires the pieces to stand in buffer order.
        if (write != p) std::copy(p, p + m, write);
        ptrs[kept] = write;
        counts[kept] = m;
        write += m;
        ++kept;
    }
    ptrs[kept] = write;
    if (out_end != nullptr) *out_end = write;
    return kept;
}

// For a MAIN box of 60 by 80, a tool radius of 5 and no allowance the bound is 50 + 20 + 0.1 =
// 70.1. On failure the old centre and bound remain.
int pocket_bound_init() {
    layer_entry h{};
    if (layer_get_header("MAIN", &h, 0) < 0 || h.count <= 0 || h.elems == nullptr) return -1;
    pt2 mn{};
    pt2 mx{};
    contour_bbox(h.elems, h.count, &mn, &mx);
    g_pocket_state.pocket_centre = {(mn.x + mx.x) * 0.5, (mn.y + mx.y) * 0.5};
    g_pocket_state.pocket_bound = 0.5 * pt2_dist(mn, mx) + bound_tool_factor * g_pocket_state.pocket_tool_radius +
                                   g_pocket_state.pocket_contour_allowances[0] + bound_margin;
    return 1;
}

}  // namespace tarnwick
