// Corner fillets. The double offset (out by the radius to one side, back by the distance
// actually used) rounds every corner the tool cannot follow; the arc insertion keeps the
// contour and only takes the joint arcs of such a double offset; the corner-by-corner fillet
// offsets the two elements of a corner, centres the arc at their intersection and trims both.
#include "pocket/kernel/contour_fillet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem_isect.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Rounds contour corners for a tool of given radius, choosing between two offsets of the whole
// contour and trimming single corners. contour_fillet_all tries the offsets first unless a sharp
// corner asks for a smaller radius, checks that the result still follows the contour, and falls
// back to contour_fillet_corners on a fresh copy. contour_fillet_by_arcs is a separate way that
// takes over arcs only where the offset contour misses a corner. Both offset methods depend on
// offset_last_distance in the shared state, which must be read after the first offset and before
// another call can change it.
constexpr double fillet_radius_min = 0.01;
constexpr int fillet_tries = 5;
constexpr double sharp_cos_min = 0.5;
constexpr double small_angle = 0.5;
constexpr double near_limit_factor = 3.0;
constexpr double touch_pair_min = 0.1;
constexpr int arcs_work_elems = 60000;

// Growable scratch of pieces for one offset call.
struct offset_scratch {
    std::vector<pocket_element> elems;
    std::vector<pocket_element*> ptrs;
    std::vector<int> counts;
    bool make(std::size_t elem_count) {
        if (!capacity_reserve(elems, elem_count) ||
            !capacity_reserve(ptrs, static_cast<std::size_t>(offset_pieces_max) + 1) ||
            !capacity_reserve(counts, static_cast<std::size_t>(offset_pieces_max))) {
            return false;
        }
        elems.resize(elem_count);
        ptrs.resize(static_cast<std::size_t>(offset_pieces_max) + 1);
        counts.resize(static_cast<std::size_t>(offset_pieces_max));
        return true;
    }
    // Every call overwrites the pieces of the one before, so results needed longer must be copied
    // out or kept in a second scratch.
    int offset(const pocket_element* src, int n, int side, double d) {
        pocket_element* end = nullptr;
        return contour_offset_retry(src, n, side, d, elems.data(), &end, ptrs.data(), counts.data());
    }
};

// Side of the first offset: d is -1 for a counter-clockwise contour with flag set, +1 otherwise;
// the opposite with flag 0.
int double_offset_side(int orientation, int flag) {
    const int d = orientation > 0 ? -1 : 1;
    return flag != 0 ? d : -d;
}

// Tool diameter times step ratio: radius 5 and ratio 0.6 give 6.
double step_width() { return 2.0 * g_pocket_state.pocket_tool_radius * g_pocket_state.pocket_step_ratio; }

// The caller checks for room for one more element. The new element must not live inside e, since
// the shift would change it before it is stored.
void insert_at(pocket_element* e, int* n, int pos, const pocket_element& el) {
    for (int k = *n; k > pos; --k) e[k] = e[k - 1];
    e[pos] = el;
    ++*n;
}

}  // namespace

int elem_offset(const pocket_element* el, pocket_element* out, double distance, int side) {
    if (el == nullptr || out == nullptr) return -1;
    pt2 ns{};
    pt2 ne{};
    if (elem_normal(el, &ns, 1, side) == 0 || elem_normal(el, &ne, 2, side) == 0) return -1;
    // All work is done on a copy, so a failed offset leaves the output untouched.
    pocket_element o = *el;
    const pt2 s = elem_start(*el);
    const pt2 t = elem_end(*el);
    elem_put_start(o, {s.x + distance * ns.x, s.y + distance * ns.y});
    elem_put_end(o, {t.x + distance * ne.x, t.y + distance * ne.y});
    if (elem_is_arc(o)) {
        // Offsetting towards the centre shrinks the arc: r = 10, distance 3, side 1 and dir 1 give
        // 7, while dir -1 gives 13. An arc that shrinks below epsilon has no offset.
        o.r = el->r - distance * side * el->dir;
        if (o.r < g_pocket_state.pocket_epsilon) return -1;
    }
    *out = o;
    return 1;
}

