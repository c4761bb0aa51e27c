// Nearest points and the forward link search (see ring_link.h).
#include "pocket/kernel/ring_link.h"

#include <cmath>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/elem_isect.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/tolerances.h"

namespace tarnwick {

namespace {

// Collects point pairs with their distances so that one tolerance-aware choice is made at the end.
// The callers here add four end-point pairs and at most four more, so the 16 slots are enough.
struct candidate_set {
    double d[16];
    pt2 a[16];
    pt2 b[16];
    int n = 0;
    void add(double dist, pt2 pa, pt2 pb) {
        if (n < 16) {
            d[n] = dist;
            a[n] = pa;
            b[n] = pb;
            ++n;
        }
    }
    // min_index_tol decides between near-equal distances. Either output may be null; an empty set
    // gives 0.0 and leaves both outputs as they were.
    double pick(pt2* pa, pt2* pb) const {
        if (n == 0) return 0.0;
        const int i = min_index_tol(d, n);
        if (pa != nullptr) *pa = a[i];
        if (pb != nullptr) *pb = b[i];
        return d[i];
    }
};

// The four end-point candidates: start of e1 to e2, start of e2 to e1, end of e2 to e1, end of
// e1 to e2; the outputs keep e1's point first.
void end_candidates(const pocket_element* e1, const pocket_element* e2, candidate_set& c) {
    // q receives the nearest point on the element being measured against. It is therefore passed
    // second when the end point belongs to e1 and first when it belongs to e2.
    pt2 q{};
    const pt2 s1 = elem_start(*e1), t1 = elem_end(*e1);
    const pt2 s2 = elem_start(*e2), t2 = elem_end(*e2);
    double d = pt_elem_dist(s1, e2, &q);
    c.add(d, s1, q);
    d = pt_elem_dist(s2, e1, &q);
    c.add(d, q, s2);
    d = pt_elem_dist(t2, e1, &q);
    c.add(d, q, t2);
    d = pt_elem_dist(t1, e2, &q);
    c.add(d, t1, q);
}

}  // namespace

// End points are enough here: the smallest distance between two segments that do not cross is
// reached at an end of one of them.
double line_line_nearest(const pocket_element* l1, const pocket_element* l2, pt2* p1, pt2* p2) {
    candidate_set c;
    end_candidates(l1, l2, c);
    return c.pick(p1, p2);
}

// Adds to the end-point pairs the perpendicular case, where the nearest points lie inside both
// elements. For a line from (-5,10) to (5,10) and an arc of radius 4 about the origin that covers
// (0,4), the foot is (0,10), the radial meets the arc at (0,4) and the candidate distance is 6.
double line_arc_nearest(const pocket_element* line, const pocket_element* arc, pt2* pl, pt2* pa) {
    candidate_set c;
    end_candidates(line, arc, c);
    const pt2 centre{arc->cx, arc->cy};
    double fx = 0.0, fy = 0.0;
    // When the centre lies on the line, the foot coincides with it and the radial would have no
    // length or direction, so the perpendicular case is left out.
    const bool off =
        pt_elem_dist(centre, line, nullptr) > g_pocket_state.pocket_epsilon || !pt_in_line_extent(centre, line);
    if (off && line_foot_point(line, centre, &fx, &fy) != 0 && pt_in_line_extent({fx, fy}, line)) {
        const pocket_element radial = elem_make_line(fx, fy, centre.x, centre.y, 0);
        pt2 hits[2]{};
        const int k = elem_intersect_line_arc(&radial, arc, hits);
        for (int i = 0; i < k && i < 2; ++i) c.add(pt2_dist({fx, fy}, hits[i]), {fx, fy}, hits[i]);
    }
    return c.pick(pl, pa);
}

// Besides the end points, the nearest points can lie where the axis through both centres meets the
// arcs. With radius 3 about (0,0) and radius 2 about (10,0), the facing points are x = 3 and x =
// 8, which gives a distance of 5 if both arcs cover them.
double arc_arc_nearest(const pocket_element* a1, const pocket_element* a2, pt2* p1, pt2* p2) {
    candidate_set c;
    end_candidates(a1, a2, c);
    const pt2 c1{a1->cx, a1->cy}, c2{a2->cx, a2->cy};
    // Equal centres give no axis. Concentric arcs keep a constant gap where they overlap, and an
    // overlap begins and ends at an end point, so the end candidates cover this case.
    if (!pt2_equal(c1, c2)) {
        const pocket_element axis = elem_make_line(c1.x, c1.y, c2.x, c2.y, 0);
        pt2 on1[2]{}, on2[2]{};
        int n1 = 0, n2 = 0;
        pt2 q1{}, q2{};
        // The intersection is taken with the full circle, so a point counts only if it also lies
        // in the arc's extent.
        if (line_circle_intersection(&axis, a1, &q1, &q2) > 0) {
            if (pt_in_arc_extent(q1, a1)) on1[n1++] = q1;
            if (pt_in_arc_extent(q2, a1)) on1[n1++] = q2;
        }
        if (line_circle_intersection(&axis, a2, &q1, &q2) > 0) {
            if (pt_in_arc_extent(q1, a2)) on2[n2++] = q1;
            if (pt_in_arc_extent(q2, a2)) on2[n2++] = q2;
        }
        for (int i = 0; i < n1; ++i)
            for (int j = 0; j < n2; ++j) c.add(pt2_dist(on1[i], on2[j]), on1[i], on2[j]);
    }
    return c.pick(p1, p2);
}

double elem_elem_nearest(const pocket_element* e1, const pocket_element* e2, pt2* p1, pt2* p2) {
    pt2 q{};
    // A degenerate element is treated as its start point, which avoids line or arc geometry
    // without a usable direction or radius.
    if (elem_is_degenerate(e1)) {
        const pt2 s = elem_start(*e1);
        const double d = pt_elem_dist(s, e2, &q);
        if (p1 != nullptr) *p1 = s;
        if (p2 != nullptr) *p2 = q;
        return d;
    }
    if (elem_is_degenerate(e2)) {
        const pt2 s = elem_start(*e2);
        const double d = pt_elem_dist(s, e1, &q);
        if (p1 != nullptr) *p1 = q;
        if (p2 != nullptr) *p2 = s;
        return d;
    }
    const bool l1 = elem_is_line(*e1), l2 = elem_is_line(*e2);
    const bool a1 = elem_is_arc(*e1), a2 = elem_is_arc(*e2);
    if (l1 && l2) return line_line_nearest(e1, e2, p1, p2);
    if (l1 && a2) return line_arc_nearest(e1, e2, p1, p2);
    // line_arc_nearest wants the line first, so both the elements and the outputs are swapped; p1
    // still belongs to e1.
    if (a1 && l2) return line_arc_nearest(e2, e1, p2, p1);
    if (a1 && a2) return arc_arc_nearest(e1, e2, p1, p2);
    // A pair that is not made of lines and arcs gives 0.0 and leaves the outputs unset.
    return 0.0;
}

// Scans c once, keeping a running distance r, then uses the recorded candidates, if a store is
// present, to settle near-ties by their order along e. An empty contour gives 0.0 and writes no
// output.
double elem_contour_nearest(const pocket_element* e, const pocket_element* c, int m, pt2* pe,
                            contour_pos* pos) {
    ring_candidate_store* store = g_pocket_state.work.ring_candidates;
    // The store is shared through g_pocket_state, so it holds the candidates of the latest call
    // only.
    if (store != nullptr) store->count = 0;
    double r = 0.0;
    for (int j = 0; j < m; ++j) {
        pt2 a{}, b{};
        const double d = elem_elem_nearest(e, &c[j], &a, &b);
        // r follows the last accepted distance, not the strict minimum. After 2.00, a distance of
        // 2.03 is accepted and r becomes 2.03; 2.10 is then refused because it is not below 2.079.
        if (j == 0 || d < r + ring_near_tie) {
            r = d;
            if (pe != nullptr) *pe = a;
            if (pos != nullptr) *pos = {j + 1, b};
            if (store != nullptr) {
                int k = store->count;
                if (k >= ring_candidates_max) {
                    pocket_report_error(3241);  // the store is full: the last record is overwritten
                    k = ring_candidates_max - 1;
                } else {
                    ++store->count;
                }
                store->points[k] = a;
                store->positions[k] = {j + 1, b};
                store->dists[k] = d;
            }
        }
    }
    // Without a store, the last accepted near-tie stands.
    if (store == nullptr || store->count == 0) return r;
    // Of the near-equal candidates, the one whose point comes first along e.
    int best = -1;
    for (int k = 0; k < store->count; ++k) {
        // Records made while r was still large drop out here: with 5.0 recorded first and r ending
        // at 2.0, 5.0 is not below 2.049.
        if (!(store->dists[k] < r + ring_near_tie)) continue;
        if (best < 0 || elem_point_order(e, store->points[k], store->points[best]) > 0) best = k;
    }
    if (best >= 0) {
        if (pe != nullptr) *pe = store->points[best];
        if (pos != nullptr) *pos = store->positions[best];
    }
    // This is the distance of the last accepted element, which need not be exactly that of the
    // pair chosen from the store.
    return r;
}

double contour_contour_nearest(const pocket_element* c1, int n1, const pocket_element* c2, int n2,
                               pt2* p1, pt2* p2) {
    double best = 0.0;
    for (int i = 0; i < n1; ++i) {
        pt2 a{};
        contour_pos b{};
        const double d = elem_contour_nearest(&c1[i], c2, n2, &a, &b);
        // The strict comparison keeps the first of equal distances, unlike the near-tie rule
        // inside elem_contour_nearest.
        if (i == 0 || d < best) {
            best = d;
            if (p1 != nullptr) *p1 = a;
            if (p2 != nullptr) *p2 = b.p;
        }
    }
    return best;
}

// Searches in travel order: the rest of the from element, the elements up to the end of the array,
// those before the from element, and last the part of that element before the from point. A later
// stage runs only if the earlier ones found nothing. The outputs are written only on success.
int link_search_forward(const pocket_element* c, int n, const pocket_element* c2, int m,
                        const contour_pos* from, const contour_pos* target, double x,
                        contour_pos* leave, contour_pos* entry) {
    if (target != nullptr && target->elem != 0) {
        pocket_report_error(3021);
        return 0;
    }
    if (c == nullptr || n <= 0 || c2 == nullptr || m <= 0 || from == nullptr) return 0;
    contour_pos f{};
    (void)contour_ref_point(from, c, n, &f);
    // Element numbers in a contour_pos are 1-based, with 0 meaning unset; k below is the 0-based
    // index.
    if (f.elem < 1 || f.elem > n) return 0;
    int k = f.elem - 1;
    // A from point at the end of its element leaves nothing of it ahead, so the search begins with
    // the next one, wrapping to index 0.
    if (pt2_equal(f.p, elem_end(c[k]))) k = k + 1 < n ? k + 1 : 0;
    const double within = x + ring_near_tie;
    // Takes a piece of element k as soon as it is near enough, without comparing it with later
    // elements.
    auto try_piece = [&](const pocket_element& piece) {
        pt2 pe{};
        contour_pos pos{};
        const double d = elem_contour_nearest(&piece, c2, m, &pe, &pos);
        if (d >= within) return false;
        *leave = {k + 1, pe};
        *entry = pos;
        return true;
    };
    pocket_element head = c[k];
    // Cutting the copy at the from point keeps the leave point from falling behind it; the ring
    // itself is unchanged.
    if (!pt2_equal(f.p, elem_end(c[k]))) elem_put_start(head, f.p);
    if (try_piece(head)) return 1;
    int best = -1;
    double best_d = 0.0;
    pt2 best_pe{};
    contour_pos best_pos{};
    int after = 0;
    // Keeps the first element within reach and replaces it only for a clear gain. With a best of
    // 1.5, a later 1.4 is refused and 1.3 accepted, since the limit is 1.35. The after counter
    // starts with the first hit and is not reset by an improvement, so the lookahead is bounded in
    // total.
    auto examine = [&](int i) {
        pt2 pe{};
        contour_pos pos{};
        const double d = elem_contour_nearest(&c[i], c2, m, &pe, &pos);
        if (best >= 0) ++after;
        if (d < within && (best < 0 || d < ring_search_better * best_d)) {
            best = i;
            best_d = d;
            best_pe = pe;
            best_pos = pos;
        }
    };
    for (int i = k + 1; i < n && !(best >= 0 && after >= ring_search_lookahead); ++i) examine(i);
    if (best < 0) {
        for (int i = 0; i < k && !(best >= 0 && after >= ring_search_lookahead); ++i) examine(i);
    }
    if (best < 0) {
        // When the from point is the element's start, there is no part before it left to try.
        if (pt2_equal(f.p, elem_start(c[k]))) return 0;
        pocket_element tail = c[k];
        elem_put_end(tail, f.p);
        return try_piece(tail) ? 1 : 0;
    }
    *leave = {best + 1, best_pe};
    *entry = best_pos;
    return 1;
}

// Makes at most one turn round the ring and sums the travel as it goes. leave, entry and *bound
// change only when 1 is returned, so a caller can pass the same bound through several searches to
// keep the shortest.
int link_search_shortest(const pocket_element* c, int n, const pocket_element* c2, int m,
                         const contour_pos* from, const contour_pos* target, double x,
                         contour_pos* leave, contour_pos* entry, double* bound) {
    if (target != nullptr && target->elem != 0) {
        pocket_report_error(3021);
        return 0;
    }
    if (c == nullptr || n <= 0 || c2 == nullptr || m <= 0 || from == nullptr || bound == nullptr)
        return 0;
    contour_pos f{};
    (void)contour_ref_point(from, c, n, &f);
    if (f.elem < 1 || f.elem > n) return 0;
    int k = f.elem - 1;
    if (pt2_equal(f.p, elem_end(c[k]))) k = k + 1 < n ? k + 1 : 0;
    const double within = x + ring_near_tie;
    // Travel along c from the from point: the rest of element k, then whole elements.
    double rest_k = 0.0;
    (void)elem_length_to_point(&c[k], f.p, &rest_k);
    // Here the from point can still equal the end of element k only if that element closes on
    // itself or is the whole ring, so its full length lies ahead.
    if (pt2_equal(f.p, elem_end(c[k]))) rest_k = elem_length(&c[k]);
    double before = 0.0;  // travel to the start of the element under examination
    int best = -1;
    double best_travel = 0.0;
    pt2 best_pe{};
    contour_pos best_pos{};
    double smallest = 0.0;
    for (int step = 0; step < n; ++step) {
        // The index wraps round the ring: with n = 5 and k = 3 the order is 3, 4, 0, 1, 2.
        const int i = (k + step) % n;
        pocket_element piece = c[i];
        if (step == 0 && !pt2_equal(f.p, elem_end(c[k]))) elem_put_start(piece, f.p);
        pt2 pe{};
        contour_pos pos{};
        const double d = elem_contour_nearest(&piece, c2, m, &pe, &pos);
        // The ring turning away ends a search that already has its leave element before the
        // travel bound is looked at: an element beyond the bound is never taken anyway.
        if (best >= 0 && !(d < smallest - ring_near_tie)) break;
        const double travel = before + elem_length_to_point(&piece, pe, nullptr);
        if (travel > *bound) return -1;
        if (step == 0 || d < smallest) smallest = d;
        if (d < within) {
            best = i;
            best_travel = travel;
            best_pe = pe;
            best_pos = pos;
        }
        // The first element was cut at the from point, so only its remaining length counts as
        // travel.
        before += step == 0 ? rest_k : elem_length(&c[i]);
    }
    if (best < 0) return 0;
    *leave = {best + 1, best_pe};
    *entry = best_pos;
    *bound = best_travel;
    return 1;
}

// Walks backward over the elements between the entry's two positions and takes the first one
// tagged outer whose end point has c2 within x. If none qualifies, the plain forward search from
// the entry's end decides, without regard to tags.
int link_search_outer_core(const pocket_element* c, int n, const pocket_element* c2, int m,
                           int outer, const elem_visit* e, const contour_pos* from, double x,
                           contour_pos* leave, contour_pos* entry) {
    (void)from;  // the walk runs over the entry's own positions
    if (c == nullptr || n <= 0 || c2 == nullptr || m <= 0 || e == nullptr) return 0;
    contour_pos s{}, t{};
    (void)contour_ref_point(&e->from, c, n, &s);
    (void)contour_ref_point(&e->to, c, n, &t);
    if (s.elem < 1 || s.elem > n || t.elem < 1 || t.elem > n) return 0;
    // Equal positions mean the entry covers the whole ring, not an empty stretch.
    const bool whole = s.elem == t.elem && pt2_equal(s.p, t.p);
    int si = s.elem - 1;
    // A start point on an element boundary also brings in the element that ends there, because
    // that end is a possible leave point.
    if (pt2_equal(s.p, elem_start(c[si]))) si = si > 0 ? si - 1 : n - 1;
    int ti = t.elem - 1;
    if (pt2_equal(t.p, elem_end(c[ti]))) ti = ti + 1 < n ? ti + 1 : 0;
    // Counts the elements from si to ti inclusive, across the wrap. With n = 6, si = 4 and ti = 1
    // this gives 4, and the walk visits 1, 0, 5, 4.
    int steps = (ti - si + n) % n + 1;
    // If the start lies after the end on the same element, the stretch runs round the ring. The
    // extra step visits that element twice: first at the entry's end point, then at its own end.
    if (whole || (si == ti && elem_point_order(&c[si], s.p, t.p) < 0)) steps = n + 1;
    const contour_pos c2_start{0, {0.0, 0.0}};
    for (int k = 0, i = ti; k < steps; ++k, i = i > 0 ? i - 1 : n - 1) {
        if (c[i].tag != outer) continue;
        // The first element is cut at the entry's end point: its leave point is that point.
        const pt2 p = k == 0 ? t.p : elem_end(c[i]);
        contour_pos near{};
        if (contour_next_near_elem(c2, m, &c2_start, p, x, &near) != 0) {
            *leave = {i + 1, p};
            *entry = near;
            return 1;
        }
    }
    const contour_pos empty{0, {0.0, 0.0}};
    // The empty target has element 0, which lets the forward search pass its check for a target
    // already set.
    return link_search_forward(c, n, c2, m, &e->to, &empty, x, leave, entry);
}

int link_search_outer(const pocket_element* c, int n, const pocket_element* c2, int m, int outer,
                      const elem_visit* e, const contour_pos* from, double x,
                      contour_pos* leave, contour_pos* entry) {
    contour_pos lv{}, en{};
    for (int tenth = 10; tenth >= 1; --tenth) {
        // The first try uses x itself, so no rounding from the factor changes the caller's
        // distance.
        const double xi = tenth == 10 ? x : 0.1 * tenth * x;
        // The retries only shorten the reach, so the first failed search ends them.
        if (link_search_outer_core(c, n, c2, m, outer, e, from, xi, &lv, &en) == 0) return 0;
        contour_pos a{}, b{};
        (void)contour_ref_point(&en, c2, m, &a);
        (void)contour_ref_point(&lv, c, n, &b);
        // Only crossings with c are tested, not with c2. The outputs are filled once a link
        // passes.
        if (segment_clear_of_contour(a.p, b.p, c, n) != 0) {
            *leave = lv;
            *entry = en;
            return 1;
        }
    }
    return 0;
}

int point_clear_of_layer(double r, pt2 p, const char* layer) {
    const mem_owner<pocket_element> work(capacity_alloc<pocket_element>(pocket_work_max));
    if (!work) return 1;
    // Start and end points are the same, (p.x + r, p.y), which makes the arc a full circle.
    const pocket_element circle = elem_make_arc(p.x, p.y, p.x + r, p.y, p.x + r, p.y, r, 1, 0);
    const int contours = layer_count(layer);
    for (int i = 0; i < contours; ++i) {
        layer_entry header{};
        // The one work buffer is refilled for each contour; unreadable or empty ones are skipped.
        if (layer_get(layer, work.get(), &header, i) < 0 || header.count <= 0) continue;
        if (circle_cuts_contour(&circle, work.get(), header.count) > 0) return 0;
    }
    return 1;
}

int segment_clear_of_contour(pt2 a, pt2 b, const pocket_element* c, int n) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    if (std::hypot(dx, dy) < link_segment_zero) return 1;
    // A link normally begins or ends on the contour itself, and that contact would count as a
    // crossing. For a = (10,0) and b = (0,0), the tested piece runs from (1,0) to (9,0).
    const pocket_element seg =
        elem_make_line(b.x + 0.1 * dx, b.y + 0.1 * dy, a.x - 0.1 * dx, a.y - 0.1 * dy, 0);
    // Room for one crossing is enough, because only whether there is one matters.
    pocket_crossing hit[1]{};
    return contour_intersect(&seg, 1, c, n, hit, 1) == 0 ? 1 : 0;
}

}  // namespace tarnwick
