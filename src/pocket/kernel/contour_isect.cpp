// Contour intersections. Element pairs are intersected row by row along contour A; points at
// an element's start belong to the previous element's end (unless that pair overlapped), and a
// meeting at B's joint is kept only when B really crosses A there.
#include "pocket/kernel/contour_isect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "geom/sort.h"
#include "geom/types.h"
#include "pocket/kernel/elem_isect.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Finds where two pocket contours cross and tells whether a circle or a line runs into a contour.
// contour_intersect sends element pairs through pair_isect, credits a point to one element of A
// and one of B, lets isect_is_crossing drop joints that merely touch, and sorts what is left by
// crossing_param. circle_cuts_contour and line_hits_contour stand apart from that path: they walk
// a contour once and stop at the first real contact. Crossing records number their elements from
// 1.
constexpr double cut_scale_radius = 100.0;
constexpr double cut_arc_radius = 30.0;
// Curvatures have to differ by more than this before circle_cuts_contour takes one as lying
// between two others.
constexpr double curvature_slack = 0.001;
// Compared with squared distances, not with lengths.
constexpr double cut_inside_slack = 0.001;
constexpr double cut_end_tol = 0.05;

double dir_angle(pt2 v) { return vec_angle_2pi(v.y, v.x); }

// Tangent direction of travel on element e at point p.
pt2 travel_at(const pocket_element& e, pt2 p) {
    // The result is not normalised: a line gives its full length and an arc its radius, which is
    // enough because only the angle is used.
    if (elem_is_line(e)) return {elem_end(e).x - elem_start(e).x, elem_end(e).y - elem_start(e).y};
    // The radius turned a quarter counter-clockwise: about the centre (0, 0), the point (1, 0)
    // gives (0, 1). An arc with dir -1 takes the opposite.
    pt2 t{e.cy - p.y, p.x - e.cx};
    if (e.dir == -1) t = {-t.x, -t.y};
    return t;
}

bool same_pt(pt2 a, pt2 b) { return eq_tol(a.x, b.x) && eq_tol(a.y, b.y); }

int pair_isect(const pocket_element& ea, const pocket_element& eb, pt2* pts) {
    if (elem_is_line(ea) && elem_is_line(eb)) return elem_intersect_line_line(&ea, &eb, pts);
    // The line-arc routine wants the line first, so an arc of A against a line of B goes in
    // swapped. The points do not depend on that order.
    if (elem_is_line(ea) && elem_is_arc(eb)) return elem_intersect_line_arc(&ea, &eb, pts);
    if (elem_is_arc(ea) && elem_is_line(eb)) return elem_intersect_line_arc(&eb, &ea, pts);
    if (elem_is_arc(ea) && elem_is_arc(eb)) return elem_intersect_arc_arc(&ea, &eb, pts);
    return 0;
}

// Both directions of the comparison must agree before one record goes first. So two records can
// never each precede the other, and a pair the comparison cannot separate keeps its order in the
// stable sort.
bool rec_before(const pocket_crossing& x, const pocket_crossing& y, sort_compare_fn cmp) {
    return cmp(&x, &y) < 0 && cmp(&y, &x) > 0;
}

}  // namespace

// For a line the result is the fraction from its start, for an arc an angle about its centre.
// Values are therefore comparable only between points on the same element.
double crossing_param(const pocket_element* e, pt2 p) {
    if (elem_is_line(*e)) {
        const pt2 s = elem_start(*e);
        const pt2 t = elem_end(*e);
        // Either coordinate gives the same fraction, so x is used unless the line is too upright
        // to divide by its width. On the line from (0, 0) to (10, 5), the point (4, 2) gives 0.4.
        // A line without length gives 0.
        if (std::fabs(s.x - t.x) >= pocket_eq_tol) return (p.x - s.x) / (t.x - s.x);
        if (std::fabs(s.y - t.y) >= pocket_eq_tol) return (p.y - s.y) / (t.y - s.y);
        return 0.0;
    }
    // An arc is measured counter-clockwise whatever its dir, so with a negative dir the count
    // begins at its end. Its parameter then falls along the direction of travel, which
    // contour_intersect allows for when sorting.
    const pt2 cs = e->dir >= 0 ? elem_start(*e) : elem_end(*e);
    const double a0 = vec_angle_2pi(cs.y - e->cy, cs.x - e->cx);
    double a = vec_angle_2pi(p.y - e->cy, p.x - e->cx);
    // Keeps the angle growing across the zero direction: with a start at 350 degrees, a point at
    // 10 degrees counts as 370.
    if (a < a0) a += pocket_two_pi;
    return a;
}