int elem_intersect(const pocket_element* first, const pocket_element* second, pt2* points) {
    if (first == nullptr || second == nullptr || points == nullptr) return 0;
    // The line always goes in first, so the mixed case with the arc in front swaps its arguments.
    if (elem_is_line(*first) && elem_is_line(*second)) return elem_intersect_line_line(first, second, points);
    if (elem_is_line(*first) && elem_is_arc(*second)) return elem_intersect_line_arc(first, second, points);
    if (elem_is_arc(*first) && elem_is_line(*second)) return elem_intersect_line_arc(second, first, points);
    if (elem_is_arc(*first) && elem_is_arc(*second)) return elem_intersect_arc_arc(first, second, points);
    return 0;
}

// Gives the largest fillet radius the step width allows at a sharp corner and returns 1; at
// blunter corners it returns 0 and leaves out_radius unwritten.
int corner_step_radius(const pocket_element* prev, const pocket_element* next, double tool_radius,
                       double step_width_value, double* out_radius) {
    pt2 tin{};
    pt2 tout{};
    if (elem_tangent(prev, &tin, 2) == 0 || elem_tangent(next, &tout, 1) == 0) return 0;
    // With the outgoing tangent reversed, c is the cosine of the angle enclosed by the two
    // elements: -1 for a straight joint, 1 for a full reversal.
    const pt2 back{-tout.x, -tout.y};
    const double c = tin.x * back.x + tin.y * back.y;
    // Sharpness is judged by the angle alone, whichever way the corner turns: the callers pass
    // only corners that turn with the contour's orientation, so the convex corners of a
    // counter-clockwise contour (left turns) count as those of a clockwise one (right turns).
    if (c < sharp_cos_min) return 0;
    const double g = std::acos(std::clamp(c, -1.0, 1.0));
    const double sh = std::sin(g / 2.0);
    // For a tool radius of 5, a step width of 6 and an angle of 60 degrees, sh is 0.5 and r = (6 -
    // 5 + 2.5) / 0.5 = 7. The angle is never above 60 degrees here, so the divisor stays at 0.5 or
    // more.
    double r = (step_width_value - tool_radius + tool_radius * sh) / (1.0 - sh);
    // Below half a radian, about 28.6 degrees, the radius is halved.
    if (g < small_angle) r *= 0.5;
    if (out_radius != nullptr) *out_radius = r;
    return 1;
}

int corner_needs_fillet(const pocket_element* contour, int count, double tool_radius, double radius,
                        double step_width_value) {
    if (contour == nullptr || count < 2) return 0;
    const int o = contour_orientation(contour, count);
    for (int j = 0; j < count; ++j) {
        // The index wraps, so the joint between the last and the first element is tested like the
        // others.
        const pocket_element& prev = contour[(j + count - 1) % count];
        int t = 0;
        if (elem_transition_side(&prev, &contour[j], &t) == 0 || t != o) continue;
        double r = 0.0;
        if (corner_step_radius(&prev, &contour[j], tool_radius, step_width_value, &r) != 0 &&
            r < radius - g_pocket_state.pocket_epsilon) {
            return 1;
        }
    }
    return 0;
}

