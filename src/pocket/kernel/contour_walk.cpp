// Pieces of a contour between its crossings and the loop walk over them. A crossing's position
// on the walked contour is its element number on the walked side and, within that element, the
// order of elem_point_after. Every piece is written into a caller buffer whose room is checked
// before a single element is copied.
#include "pocket/kernel/contour_walk.h"

#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {
namespace {

// Internal result of a piece that does not fit the room left in the output buffer.
constexpr int piece_too_long = -3;

// Element numbers in a crossing count from 1, so number h is e[h - 1] in the array. A key other
// than 1 selects the second element.
int side_elem(const pocket_crossing& r, int key) { return key == 1 ? r.first : r.second; }

pt2 rec_point(const pocket_crossing& r) { return {r.x, r.y}; }

// Keeps the best candidate of a search: the smallest element number, within one element the
// crossing that comes first along it.
struct candidate_pick {
    const pocket_element* e;
    const pocket_crossing* recs;
    int best = -1;
    int best_h = 0;

    // The caller must have checked that h is in 1..n, because e is indexed with h - 1. With offers
    // on elements 5, 3 and 3 the first 3 replaces the 5, and the second 3 wins only when the
    // current best lies after it. On a tie the earlier offer stays.
    void offer(int i, int h) {
        if (best < 0 || h < best_h ||
            (h == best_h &&
             elem_point_after(&e[h - 1], rec_point(recs[best]), rec_point(recs[i])) == 1)) {
            best = i;
            best_h = h;
        }
    }
};

bool valid_current(const pocket_element* e, int n, const pocket_crossing* recs, int count,
                   int current) {
    return e != nullptr && n > 0 && recs != nullptr && current >= 0 && current < count;
}

// Returns the end crossing's index, -1 when there is no next crossing, or piece_too_long. The end
// element needs no range check, since isect_next_along accepts only elements 1 to n.
int piece_between(const pocket_element* e, int n, int key, const pocket_crossing* recs, int count,
                  int start, pocket_element* out, int* out_count, int room) {
    *out_count = 0;
    int end = 0;
    const int r = isect_next_along(e, n, key, recs, count, start, &end);
    if (r == 0) return -1;
    int d = side_elem(recs[start], key);
    if (d < 1 || d > n) return -1;
    const pt2 sp = rec_point(recs[start]);
    const pt2 ep = rec_point(recs[end]);
    // A start point outside the extent of its own element begins the piece at the following
    // element. d can then be n + 1, which leaves the first copy loop of a wrapped piece empty.
    if (pt_on_elem(sp, &e[d - 1]) == 0) ++d;
    const int f = side_elem(recs[end], key);
    int m = 0;
    if (r == 1) {
        // After the step above d may exceed f. With both crossings on element 4 and d moved to 5,
        // nothing is copied and the end index is returned with a count of 0.
        if (f >= d) {
            if (f - d + 1 > room) return piece_too_long;
            for (int k = d; k <= f; ++k) out[m++] = e[k - 1];
        }
    } else {
        // A wrapped piece is the tail d..n followed by the head 1..f. For n = 10, d = 8 and f = 2
        // that is 3 + 2 = 5 elements, and this sum is compared with the room.
        if ((n - d + 1) + f > room) return piece_too_long;
        for (int k = d; k <= n; ++k) out[m++] = e[k - 1];
        for (int k = 1; k <= f; ++k) out[m++] = e[k - 1];
    }
    if (m > 0) {
        (void)elem_set_point(&out[0], sp, 1);
        (void)elem_set_point(&out[m - 1], ep, 2);
        // When the wrapped piece ends right at the contour's start point, its last element has
        // been cut to zero length, so it is dropped from the count.
        if (r == -1 && elem_is_degenerate(&out[m - 1]) != 0) --m;
    }
    *out_count = m;
    return end;
}

// With found 0 the piece runs to recs[0] and index is ignored. The copy goes forward in element
// numbers without wrapping, so an end element before the start element is refused.
int piece_to_next(const pocket_element* e, int n, int key, const pocket_crossing* recs, int count,
                  int current, pocket_element* out, int* out_count, int found, int index,
                  int room) {
    *out_count = 0;
    if (found != 0 && (index < 0 || index >= count)) return -1;
    const pocket_crossing& cur = recs[current];
    const pocket_crossing& end = found != 0 ? recs[index] : recs[0];
    const int first = side_elem(cur, key);
    // The state of the end crossing tells on which of its two elements the piece arrives: second
    // for a nonzero state, first for zero. The way back to recs[0] uses its second element
    // whatever its state.
    const int last = found == 0 || end.state != 0 ? end.second : end.first;
    if (last < first || first < 1 || last > n) return -1;
    const int m = last - first + 1;
    if (m > room) return piece_too_long;
    for (int k = 0; k < m; ++k) out[k] = e[first - 1 + k];
    (void)elem_set_point(&out[0], rec_point(cur), 1);
    (void)elem_set_point(&out[m - 1], rec_point(end), 2);
    *out_count = m;
    // A gap wider than piece_joint_gap must be closed by elems_join_collinear or the piece fails.
    // The count is already set by then, so a caller has to test the result before using out_count.
    for (int k = 1; k < m; ++k) {
        if (pt2_dist(elem_end(out[k - 1]), elem_start(out[k])) > piece_joint_gap &&
            elems_join_collinear(&out[k - 1], &out[k]) != 1)
            return -1;
    }
    return found != 0 ? index : 0;
}

int piece_next(const pocket_element* e, int n, int key, const pocket_crossing* recs, int count,
               int current, pocket_element* out, int* out_count, int room) {
    int index = 0;
    const int found = isect_next_unvisited(e, n, key, recs, count, current, &index);
    // When the search finds nothing, found is 0 and the piece is formed back to the first
    // crossing, so this step does not fail merely because no unvisited crossing is left.
    int r = piece_to_next(e, n, key, recs, count, current, out, out_count, found, index, room);
    if (r < 0) return r;
    *out_count = contour_clean(out, *out_count);
    const int m = *out_count;
    if (m < 3) return r;
    const pt2 sp = elem_start(out[0]);
    // Elements 0 and 1 are left out of the test, because element 0 starts at sp and element 1
    // directly follows it. Only a later element coming within pocket_epsilon of sp counts as
    // closing.
    for (int k = 2; k < m; ++k) {
        if (pt_elem_dist(sp, &out[k], nullptr) < g_pocket_state.pocket_epsilon) {
            // The piece would close on itself before the next crossing: run back to the first.
            r = piece_to_next(e, n, key, recs, count, current, out, out_count, 0, 0, room);
            if (r < 0) return r;
            *out_count = contour_clean(out, *out_count);
            // The second call has overwritten out with a new piece, so m and the remaining
            // iterations no longer describe it.
            break;
        }
    }
    return r;
}

}  // namespace