int isect_is_crossing(const pocket_element* a, int na, const pocket_element* b, int nb,
                      const pocket_crossing* rec) {
    // Missing arguments and element numbers out of range answer 1, so a record that cannot be
    // judged is kept.
    if (a == nullptr || b == nullptr || rec == nullptr) return 1;
    if (rec->first < 1 || rec->first > na || rec->second < 1 || rec->second > nb) return 1;
    const pocket_element& ea = a[rec->first - 1];
    const pocket_element& eb = b[rec->second - 1];
    const pt2 p{rec->x, rec->y};
    // Away from the end of B's element there is no joint to judge, and the point stands as a
    // crossing.
    if (!same_pt(p, elem_end(eb))) return 1;
    const pt2 tb = travel_at(eb, elem_end(eb));
    // Both incoming directions point backwards from p, against the travel, while the outgoing ones
    // point forwards. All four then read as rays leaving p and can be ordered by angle.
    const double beta_in_base = elem_is_line(eb)
                                    ? dir_angle({elem_start(eb).x - p.x, elem_start(eb).y - p.y})
                                    : dir_angle({-tb.x, -tb.y});
    const pt2 ta = travel_at(ea, p);
    const double alpha_in = elem_is_line(ea)
                                ? dir_angle({elem_start(ea).x - p.x, elem_start(ea).y - p.y})
                                : dir_angle({-ta.x, -ta.y});
    // The 1-based number, taken modulo the count, is the 0-based index of the following element:
    // with nb 4, element 2 gives index 2 and element 4 wraps to index 0.
    const pocket_element& fb = b[rec->second % nb];
    // B changes its bend at this joint. A line, or an arc wider than either of the two, counts as
    // crossed here without the angle test, which compares directions only and cannot separate
    // branches that are tangent to A.
    if (elem_is_arc(eb) && elem_is_arc(fb) && eb.dir != fb.dir) {
        if (elem_is_line(ea) || ea.r > eb.r || ea.r > fb.r) return 1;
    }
    double beta_out = dir_angle(travel_at(fb, elem_start(fb)));
    double beta_in = beta_in_base;
    double alpha_out = alpha_in + pocket_pi;
    // A has a joint here too, so its way onward is the start of its next element instead of the
    // straight continuation. The full turn keeps alpha_out from falling below alpha_in.
    if (same_pt(p, elem_end(ea))) {
        const pocket_element& fa = a[rec->first % na];
        alpha_out = dir_angle(travel_at(fa, elem_start(fa)));
        if (alpha_in > alpha_out) alpha_out += pocket_two_pi;
    }
    const double eps = g_pocket_state.pocket_epsilon;
    // Both rays of B are lifted to begin from alpha_in, so alpha_out splits the turn into the two
    // sides of A. With A running along +x, alpha_in is 180 and alpha_out 360 degrees; B coming
    // from 90 (lifted to 450) and leaving at 270 lies on both sides and crosses.
    if (beta_in < alpha_in - eps) beta_in += pocket_two_pi;
    if (beta_out < alpha_in - eps) beta_out += pocket_two_pi;
    // The tolerance widens both tests, so a ray of B that runs along A's onward direction fits
    // either side, and B then counts as touching.
    const bool both_above = beta_in > alpha_out - eps && beta_out > alpha_out - eps;
    const bool both_below = beta_in < alpha_out + eps && beta_out < alpha_out + eps;
    return both_above || both_below ? 0 : 1;
}