// Returns 1 when the wanted radius fits, 0 when only a halved one does and -1 when none does. A
// radius of 8 is tried as 8, 4, 2, 1 and 0.5, as far as fillet_min_radius allows. The side also
// serves as the direction of the arc.
int corner_fillet_arc(const pocket_element* first, const pocket_element* second, pocket_element* out,
                      double radius, int side) {
    double r = radius;
    for (int attempt = 0; attempt < fillet_tries && r >= g_pocket_state.fillet_min_radius; ++attempt, r *= 0.5) {
        pocket_element o1{};
        pocket_element o2{};
        if (elem_offset(first, &o1, r, side) < 0 || elem_offset(second, &o2, r, side) < 0) continue;
        pt2 pts[2]{};
        // The centre must be unique; with no or two intersections the next smaller radius is
        // tried.
        if (elem_intersect(&o1, &o2, pts) != 1) continue;
        const pt2 p = pts[0];
        (void)elem_set_point(&o1, p, 2);  // lines and arcs always take a point
        (void)elem_set_point(&o2, p, 1);
        // An offset element trimmed to nothing means the fillet would use up the whole element, so
        // this radius is too large.
        if (elem_length(&o1) < g_pocket_state.pocket_epsilon || elem_length(&o2) < g_pocket_state.pocket_epsilon)
            continue;
        // The normals lead from the centre back to the touching points. For lines (0,0)-(10,0) and
        // (10,0)-(10,10) with side 1 and r = 2 the centre is (8,2), and the arc runs from (8,0) to
        // (10,2).
        pt2 n1{};
        pt2 n2{};
        if (elem_normal(&o1, &n1, 2, side) == 0 || elem_normal(&o2, &n2, 1, side) == 0) continue;
        *out = elem_make_arc(p.x, p.y, p.x - r * n1.x, p.y - r * n1.y, p.x - r * n2.x, p.y - r * n2.y, r,
                             side, first->tag);
        return attempt == 0 ? 1 : 0;
    }
    return -1;
}

// The contour must already stand in out, which is changed in place; source only supplies the tag
// for the new arcs. Returns the new count, or -1 when fillet_elems_max would be exceeded.
int contour_fillet_corners(const pocket_element* source, int count, double radius, pocket_element* out) {
    if (source == nullptr || out == nullptr || count <= 0) return count;
    // The first non-negative tag is used so that a fillet does not count as an open edge; -1
    // remains only if no element has one.
    std::int32_t tag = -1;
    for (int i = 0; i < count && tag < 0; ++i) {
        if (source[i].tag >= 0) tag = source[i].tag;
    }
    int m = count;
    const int o = contour_orientation(out, m);
    const double sw = step_width();
    for (int j = 0; j < m; ++j) {
        const int pj = (j + m - 1) % m;
        int t = 0;
        // Only corners that turn with the contour's orientation are rounded; the others stay, and
        // without an orientation nothing is changed.
        if (elem_transition_side(&out[pj], &out[j], &t) == 0 || t != o || o == 0) continue;
        double r = radius;
        double rs = 0.0;
        if (corner_step_radius(&out[pj], &out[j], g_pocket_state.pocket_tool_radius, sw, &rs) != 0 && rs < r) r = rs;
        pocket_element arc{};
        // A corner that takes no arc stays sharp, while one with a reduced radius is accepted.
        if (corner_fillet_arc(&out[pj], &out[j], &arc, r, o) < 0) continue;
        if (m + 1 > fillet_elems_max) return -1;
        arc.tag = tag;
        (void)elem_set_point(&out[pj], elem_start(arc), 2);  // lines and arcs always take a point
        (void)elem_set_point(&out[j], elem_end(arc), 1);
        // The arc of the closing joint belongs between the last and the first element, so it goes
        // to the end of the array.
        if (j == 0) {
            out[m++] = arc;
        } else {
            insert_at(out, &m, j, arc);
            // Steps over the element behind the new arc, so the next corner tested is the one at
            // its far end.
            ++j;
        }
    }
    return m;
}

// Every start point of the source must have some part of the result within the limit; otherwise a
// region was lost and the answer is -1.
int contour_points_near(const pocket_element* source, int count, const pocket_element* result,
                        int result_count, double limit) {
    if (result == nullptr || result_count <= 0) return -1;
    for (int i = 0; i < count; ++i) {
        if (pt_contour_min_dist(elem_start(source[i]), result, result_count) > limit) return -1;
    }
    return result_count;
}