// Searches in two passes, first ahead of the current crossing and then, on a closed contour, from
// the start up to it. The sign of the result tells piece_between whether to copy one run or two.
int isect_next_along(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                     int count, int current, int* index) {
    if (!valid_current(e, n, recs, count, current) || index == nullptr) return 0;
    const int d = side_elem(recs[current], key);
    const pt2 cp = rec_point(recs[current]);
    candidate_pick pick{e, recs};
    for (int i = 0; i < count; ++i) {
        const int h = side_elem(recs[i], key);
        if (i == current || recs[i].state != 1 || h < 1 || h > n || h < d) continue;
        // On the current element a crossing must be strictly ahead. elem_point_after gives 2 for
        // equal positions, so a crossing at the same place is left to the wrapped pass.
        if (h == d && elem_point_after(&e[d - 1], rec_point(recs[i]), cp) != 1) continue;
        pick.offer(i, h);
    }
    if (pick.best >= 0) {
        *index = pick.best;
        return 1;
    }
    if (contour_is_closed(e, n) == 0) return 0;
    for (int i = 0; i < count; ++i) {
        const int h = side_elem(recs[i], key);
        if (i == current || recs[i].state != 1 || h < 1 || h > n || h > d) continue;
        // This is the complement of the first pass: on element d only crossings that are not ahead
        // remain. The pick is still empty here, as a hit in the first pass has already returned.
        if (h == d && elem_point_after(&e[d - 1], rec_point(recs[i]), cp) == 1) continue;
        pick.offer(i, h);
    }
    if (pick.best < 0) return 0;
    *index = pick.best;
    return -1;
}

