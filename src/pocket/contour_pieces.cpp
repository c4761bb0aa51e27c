// Pieces and loops. Positions of records on the walked contour compare by element number and,
// within one element, by the order of their points along it. The loop walk continues at every
// record on the branch its state selects and marks the record visited, so it ends after at
// most one step per record.
#include "pocket/contour_pieces.h"

#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "pocket/contour_clean.h"
#include "pocket/contour_offset_raw.h"
#include "pocket/contour_orient.h"
#include "pocket/layer.h"
#include "pocket/pocket_state.h"

namespace tarnwick {

namespace {

// Largest difference in x or in y between the end of one element and the start of the next that
// still passes as joined.
constexpr double piece_gap_max = 0.001;
constexpr double piece_short = 0.001;
constexpr double inside_tol_first = 0.2;
constexpr double inside_tol_second = 0.02;

// Any key other than 1 selects the second element, so keys must be 1 or 2; 3 - key then gives the
// other element of the same crossing.
int elem_no(const pocket_crossing& r, int key) { return key == 1 ? r.first : r.second; }
pt2 rec_pt(const pocket_crossing& r) { return {r.x, r.y}; }
bool same_pt(pt2 a, pt2 b) { return eq_tol(a.x, b.x) && eq_tol(a.y, b.y); }

// True when p comes after q on element h (1-based) of the contour.
bool after_on(const pocket_element* e, int h, pt2 p, pt2 q) {
    return elem_point_after(&e[h - 1], p, q) == 1;
}

// Copies elements from..to (1-based, inclusive, to may wrap past n when wrap) into out.
bool copy_run(const pocket_element* e, int n, int from, int to, bool wrap, std::vector<pocket_element>& out) {
    out.clear();
    auto put = [&](int i) {
        // The cap matches the room callers must give in out, which is why write_out can copy
        // without a check of its own.
        if (out.size() >= static_cast<std::size_t>(pocket_work_max)) return false;
        out.push_back(e[i - 1]);
        return true;
    };
    if (!wrap) {
        for (int i = from; i <= to; ++i) {
            if (!put(i)) return false;
        }
        return true;
    }
    for (int i = from; i <= n; ++i) {
        if (!put(i)) return false;
    }
    for (int i = 1; i <= to; ++i) {
        if (!put(i)) return false;
    }
    return true;
}

int write_out(const std::vector<pocket_element>& v, pocket_element* out, int* out_count) {
    const int m = static_cast<int>(v.size());
    for (int i = 0; i < m; ++i) out[i] = v[static_cast<std::size_t>(i)];
    *out_count = m;
    return m;
}

}  // namespace

// Searches in two passes, first ahead of the current record and then, on a closed contour, from
// the contour's start up to it. Both passes keep the record with the lowest element number and, on
// equal elements, the one that comes first along it.
int isect_next_along(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                     int count, int current, int* out_index) {
    if (e == nullptr || recs == nullptr || out_index == nullptr || current < 0 || current >= count) return 0;
    const int d = elem_no(recs[current], key);
    const pt2 cp = rec_pt(recs[current]);
    int best = -1;
    auto better = [&](int i) {
        if (best < 0) return true;
        const int hi = elem_no(recs[i], key);
        const int hb = elem_no(recs[best], key);
        if (hi != hb) return hi < hb;
        return after_on(e, hi, rec_pt(recs[best]), rec_pt(recs[i]));
    };
    for (int i = 0; i < count; ++i) {
        if (i == current || recs[i].state != 1) continue;
        const int h = elem_no(recs[i], key);
        if (h == 0 || h < d || h > n) continue;
        // On the current record's own element only points strictly behind it in walking order
        // qualify; those before it are left to the wrapped pass.
        if (h == d && !after_on(e, h, rec_pt(recs[i]), cp)) continue;
        if (better(i)) best = i;
    }
    if (best >= 0) {
        *out_index = best;
        return 1;
    }
    if (contour_is_closed(e, n) == 0) return 0;
    // The wrapped pass takes what the first one skipped. With the current record on element 3 and
    // others on 1 and 2, it picks the one on 1 and returns -1.
    for (int i = 0; i < count; ++i) {
        if (i == current || recs[i].state != 1) continue;
        const int h = elem_no(recs[i], key);
        if (h == 0 || h > d || h > n) continue;
        if (h == d && after_on(e, h, rec_pt(recs[i]), cp)) continue;
        if (better(i)) best = i;
    }
    if (best >= 0) {
        *out_index = best;
        return -1;
    }
    return 0;
}

int contour_piece_between(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int start, pocket_element* out, int* out_count) {
    if (out == nullptr || out_count == nullptr) return -1;
    *out_count = 0;
    int end = -1;
    const int how = isect_next_along(e, n, key, recs, count, start, &end);
    if (how == 0) return -1;
    int d = elem_no(recs[start], key);
    const pt2 sp = rec_pt(recs[start]);
    // When the start point does not lie on its recorded element, the piece begins with the
    // following element instead.
    if (d >= 1 && d <= n && pt_on_elem(sp, &e[d - 1]) == 0) ++d;
    const int f = elem_no(recs[end], key);
    std::vector<pocket_element> v;
    const bool wrap = how == -1;
    // Stepping d forward can carry it past the end record's element. The piece is then empty, with
    // count 0, but the end index is still returned as a success.
    if (!wrap && f < d) return end;
    // A wrapped run joins the contour's tail to its head: with n 6, d 5 and f 2 it copies elements
    // 5, 6, 1 and 2.
    if (!copy_run(e, n, d, f, wrap, v)) return -1;
    if (v.empty()) return end;
    (void)elem_set_point(&v.front(), sp, 1);  // lines and arcs always take a point
    (void)elem_set_point(&v.back(), rec_pt(recs[end]), 2);
    // A crossing right at the start of its element leaves a last element without length, which a
    // wrapped piece drops as long as another element remains.
    if (wrap && v.size() > 1 && elem_is_degenerate(&v.back()) != 0) v.pop_back();
    (void)write_out(v, out, out_count);
    return end;
}

// Finds the nearest record ahead that the loop walk may still use. State 2 means visited; of the
// others, state 1 is placed by its second element and state 0 by its first. With key 1 the records
// in state 1 are passed over as well.
int isect_next_unvisited(const pocket_element* e, int key, const pocket_crossing* recs, int count,
                         int current, int* out_index) {
    if (e == nullptr || recs == nullptr || out_index == nullptr || current < 0 || current >= count) return 0;
    const int b = elem_no(recs[current], key);
    const int a = elem_no(recs[current], 3 - key);
    const pt2 cp = rec_pt(recs[current]);
    int best = -1;
    int best_h = 0;
    for (int i = 0; i < count; ++i) {
        const pocket_crossing& p = recs[i];
        if (p.state == 2 || p.state == key || i == current || same_pt(rec_pt(p), cp)) continue;
        const int h = p.state == 1 ? p.second : p.first;
        // The chain crosses itself at the current record on elements b and a. Leaving on the lower
        // one, the walk is back at that point on a, so records beyond a do not count: with b 3 and
        // a 8, elements 3 to 8 qualify and 9 does not.
        if (h == 0 || h < b || (b < a && h > a)) continue;
        if (h == b && !after_on(e, h, rec_pt(p), cp)) continue;
        if (best < 0 || h < best_h || (h == best_h && after_on(e, h, rec_pt(recs[best]), rec_pt(p)))) {
            best = i;
            best_h = h;
        }
    }
    if (best < 0) return 0;
    *out_index = best;
    return 1;
}

// Cuts the chain from the current record to its end record without wrapping. Without a found
// record the end is record 0, taken on its second element.
int contour_piece_to_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int current, pocket_element* out, int* out_count, int found,
                          int index) {
    if (e == nullptr || recs == nullptr || out == nullptr || out_count == nullptr || count <= 0) return -1;
    *out_count = 0;
    const int ei = elem_no(recs[current], key);
    const pocket_crossing& end = found != 0 ? recs[index] : recs[0];
    const int f = (found == 0 || end.state != 0) ? end.second : end.first;
    // The end element may equal the start element, which gives a single element trimmed at both
    // ends, but it may not come before it: from 6 to 4 fails.
    if (f < ei || ei < 1 || f > n) return -1;
    std::vector<pocket_element> v;
    if (!copy_run(e, n, ei, f, false, v)) return -1;
    (void)elem_set_point(&v.front(), rec_pt(recs[current]), 1);
    (void)elem_set_point(&v.back(), rec_pt(end), 2);
    // Neighbours whose ends differ by more than 0.001 in x or y are accepted only if
    // elems_join_collinear returns non-zero; otherwise the whole piece is refused.
    for (std::size_t i = 1; i < v.size(); ++i) {
        const pt2 t = elem_end(v[i - 1]);
        const pt2 s = elem_start(v[i]);
        if (std::fabs(t.x - s.x) > piece_gap_max || std::fabs(t.y - s.y) > piece_gap_max) {
            if (elems_join_collinear(&v[i - 1], &v[i]) == 0) return -1;
        }
    }
    (void)write_out(v, out, out_count);
    return found != 0 ? index : 0;
}