// Returns the element count or a code: -1 for lack of memory, -2 when either offset gives no
// usable result and -3 when the first one falls apart. contour_fillet_all retries with half the
// radius only after -2.
int contour_fillet_by_offsets(const pocket_element* contour, int count, double radius,
                              pocket_element* out, int flag) {
    if (contour == nullptr || out == nullptr || count <= 0) return -2;
    const int d = double_offset_side(contour_orientation(contour, count), flag);
    // The pieces of one offset may hold up to a work array's worth of elements.
    offset_scratch first;
    // The second offset reads its source from the first scratch, so it needs storage of its own.
    offset_scratch back;
    if (!first.make(static_cast<std::size_t>(pocket_work_max)) ||
        !back.make(static_cast<std::size_t>(pocket_work_max))) {
        return -1;
    }
    const int r1 = first.offset(contour, count, d, radius);
    if (r1 <= 0) return -2;
    if (r1 >= 2) return -3;
    const int r2 = back.offset(first.ptrs[0], first.counts[0], -d, g_pocket_state.offset_last_distance);
    if (r2 != 1) return -2;
    const int m = back.counts[0];
    std::copy(back.ptrs[0], back.ptrs[0] + m, out);
    return m;
}

int contour_fillet_by_arcs(const pocket_element* contour, int count, double radius,
                           pocket_element* out, int flag) {
    if (contour == nullptr || out == nullptr || count <= 0) return 0;
    // A radius of 0.5 caps the tolerance at 0.25, and the capped value stays in the shared state.
    g_pocket_state.fillet_touch_tolerance = std::min(g_pocket_state.fillet_touch_tolerance, radius / 2.0);
    std::copy(contour, contour + count, out);
    int m = count;
    if (radius < fillet_radius_min) return m;
    offset_scratch first;
    if (!first.make(static_cast<std::size_t>(arcs_work_elems))) return -1;
    const int o = contour_orientation(contour, count) > 0 ? 1 : -1;
    const int d = double_offset_side(o, flag);
    const int r1 = first.offset(contour, count, d, radius);
    if (r1 <= 0) return -2;
    // Saved here because the same distance is needed for several back offsets, and it is read from
    // shared state.
    const double back_dist = g_pocket_state.offset_last_distance;
    struct piece {
        std::vector<pocket_element> e;
    };
    std::vector<piece> backs;
    offset_scratch back;
    if (!back.make(static_cast<std::size_t>(pocket_work_max))) return -1;
    for (int k = 0; k < r1; ++k) {
        const int r2 = back.offset(first.ptrs[static_cast<std::size_t>(k)], first.counts[static_cast<std::size_t>(k)],
                                   -d, back_dist);
        for (int q = 0; q < r2; ++q) {
            piece p;
            // The pieces are copied because the next back offset reuses the scratch.
            p.e.assign(back.ptrs[static_cast<std::size_t>(q)],
                       back.ptrs[static_cast<std::size_t>(q)] + back.counts[static_cast<std::size_t>(q)]);
            backs.push_back(std::move(p));
        }
    }
    const double tol = g_pocket_state.fillet_touch_tolerance;
    const double arc_r = std::fabs(back_dist);
    auto dist_to = [](pt2 p, const piece& b) {
        return pt_contour_min_dist(p, b.e.data(), static_cast<int>(b.e.size()));
    };
    bool have_last = false;
    pt2 last_as{};
    pt2 last_ae{};
    for (int i = 0; i < m; ++i) {
        const pt2 p = elem_start(out[i]);
        bool touches = false;
        for (const piece& b : backs) touches = touches || dist_to(p, b) < tol;
        // A corner that the back offset still reaches needs no fillet.
        if (touches) continue;
        // The nearest joint arc of the back offset.
        const pocket_element* cand = nullptr;
        std::size_t cand_piece = 0;
        double best = 0.0;
        for (std::size_t b = 0; b < backs.size(); ++b) {
            for (const pocket_element& e : backs[b].e) {
                // Joint arcs of the back offset are recognised by their radius, which equals the
                // distance of that offset.
                if (!elem_is_arc(e) || !eq_tol(e.r, arc_r)) continue;
                pt2 near{};
                const double dd = pt_elem_dist(p, &e, &near);
                if (cand == nullptr || dd < best) {
                    // The pointer stays valid because backs is no longer changed once this loop
                    // over the corners has begun.
                    cand = &e;
                    cand_piece = b;
                    best = dd;
                }
            }
        }
        if (cand == nullptr) continue;
        pt2 near{};
        int s = -1;
        int e = -1;
        const pt2 as = elem_start(*cand);
        const pt2 ae = elem_end(*cand);
        // Both ends of the arc must lie on the contour, and s and e receive the elements they lie
        // on. If these are the same element, there is no corner between them to cut.
        if (pt_contour_nearest(as, out, m, &near, &s) > tol || pt_contour_nearest(ae, out, m, &near, &e) > tol) {
            continue;
        }
        if (s < 0 || e < 0 || s == e) continue;
        if (e < s) {
            // Only the corner at the closing joint wraps: the arc goes behind the last element.
            if (s != m - 1 || e != 0 || pt2_dist(as, ae) < touch_pair_min) continue;
            if (m + 1 > fillet_elems_max) return -1;
            (void)elem_set_point(&out[s], as, 2);  // lines and arcs always take a point
            (void)elem_set_point(&out[0], ae, 1);
            out[m++] = *cand;
            continue;
        }
        bool skip = false;
        // With several pieces, the stretch to be cut out may hold a corner that another piece
        // reaches; cutting it would remove contour that has to stay. An arc equal to the last one
        // inserted is not used again.
        if (backs.size() > 1) {
            for (int k = s + 1; k <= e && !skip; ++k) {
                for (std::size_t b = 0; b < backs.size() && !skip; ++b) {
                    if (b != cand_piece && dist_to(elem_start(out[k]), backs[b]) < tol) skip = true;
                }
            }
            if (have_last && pt2_equal(as, last_as) != 0 && pt2_equal(ae, last_ae) != 0) skip = true;
        }
        if (e == s + 1 && pt2_dist(as, ae) < touch_pair_min) skip = true;
        if (skip) continue;
        // With m = 10, s = 2 and e = 5 the elements 3 and 4 go and the arc comes in, which makes
        // 9.
        if (m - (e - s - 1) + 1 > fillet_elems_max) return -1;
        pocket_element arc = *cand;
        (void)elem_set_point(&out[s], as, 2);  // lines and arcs always take a point
        (void)elem_set_point(&out[e], ae, 1);
        const int removed = e - s - 1;
        for (int k = s + 1; k + removed < m; ++k) out[k] = out[k + removed];
        m -= removed;
        insert_at(out, &m, s + 1, arc);
        have_last = true;
        last_as = as;
        last_ae = ae;
        // Continues with the element behind the arc, whose start has just been moved to the arc's
        // end.
        i = s + 1;
    }
    return contour_clean(out, m);
}