int contour_piece_between(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int start, pocket_element* out, int* out_count) {
    if (out == nullptr || out_count == nullptr) return -1;
    *out_count = 0;
    if (!valid_current(e, n, recs, count, start)) return -1;
    const int r = piece_between(e, n, key, recs, count, start, out, out_count, pocket_work_max);
    // Index 0 is a valid end crossing, so callers must test for a negative result. piece_too_long
    // is folded into -1 and cannot be told apart from other failures.
    return r < 0 ? -1 : r;
}

int isect_next_unvisited(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                         int count, int current, int* index) {
    if (!valid_current(e, n, recs, count, current) || index == nullptr) return 0;
    const pocket_crossing& cur = recs[current];
    const int b = side_elem(cur, key);
    const int a = side_elem(cur, other_side(key));
    candidate_pick pick{e, recs};
    for (int i = 0; i < count; ++i) {
        const pocket_crossing& p = recs[i];
        // With key 1 the state test skips crossings of state 1; with key 2 it coincides with the
        // visited test.
        if (i == current || p.state == crossing_state_visited || p.state == key ||
            isect_same_point(&p, &cur) != 0)
            continue;
        const int h = p.state == 1 ? p.second : p.first;
        // The search never goes back before element b. If the crossing's other element a comes
        // later, it also ends the range: b = 3 and a = 9 search elements 3 to 9, while b = 9 and a
        // = 3 search 9 to n.
        if (h < 1 || h > n || h < b || (b < a && h > a)) continue;
        if (h == b && elem_point_after(&e[b - 1], rec_point(p), rec_point(cur)) != 1) continue;
        pick.offer(i, h);
    }
    if (pick.best < 0) return 0;
    *index = pick.best;
    return 1;
}

int contour_piece_to_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int current, pocket_element* out, int* out_count, int found,
                          int index) {
    if (out == nullptr || out_count == nullptr) return -1;
    *out_count = 0;
    if (!valid_current(e, n, recs, count, current)) return -1;
    const int r = piece_to_next(e, n, key, recs, count, current, out, out_count, found, index,
                                pocket_work_max);
    return r < 0 ? -1 : r;
}

int contour_piece_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                       int count, int current, pocket_element* out, int* out_count) {
    if (out == nullptr || out_count == nullptr) return -1;
    *out_count = 0;
    if (!valid_current(e, n, recs, count, current)) return -1;
    const int r = piece_next(e, n, key, recs, count, current, out, out_count, pocket_work_max);
    return r < 0 ? -1 : r;
}

// Steps from crossing to crossing with piece_next and appends each piece behind the last.
// Crossings reached are marked visited, which removes them from later searches, so recs is changed
// by the walk.
pocket_element* contour_trace_loop(pocket_crossing* recs, int count, const pocket_element* e,
                                   int n, pocket_element* out) {
    if (out == nullptr) return nullptr;
    // Returning out itself means a loop of zero elements, even if pieces were already written
    // there. offset_invalid carries the failure to the rest of the kernel state.
    auto give_up = [&]() {
        if (recs != nullptr && count > 0) recs[0].state = crossing_state_visited;
        g_pocket_state.offset_invalid = 1;
        return out;
    };
    if (!valid_current(e, n, recs, count, 0)) return give_up();
    int key = recs[0].state != 0 ? 1 : 2;
    int m = 0;
    int r = piece_next(e, n, key, recs, count, 0, out, &m, pocket_work_max);
    if (r == piece_too_long) {
        pocket_report_error(pocket_error_loop_too_long);
        return nullptr;
    }
    // On the first step a result of 0 means the piece has come back to the first crossing, so it
    // is the whole loop and must reach the minimum length.
    if (r < 0 || (r == 0 && contour_length(out, m) < piece_min_length)) return give_up();
    int total = m;
    for (;;) {
        const int p = r;
        // The old state must be read before it is overwritten, because it selects the next side. A
        // nonzero state means the piece arrived on the second element and the walk leaves on the
        // first; zero means the reverse.
        const int previous = recs[p].state;
        recs[p].state = crossing_state_visited;
        key = previous != 0 ? 1 : 2;
        if (isect_same_point(&recs[p], &recs[0]) != 0) {
            recs[0].state = crossing_state_visited;
            return out + total;
        }
        // Each piece must fit the room the loop has left in the work array.
        r = piece_next(e, n, key, recs, count, p, out + total, &m, pocket_work_max - total);
        if (r == piece_too_long) {
            pocket_report_error(pocket_error_loop_too_long);
            return nullptr;
        }
        if (r < 0) return give_up();
        total += m;
    }
}