int contour_piece_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                       int count, int current, pocket_element* out, int* out_count) {
    int index = 0;
    const int found = isect_next_unvisited(e, key, recs, count, current, &index);
    int res = contour_piece_to_next(e, n, key, recs, count, current, out, out_count, found, index);
    if (res < 0) return res;
    *out_count = contour_clean(out, *out_count);
    // A piece that touches its own start again has closed before reaching the found record, so it
    // is cut anew to end at record 0. The test begins with the third element because the first one
    // starts at that very point.
    if (found != 0 && *out_count >= 3) {
        const pt2 s = elem_start(out[0]);
        bool early = false;
        for (int i = 2; i < *out_count && !early; ++i) {
            pt2 near{};
            early = pt_elem_dist(s, &out[i], &near) < pocket_epsilon;
        }
        if (early) {
            res = contour_piece_to_next(e, n, key, recs, count, current, out, out_count, 0, 0);
            if (res < 0) return res;
            *out_count = contour_clean(out, *out_count);
        }
    }
    return res;
}

pocket_element* contour_trace_loop(pocket_crossing* recs, int count, const pocket_element* e,
                                   int n, pocket_element* out) {
    if (recs == nullptr || e == nullptr || out == nullptr || count <= 0) return out;
    // Steps already appended may remain in out after a failure; the returned pointer equals out,
    // so they count as no elements.
    auto fail = [&]() {
        recs[0].state = 2;
        offset_invalid = 1;
        return out;
    };
    std::vector<pocket_element> step;
    // A step is an unwrapped run of the chain, so it never holds more than n elements.
    if (!capacity_reserve(step, static_cast<std::size_t>(n) + 2)) return fail();
    step.resize(static_cast<std::size_t>(n) + 2);
    int key = recs[0].state != 0 ? 1 : 2;
    int m = 0;
    int res = contour_piece_next(e, n, key, recs, count, 0, step.data(), &m);
    // A first piece that leads straight back to record 0 and is shorter than 0.001 encloses
    // nothing worth keeping as a loop.
    if (res < 0 || (res == 0 && contour_length(step.data(), m) < piece_short)) return fail();
    int total = 0;
    auto append = [&]() {
        if (total + m > pocket_work_max) return false;
        for (int i = 0; i < m; ++i) out[total + i] = step[static_cast<std::size_t>(i)];
        total += m;
        return true;
    };
    if (!append()) {
        pocket_report_error(pocket_error_too_many_elements);
        return nullptr;
    }
    const pt2 start = rec_pt(recs[0]);
    for (int guard = 0; guard <= count; ++guard) {
        const int p = res;
        // The state must be read before the record is marked visited, as it decides the branch on
        // which the walk goes on.
        const int prev_state = recs[p].state;
        recs[p].state = 2;
        key = prev_state != 0 ? 1 : 2;
        // The loop closes by position and not by index, so another record at the same point as
        // record 0 ends it too; record 0 is then marked as well.
        if (same_pt(rec_pt(recs[p]), start)) {
            recs[0].state = 2;
            return out + total;
        }
        res = contour_piece_next(e, n, key, recs, count, p, step.data(), &m);
        if (res < 0) return fail();
        if (!append()) {
            pocket_report_error(pocket_error_too_many_elements);
            return nullptr;
        }
    }
    return fail();
}