int contour_intersect(const pocket_element* a, int na, const pocket_element* b, int nb,
                      pocket_crossing* out, int capacity) {
    if (a == nullptr || b == nullptr || out == nullptr || na <= 0 || nb <= 0) return 0;
    // One byte for each pair of elements. The points of later pairs look back at the pair before
    // them in A or in B, so the loops must run upwards.
    std::vector<unsigned char> overlap;
    const std::size_t pairs = static_cast<std::size_t>(na) * static_cast<std::size_t>(nb);
    if (!capacity_reserve(overlap, pairs)) return -1;
    overlap.assign(pairs, 0);
    auto marked = [&](int i, int j) {
        return overlap[static_cast<std::size_t>(i) * static_cast<std::size_t>(nb) + j] != 0;
    };
    int count = 0;
    for (int i = 0; i < na; ++i) {
        for (int j = 0; j < nb; ++j) {
            pt2 pts[2]{};
            const int r = pair_isect(a[i], b[j], pts);
            if (r == 0) continue;
            const bool lines = elem_is_line(a[i]) && elem_is_line(b[j]);
            // Overlapping pairs have no single crossing point. They are only remembered, so that
            // the neighbouring element can hand over the point where the overlap ends.
            if ((lines && r == -1) || r <= -2) {
                overlap[static_cast<std::size_t>(i) * static_cast<std::size_t>(nb) + j] = 1;
                continue;
            }
            int k = r;
            // A tangent contact matters only at the end of B's element, where B's next element may
            // carry on to the other side. Elsewhere the two just touch.
            if (r == -1) {
                if (pt2_equal(pts[0], elem_end(b[j])) == 0) continue;
                k = 1;
            }
            for (int q = 0; q < k; ++q) {
                const pt2 p = pts[q];
                int ia = i;
                int jb = j;
                // The previous element of A has normally reported this point as its own end, so
                // taking it again would count it twice. If that pair overlapped it reported
                // nothing, and the point is credited to it now.
                if (pt2_equal(p, elem_start(a[i])) != 0) {
                    if (i == 0 || !marked(i - 1, j)) continue;
                    ia = i - 1;
                }
                if (pt2_equal(p, elem_start(b[j])) != 0) {
                    if (j == 0 || !marked(i, j - 1)) continue;
                    jb = j - 1;
                }
                // The parameter belongs to the element finally credited, which may be the one
                // before a[i]; the crossing test needs those same numbers to find the joint.
                pocket_crossing rec{p.x, p.y, crossing_param(&a[ia], p), ia + 1, jb + 1, 1, 0};
                if (isect_is_crossing(a, na, b, nb, &rec) == 0) continue;
                // Crossings beyond the buffer would be lost: fail instead of truncating.
                if (count >= capacity) return -1;
                out[count++] = rec;
            }
        }
    }
    // Order along A: by element, then along each element's direction.
    std::stable_sort(out, out + count, [](const pocket_crossing& x, const pocket_crossing& y) {
        // Points handed back to the previous element were written during the next row, so the
        // buffer is not yet in element order.
        return x.first < y.first;
    });
    for (int s = 0; s < count;) {
        int e = s;
        while (e < count && out[e].first == out[s].first) ++e;
        const pocket_element& ea = a[out[s].first - 1];
        // On an arc with dir -1 the parameter falls along the travel, so such a group takes the
        // other comparison.
        const sort_compare_fn cmp = elem_is_arc(ea) && ea.dir == -1 ? sort_compare_b : sort_compare_a;
        std::stable_sort(out + s, out + e, [cmp](const pocket_crossing& x, const pocket_crossing& y) {
            return rec_before(x, y, cmp);
        });
        s = e;
    }
    return count;
}