int contour_inside_probe(const pocket_element* a, int na, const pocket_element* b, int nb,
                         double tol, int* decided) {
    if (decided != nullptr) *decided = 0;
    if (a == nullptr || b == nullptr || na <= 0 || nb <= 0) return 0;
    // The clearance shrinks for small geometry. With tol = 0.2 a tool radius below 1.0 gives 0.04;
    // otherwise a contour of length 1.0, being shorter than 2.0, gives 0.1.
    double t = tol;
    if (g_pocket_state.pocket_tool_radius < 1.0) {
        t = 0.2 * tol;
    } else {
        const double length = contour_length(a, na);
        if (length < 10.0 * tol) t = 0.1 * length;
    }
    // Midpoints are tried from the middle element to the last one, and the first that is clear of
    // B decides for the whole of A. For na = 1 that is element 0.
    for (int i = na / 2; i < na; ++i) {
        pt2 m{};
        if (elem_get_point(&a[i], &m, 3) == 0 || pt_contour_min_dist(m, b, nb) < t) continue;
        bool on_b = false;
        for (int k = 0; k < nb && !on_b; ++k) on_b = pt_on_elem_exact(m, &b[k]) != 0;
        if (on_b) continue;
        if (decided != nullptr) *decided = 1;
        return point_in_contour_winding(b, nb, m);
    }
    return 0;
}

// The finer tolerance is used only when no midpoint was clear enough at the coarse one. A result
// of 0 means outside or still undecided; callers needing the difference must use
// contour_inside_probe.
int contour_inside(const pocket_element* a, int na, const pocket_element* b, int nb) {
    int decided = 0;
    const int r = contour_inside_probe(a, na, b, nb, inside_probe_tol, &decided);
    if (decided != 0) return r;
    return contour_inside_probe(a, na, b, nb, inside_probe_tol_fine, &decided);
}

// Length from the start of element pos.elem to pos.p.
double length_into(const pocket_element* contour, const contour_pos* pos) {
    // pos->elem counts from 0 here and in contour_copy_between, unlike the element numbers in
    // crossings and those contour_next_near_elem returns.
    return elem_length_to_point(&contour[pos->elem], pos->p, nullptr);
}

// Element e from the point a to its end, or from its start to b.
pocket_element elem_from(const pocket_element& e, pt2 a) {
    pocket_element c = e;
    (void)elem_set_point(&c, a, 1);
    return c;
}
pocket_element elem_to(const pocket_element& e, pt2 b) {
    pocket_element c = e;
    (void)elem_set_point(&c, b, 2);
    return c;
}

// 1 when "to" lies on the same element as "from" and ahead of it.
bool ahead_on_same(const pocket_element* contour, const contour_pos* from, const contour_pos* to) {
    return to->elem == from->elem && length_into(contour, to) > length_into(contour, from);
}

// If "to" is not ahead on the same element, the copy goes round the ring. For n = 5, from element
// 3 to 1 gives 3, 4, 0, 1; from 3 to a point not ahead on 3 gives n + 1 = 6 elements before
// clean-up.
int contour_copy_between(pocket_element* out, const pocket_element* contour, int n,
                         const contour_pos* from, const contour_pos* to) {
    if (out == nullptr || contour == nullptr || n <= 0) return 0;
    int m = 0;
    if (ahead_on_same(contour, from, to)) {
        out[m++] = elem_to(elem_from(contour[from->elem], from->p), to->p);
    } else {
        out[m++] = elem_from(contour[from->elem], from->p);
        for (int k = (from->elem + 1) % n; k != to->elem; k = (k + 1) % n) out[m++] = contour[k];
        out[m++] = elem_to(contour[to->elem], to->p);
    }
    return contour_clean(out, m);
}

}  // namespace tarnwick