int contour_inside_probe(const pocket_element* a, int na, const pocket_element* b, int nb,
                         double tol, int* decided) {
    if (decided != nullptr) *decided = 0;
    if (a == nullptr || b == nullptr || na <= 0 || nb <= 0) return 0;
    double t = tol;
    // Small tools and short contours get a narrower margin, as the full one could rule out each
    // probe. A tol of 0.2 becomes 0.04 for a radius below 1; with a larger radius, a contour of
    // length 1.5 gets 0.15.
    if (pocket_tool_radius < 1.0) {
        t = 0.2 * tol;
    } else {
        const double len = contour_length(a, na);
        if (len < 10.0 * tol) t = 0.1 * len;
    }
    // Probes run from the middle element to the last, so with na 6 they use indices 3, 4 and 5. A
    // probe nearer to b than t, or on it, is passed over because its winding number would be
    // unreliable.
    for (int i = na / 2; i < na; ++i) {
        pt2 m{};
        if (elem_get_point(&a[i], &m, 3) == 0) continue;
        if (pt_contour_min_dist(m, b, nb) < t) continue;
        bool on = false;
        for (int k = 0; k < nb && !on; ++k) on = pt_on_elem_exact(m, &b[k]) != 0;
        if (on) continue;
        if (decided != nullptr) *decided = 1;
        return point_in_contour_winding(b, nb, m);
    }
    return 0;
}

// The finer tolerance is tried only when no probe was decisive at the first. A result of 0 can
// therefore also mean that neither attempt decided.
int contour_inside(const pocket_element* a, int na, const pocket_element* b, int nb) {
    int decided = 0;
    const int w = contour_inside_probe(a, na, b, nb, inside_tol_first, &decided);
    if (decided != 0) return w;
    return contour_inside_probe(a, na, b, nb, inside_tol_second, &decided);
}

}  // namespace tarnwick