// Answers 1 for a cut, 0 for none or for null arguments, and -1 at an element that is neither line
// nor arc. Contacts at element ends are the hard part: flag remembers that the previous element
// touched the circle tangentially at its end, so the next one can decide whether the contour
// changes sides there.
int circle_cuts_contour(const pocket_element* circle, const pocket_element* e, int n) {
    if (circle == nullptr || e == nullptr) return 0;
    const pt2 c{circle->cx, circle->cy};
    const double big_r = circle->r;
    // Above a radius of 100 the coordinates are shrunk before they are compared, so the allowed
    // gap grows with the circle: at radius 1000 the factor is 0.001.
    double s = big_r > cut_scale_radius ? 1.0 / big_r : 1.0;
    auto same = [&s](pt2 p, pt2 q) { return eq_tol(p.x * s, q.x * s) && eq_tol(p.y * s, q.y * s); };
    bool flag = false;
    for (int i = 0; i < n; ++i) {
        const pocket_element& el = e[i];
        pt2 pts[2]{};
        if (elem_is_line(el)) {
            // The scale is shared state that other pocket code reads, so it is put back directly
            // after the call, before any return.
            const double saved = g_pocket_state.pocket_scale;
            g_pocket_state.pocket_scale = 5.0;
            const int r = line_circle_count(&el, circle, pts);
            g_pocket_state.pocket_scale = saved;
            if (r == 2) return 1;
            // A single point at an end of the line is no cut by itself; one between the ends means
            // that the line passes through the circle.
            if (r == 1) {
                if (same(pts[0], elem_start(el)) || same(pts[0], elem_end(el))) {
                    flag = false;
                } else {
                    return 1;
                }
            } else if (r == -1) {
                if (same(pts[0], elem_end(el))) {
                    flag = true;
                } else if (flag && i > 0 && elem_is_arc(e[i - 1]) && e[i - 1].r < big_r &&
                           same(pts[0], elem_start(el))) {
                    const pocket_element& pa = e[i - 1];
                    const double dx = c.x - pa.cx;
                    const double dy = c.y - pa.cy;
                    // An arc touching the circle from inside has its centre at the difference of
                    // the radii: circle 10 and arc 4 give 6, squared 36. The contour was inside on
                    // the arc and leaves on the tangent line, which is a cut.
                    const double want = (big_r - pa.r) * (big_r - pa.r);
                    if (std::fabs(dx * dx + dy * dy - want) < pocket_eq_tol) return 1;
                    flag = false;
                } else {
                    flag = false;
                }
            } else {
                flag = false;
            }
            continue;
        }
        if (!elem_is_arc(el)) return -1;
        const double r_el = el.r;
        const int r = arc_circle_intersection(&el, circle, pts);
        auto close = [](pt2 p, pt2 q) {
            return std::fabs(p.x - q.x) < cut_end_tol && std::fabs(p.y - q.y) < cut_end_tol;
        };
        if (r == -1) {
            if (close(pts[0], elem_end(el))) {
                flag = true;
            } else if (flag && close(pts[0], elem_start(el))) {
                // Curvatures are signed relative to this arc: a previous arc turning the other
                // way, or a circle touching from outside, counts negative, and a line counts 0.
                // The contour changes sides when the circle's curvature lies between the two. A
                // line (0), then an arc of radius 5 (0.2), inside a circle of radius 10 (0.1) is a
                // cut.
                const double k = 1.0 / r_el;
                double kp = 0.0;
                if (i > 0 && elem_is_arc(e[i - 1])) {
                    kp = (e[i - 1].dir == el.dir ? 1.0 : -1.0) / e[i - 1].r;
                }
                const double dx = c.x - el.cx;
                const double dy = c.y - el.cy;
                const bool inner = std::fabs(dx * dx + dy * dy - (big_r - r_el) * (big_r - r_el)) <
                                   pocket_eq_tol;
                const double kc = (inner ? 1.0 : -1.0) / big_r;
                if ((kp + curvature_slack < kc && kc < k - curvature_slack) ||
                    (k + curvature_slack < kc && kc < kp - curvature_slack)) {
                    return 1;
                }
                flag = false;
            } else {
                flag = false;
            }
            continue;
        }
        if (r <= 0) {
            flag = false;
            continue;
        }
        if (r_el > cut_arc_radius) s /= r_el;
        const pt2 st = elem_start(el);
        const pt2 en = elem_end(el);
        if (!same(pts[0], st) && !same(pts[0], en)) return 1;
        // With contacts only at the arc's ends, its middle decides first: well inside the circle
        // is a cut. Otherwise one end clearly inside and the other clearly outside is a cut as
        // well.
        if (r == 1 || same(pts[1], st) || same(pts[1], en)) {
            pt2 m{};
            (void)elem_get_point(&el, &m, 3);
            const double dm = (m.x - c.x) * (m.x - c.x) + (m.y - c.y) * (m.y - c.y);
            if (dm < big_r * big_r - cut_inside_slack) return 1;
            const double ds = pt2_dist(st, c);
            const double de = pt2_dist(en, c);
            const double eps = g_pocket_state.pocket_epsilon;
            if ((ds > big_r + eps && de < big_r - eps) || (de > big_r + eps && ds < big_r - eps)) {
                return 1;
            }
            flag = false;
        }
        if (r == 2 && !same(pts[1], st) && !same(pts[1], en)) return 1;
    }
    return 0;
}

// Contacts at the line's own ends are allowed, since a link line starts and stops on contours. An
// overlap with a line, or two points on an arc, counts as a hit even when the ends are involved.
// The answer is -1 at an element of another kind.
int line_hits_contour(const pocket_element* line, const pocket_element* e, int n) {
    if (line == nullptr || e == nullptr) return 0;
    const pt2 ls = elem_start(*line);
    const pt2 le = elem_end(*line);
    auto at_end = [&](pt2 p) { return same_pt(p, ls) || same_pt(p, le); };
    for (int i = 0; i < n; ++i) {
        pt2 pts[2]{};
        if (elem_is_line(e[i])) {
            const int r = elem_intersect_line_line(line, &e[i], pts);
            if (r == -1) return 1;
            if (r == 1 && !at_end(pts[0])) return 1;
        } else if (elem_is_arc(e[i])) {
            const int r = elem_intersect_line_arc(line, &e[i], pts);
            if (r == 2) return 1;
            if (r == 1 && !at_end(pts[0])) return 1;
        } else {
            return -1;
        }
    }
    return 0;
}

int isect_same_point(const pocket_crossing* a, const pocket_crossing* b) {
    return a != nullptr && b != nullptr && eq_tol(a->x, b->x) && eq_tol(a->y, b->y) ? 1 : 0;
}

// Looks for another record at the same place that uses the given element in either role, because
// in self-crossings an element can appear as first or as second. The index n and the result are
// 0-based; -1 means none.
int isect_find_same_point(const pocket_crossing* recs, int count, int n, int which) {
    if (recs == nullptr || n < 0 || n >= count) return -1;
    const int el = which == 1 ? recs[n].first : recs[n].second;
    for (int i = 0; i < count; ++i) {
        if (i == n) continue;
        if ((recs[i].first == el || recs[i].second == el) && isect_same_point(&recs[i], &recs[n])) {
            return i;
        }
    }
    return -1;
}

// Swaps 1 and 2.
int other_side(int a) { return 3 - a; }

}  // namespace tarnwick