int contour_fillet_all(const pocket_element* contour, int count, double radius, pocket_element* out,
                       int flag) {
    if (contour == nullptr || out == nullptr || count <= 0) return 0;
    std::copy(contour, contour + count, out);
    if (radius < fillet_radius_min) return count;
    const double sw = step_width();
    // The corner method is chosen first only if some corner demands a radius below the wanted one;
    // out still holds the plain copy it needs.
    if ((flag == 0 || g_pocket_state.pocket_stock_mode != 0) &&
        corner_needs_fillet(out, count, g_pocket_state.pocket_tool_radius, radius, sw) != 0) {
        const int m = contour_fillet_corners(contour, count, radius, out);
        return m < 0 ? -1 : contour_clean(out, m);
    }
    int m = contour_fillet_by_offsets(contour, count, radius, out, flag);
    if (m == -1) return -1;
    // The result is refused if a start point of the contour is more than three radii away from it.
    // The code -4 skips the retry and leads straight to the corner method.
    if (m >= 0 && contour_points_near(contour, count, out, m, near_limit_factor * radius) < 0) m = -4;
    if (m == -2) {
        m = contour_fillet_by_offsets(contour, count, radius / 2.0, out, flag);
        if (m == -1) return -1;
        if (m >= 0 && contour_points_near(contour, count, out, m, near_limit_factor * radius / 2.0) < 0) m = -4;
    }
    if (m < 0) {
        // The offset attempts may have overwritten out, so the contour is copied again before the
        // corners are trimmed in place.
        std::copy(contour, contour + count, out);
        m = contour_fillet_corners(contour, count, radius, out);
        if (m < 0) return -1;
    }
    return contour_clean(out, m);
}

}  // namespace tarnwick
