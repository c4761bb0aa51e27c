// Raw offset chain and its self-crossings. Each source element is moved by the distance along
// its normal; at a corner the offset side is either the outside (the moved elements part and a
// joint arc about the vertex bridges them) or the inside (they overlap and are trimmed at
// their intersection). The crossing search is quadratic; it keeps only true crossings: points
// at a shared joint belong to that joint, and a point on a vertex of the chain counts only when
// the chain passes from one side of the other element to the other there.
#include "pocket/kernel/contour_offset_raw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cycle/base/capacity.h"
#include "geom/sort.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/elem_isect.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Radius below which an arc offset toward its own centre counts as gone and is left out of the
// chain.
constexpr double zero_radius_tol = 1e-4;
// Largest gap on each axis that still counts as a closed joint at an inside corner whose moved
// elements do not intersect.
constexpr double open_joint_tol = 0.001;
// How many times longer the first element may become when a tangent closing joint pulls its start
// to the chain's end.
constexpr double closing_stretch_max = 10.0;
constexpr double tangent_jump_min = 0.5;

pt2 add_scaled(pt2 p, pt2 v, double d) { return {p.x + d * v.x, p.y + d * v.y}; }

bool same_xy(pt2 a, pt2 b, double tol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

// The element with both ends moved by d along its normal to side; false without a normal.
bool elem_offset_ends(const pocket_element& src, double d, int side, pocket_element* out) {
    pt2 ns{};
    pt2 ne{};
    // Both normals are read before *out is written, so a failure leaves it as it was.
    if (elem_normal(&src, &ns, 1, side) == 0 || elem_normal(&src, &ne, 2, side) == 0) return false;
    *out = src;
    (void)elem_set_point(out, add_scaled(elem_start(src), ns, d), 1);  // a line or arc takes it
    (void)elem_set_point(out, add_scaled(elem_end(src), ne, d), 2);
    return true;
}

// An arc shrinks when it turns toward the offset side: dir 1 (counter-clockwise) with side +1, or
// dir -1 with side -1. An arc offset the other way grows, so a tiny radius there is no reason to
// drop it.
bool arc_vanished(const pocket_element& e, int side) {
    return elem_is_arc(e) && e.dir == side && std::fabs(e.r) < zero_radius_tol;
}

// Intersection of two elements whatever their types; the points in pts, the code of the pair.
int elem_pair_isect(const pocket_element& a, const pocket_element& b, pt2* pts) {
    if (elem_is_line(a) && elem_is_line(b)) return elem_intersect_line_line(&a, &b, pts);
    if (elem_is_line(a) && elem_is_arc(b)) return elem_intersect_line_arc(&a, &b, pts);
    // The line goes first in the call whichever way round the pair came.
    if (elem_is_arc(a) && elem_is_line(b)) return elem_intersect_line_arc(&b, &a, pts);
    if (elem_is_arc(a) && elem_is_arc(b)) return elem_intersect_arc_arc(&a, &b, pts);
    return 0;
}

// Number of usable points of a pair code: a touch of a line or arc with an arc is one point;
// overlaps give none.
int usable_points(int code, const pocket_element& a, const pocket_element& b) {
    if (code > 0) return code;
    // For two lines this same code means they overlap, which gives no single point to trim or
    // record.
    if (code == isect_overlap_or_touch && !(elem_is_line(a) && elem_is_line(b))) return 1;
    return 0;
}

// Appends to the caller's buffer and counts what is in it. Only push checks a bound; the other
// calls rely on the caller to pass a valid index or a chain that is not empty.
class chain_writer {
public:
    chain_writer(pocket_element* out) : out_(out) {}
    [[nodiscard]] bool push(const pocket_element& e) {
        if (m_ >= pocket_work_max) {
            pocket_report_error(pocket_error_too_many_elements);
            return false;
        }
        out_[m_++] = e;
        return true;
    }
    // Later elements move down by one, so an index above i held by the caller must be lowered too.
    void erase(int i) {
        for (int k = i; k + 1 < m_; ++k) out_[k] = out_[k + 1];
        --m_;
    }
    void pop() { --m_; }
    [[nodiscard]] int size() const { return m_; }
    pocket_element& at(int i) { return out_[i]; }
    pocket_element& back() { return out_[m_ - 1]; }

private:
    pocket_element* out_;
    int m_ = 0;
};

// Inside corner: prev (index ip) and partner (index jp) are trimmed at their intersection.
// Returns false when the joint stays open.
bool trim_inside(chain_writer& w, int ip, int jp, bool closing, int n_src) {
    pocket_element& prev = w.at(ip);
    pocket_element& part = w.at(jp);
    pt2 pts[2]{};
    const int code = elem_pair_isect(prev, part, pts);
    // With two source elements the closing pair is the same pair that already met at the first
    // corner. A single touch point would put both joints in one place, so the joint is reported
    // open.
    if (closing && n_src == 2 && code == isect_overlap_or_touch &&
        !(elem_is_line(prev) && elem_is_line(part))) {
        return false;
    }
    const int k = usable_points(code, prev, part);
    pt2 p{};
    if (k >= 2) {
        if (elem_is_line(part)) {
            // Of two crossings, the one nearer to the line's end at this corner is the corner's
            // own; the other lies farther along the elements.
            const pt2 s = elem_start(part);
            p = pt2_dist(pts[0], s) <= pt2_dist(pts[1], s) ? pts[0] : pts[1];
        } else if (elem_is_line(prev)) {
            const pt2 t = elem_end(prev);
            p = pt2_dist(pts[0], t) <= pt2_dist(pts[1], t) ? pts[0] : pts[1];
        } else {
            // First point met along the partner from its start: its parameter runs
            // counter-clockwise from the reference angle.
            const pt2 s = elem_start(part);
            double ps = crossing_param(&part, s);
            double p0 = crossing_param(&part, pts[0]);
            double p1 = crossing_param(&part, pts[1]);
            // Parameters behind the start are lifted a full turn so that the differences measure
            // travel. With ps = 6.0, p0 = 0.2 becomes 6.48 (0.48 ahead) and p1 = 5.0 becomes 11.28
            // (5.28 ahead), so pts[0] is taken. The clockwise branch mirrors this by subtracting.
            if (part.dir >= 0) {
                if (p0 < ps) p0 += pocket_two_pi;
                if (p1 < ps) p1 += pocket_two_pi;
                p = p0 - ps <= p1 - ps ? pts[0] : pts[1];
            } else {
                if (p0 > ps) p0 -= pocket_two_pi;
                if (p1 > ps) p1 -= pocket_two_pi;
                p = ps - p0 <= ps - p1 ? pts[0] : pts[1];
            }
        }
    } else if (k == 1) {
        p = pts[0];
    } else {
        // Without a crossing, ends that all but meet are joined by moving the partner's start;
        // otherwise neither element is trimmed and the caller records an open joint.
        if (same_xy(elem_end(prev), elem_start(part), open_joint_tol)) {
            (void)elem_set_point(&part, elem_end(prev), 1);
            return true;
        }
        return false;
    }
    (void)elem_set_point(&prev, p, 2);
    (void)elem_set_point(&part, p, 1);
    return true;
}

}  // namespace

// Element 0 is placed first, then corner k joins src[k - 1] to src[k % n]. Corners before the last
// append element k; the last corner, k == n, joins the chain's end to the element already at its
// front. The kind of corner is judged on the source elements, while the joining works on the moved
// ones.
int contour_offset_raw(double distance, const pocket_element* src, int n, pocket_element* out,
                       int* out_count, int side) {
    if (out_count != nullptr) *out_count = 0;
    if (src == nullptr || out == nullptr || out_count == nullptr || n <= 0) return 0;
    const double d = distance;
    chain_writer w(out);
    int result = 1;
    pocket_element first{};
    if (!elem_offset_ends(src[0], d, side, &first) || !w.push(first)) return 0;
    for (int k = 1; k <= n; ++k) {
        const bool closing = k == n;
        const pocket_element& sp = src[k - 1];
        const pocket_element& sn = src[k % n];
        int t = 0;
        if (elem_transition_side(&sp, &sn, &t) == 0) return 0;
        // A left turn (1) offset to the left (+1) gives 1, an inside corner; offset to the right
        // it gives -1, an outside corner. A reversal (-2) is treated as outside on either side,
        // since t * side would give 2 or -2 there.
        t = t == -2 ? -1 : t * side;
        pocket_element next{};
        if (!closing && !elem_offset_ends(sn, d, side, &next)) return 0;
        // The chain's real end is used, not the moved end of src[k - 1], because that element may
        // have been trimmed or dropped.
        const pt2 run_end = w.size() > 0 ? elem_end(w.back()) : elem_start(next);
        if (t == -1) {
            pt2 nrm{};
            if (elem_normal(&sn, &nrm, 1, side) == 0) return 0;
            const pt2 v = elem_start(sn);
            const pt2 to = add_scaled(v, nrm, d);
            const std::int32_t tag = std::max(w.size() > 0 ? w.back().tag : sn.tag, sn.tag);
            // The joint arc is centred on the source vertex and turns against the side: a left
            // offset passes a right-hand corner clockwise, hence -side.
            pocket_element arc = elem_make_arc(v.x, v.y, run_end.x, run_end.y, to.x, to.y, d, -side, tag);
            (void)arc_fit_centre(&arc);
            if (!w.push(arc)) return 0;
            if (!closing) {
                (void)elem_set_point(&next, elem_end(arc), 1);
                // A vanished arc is not stored; the chain then ends at the joint arc, and the next
                // corner continues from there.
                if (!arc_vanished(next, side) && !w.push(next)) return 0;
            } else if (g_pocket_state.pocket_axis_parallel_on == 0) {
                const pocket_element& s0 = src[0];
                const pocket_element& sl = src[n - 1];
                pt2 pts[2]{};
                // Overlap is coded differently per pair: for two lines it is
                // isect_overlap_or_touch itself, while for two arcs that code is a touch and
                // overlaps lie below it. The source elements are tested, not the moved ones.
                if (elem_is_line(s0) && elem_is_line(sl) &&
                    elem_intersect_line_line(&sl, &s0, pts) == isect_overlap_or_touch) {
                    result = raw_offset_closing_overlap;
                } else if (elem_is_arc(s0) && elem_is_arc(sl) &&
                           elem_intersect_arc_arc(&sl, &s0, pts) < isect_overlap_or_touch) {
                    result = raw_offset_closing_overlap;
                }
            }
        } else if (t == 0) {
            if (!closing) {
                pt2 start = run_end;
                // At a tangent corner the next element normally starts at the chain's end. An arc
                // keeps its own moved start when that point is over 0.5 and over half of r - d
                // away: with r = 3 and d = 1 the limit is 1.0, so a jump of 1.2 is kept as a gap.
                // Short of that, a chain end nearer to the arc's far end shrinks the arc onto that
                // end.
                if (elem_is_arc(sn) && sn.r > d) {
                    const pt2 os = elem_start(next);
                    const pt2 oe = elem_end(next);
                    const double ds = pt2_dist(run_end, os);
                    if (ds > tangent_jump_min && ds > 0.5 * (sn.r - d)) {
                        start = os;
                    } else if (pt2_dist(run_end, oe) < ds) {
                        start = oe;
                    }
                }
                (void)elem_set_point(&next, start, 1);
                if (arc_vanished(next, side)) continue;  // the running end stays its start
                if (!w.push(next)) return 0;
            } else if (w.size() > 0) {
                pocket_element& f = w.at(0);
                // The copy allows the stretch to be undone. A first element 0.2 long may grow to
                // 2.0; beyond that it goes back to its old start and the joint is reported open.
                // One of zero length accepts no growth.
                const pocket_element saved = f;
                const double before = elem_length(&f);
                (void)elem_set_point(&f, run_end, 1);
                if (elem_length(&f) > closing_stretch_max * before) {
                    f = saved;
                    result = raw_offset_open_joint;
                }
            }
        } else {
            int ip = 0;
            int jp = 0;
            if (!closing) {
                if (w.size() == 0) {
                    if (!w.push(next)) return 0;
                    continue;
                }
                // The new element is stored before trimming, because trim_inside edits both
                // partners in place by index.
                if (!w.push(next)) return 0;
                ip = w.size() - 2;
                jp = w.size() - 1;
            } else {
                if (w.size() < 2) continue;
                ip = w.size() - 1;
                // Element 0 was stored without a vanished test, so a degenerate one is passed over
                // here and the chain's end is trimmed against element 1 instead.
                jp = elem_is_degenerate(&w.at(0)) != 0 && w.size() > 2 ? 1 : 0;
            }
            if (!trim_inside(w, ip, jp, closing, n)) result = raw_offset_open_joint;
            const pt2 ps = elem_start(w.at(jp));
            const pt2 pe = elem_end(w.at(jp));
            const bool drop_partner = same_xy(ps, pe, pocket_eq_tol) && w.size() > 1;
            const pt2 qs = elem_start(w.at(ip));
            const pt2 qe = elem_end(w.at(ip));
            // Both drop decisions are taken before anything is erased, since erasing shifts the
            // elements that ip and jp refer to.
            const bool drop_prev = same_xy(qs, qe, pocket_eq_tol) && w.size() > 1;
            if (drop_partner) {
                w.erase(jp);
                // At the closing corner the partner lies before prev: with ip = 4 and jp = 0, prev
                // stands at 3 once the partner is gone.
                if (jp < ip) --ip;
            }
            // The size is tested again so that two collapsed elements do not empty the chain.
            if (drop_prev && w.size() > 1) w.erase(ip);
        }
    }
    *out_count = contour_clean(out, w.size());
    return result;
}

namespace {

// Direction of travel along e at point p, as an angle in [0, 2 pi).
double travel_angle(const pocket_element& e, pt2 p, bool backward) {
    pt2 t{};
    if (elem_is_line(e)) {
        t = {elem_end(e).x - elem_start(e).x, elem_end(e).y - elem_start(e).y};
    } else {
        // The radius vector turned a quarter counter-clockwise: about centre (0, 0), the point (1,
        // 0) gives (0, 1). A clockwise arc travels the opposite way.
        t = {e.cy - p.y, p.x - e.cx};
        if (e.dir == -1) t = {-t.x, -t.y};
    }
    if (backward) t = {-t.x, -t.y};
    return vec_angle_2pi(t.y, t.x);
}

// Angle a measured counter-clockwise from base, in [0, 2 pi).
double angle_from(double a, double base) {
    double r = std::fmod(a - base, pocket_two_pi);
    // fmod keeps the sign of the difference, so a negative one is lifted: 0.5 from base 6.0 gives
    // -5.5, then 0.78.
    if (r < 0.0) r += pocket_two_pi;
    return r;
}

// Makes a strict ordering from a three-way comparison. Records that the two calls do not order
// consistently count as equal, and the stable sort keeps them in the order found.
bool rec_before_a(const pocket_crossing& x, const pocket_crossing& y) {
    return sort_compare_a(&x, &y) < 0 && sort_compare_a(&y, &x) > 0;
}

bool rec_before_b(const pocket_crossing& x, const pocket_crossing& y) {
    return sort_compare_b(&x, &y) < 0 && sort_compare_b(&y, &x) > 0;
}

// True when the chain passes q at the vertex p (end of r) from one side to the other.
bool vertex_crosses(const pocket_element& q, const pocket_element& r, const pocket_element& succ,
                    pt2 p, bool gap_mode) {
    const double eps = g_pocket_state.pocket_epsilon;
    // Angles are measured from q's backward direction less eps, so a direction lying on it reads
    // about eps instead of wrapping to nearly 2 pi.
    const double base = travel_angle(q, p, true) - eps;
    const double fwd = angle_from(travel_angle(q, p, false), base);
    const double back_r = angle_from(travel_angle(r, p, true), base);
    const double fwd_s = angle_from(travel_angle(succ, elem_start(succ), false), base);
    // Angles between 0 and fwd lie right of q, those beyond fwd left of it. For q along +x, a
    // chain that comes from below and leaves below has both angles near pi / 2, short of fwd at
    // pi, and merely touches; leaving upward gives 3 pi / 2 and crosses.
    if (back_r > fwd + eps && fwd_s > fwd + eps) return false;
    if (back_r > eps && back_r < fwd - eps && fwd_s > eps && fwd_s < fwd - eps) return false;
    if (!gap_mode) {
        const double s = travel_angle(succ, elem_start(succ), false);
        const double qb = travel_angle(q, p, true);
        const double qf = travel_angle(q, p, false);
        auto same_dir = [](double a, double b) {
            const double d = angle_from(a, b);
            return d < pocket_eq_tol || pocket_two_pi - d < pocket_eq_tol;
        };
        // A successor that runs along q, forward or backward, does not pass to its other side at
        // this vertex.
        if (same_dir(s, qb) || same_dir(s, qf)) return false;
    }
    return true;
}

}  // namespace

// Each pair is tested once with q < r, and the records of one q lie together in [first_rec, h), so
// sorting that range is enough.
int contour_self_intersections(const pocket_element* chain, int count, pocket_crossing* records,
                               int gap_mode) {
    if (chain == nullptr || records == nullptr || count <= 1) return 0;
    const bool gaps_on = gap_mode == raw_offset_open_joint;
    std::vector<std::uint8_t> gap;
    if (gaps_on) {
        if (!capacity_reserve(gap, static_cast<std::size_t>(count))) return -1;
        gap.assign(static_cast<std::size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            gap[static_cast<std::size_t>(i)] =
                same_xy(elem_end(chain[i]), elem_start(chain[(i + 1) % count]), pocket_eq_tol) ? 0 : 1;
        }
    }
    // gaps_on must be tested first, because the vector stays empty without it.
    auto gap_at = [&](int i) { return gaps_on && gap[static_cast<std::size_t>(i)] != 0; };
    int h = 0;
    int mark_prev = -1;
    for (int q = 0; q < count; ++q) {
        const pocket_element& eq = chain[q];
        const int first_rec = h;
        int mark_cur = -1;
        for (int r = q + 1; r < count; ++r) {
            const pocket_element& er = chain[r];
            pt2 pts[2]{};
            const int code = elem_pair_isect(eq, er, pts);
            if ((elem_is_line(eq) && elem_is_line(er) && code == isect_overlap_or_touch) ||
                (elem_is_arc(eq) && elem_is_arc(er) && code < isect_overlap_or_touch)) {
                // Overlapping pairs give no points, so the overlap is remembered: the vertex tests
                // below would otherwise skip a point as already handled by a neighbour that
                // recorded nothing.
                mark_cur = r;
            }
            int k = usable_points(code, eq, er);
            if (k == 1) {
                const bool next_to = r == q + 1;
                const bool wrap = q == 0 && r == count - 1;
                // Neighbours share this joint by construction, so their meeting there is no
                // crossing unless the joint is open. The next line does the same for the closing
                // joint between the last and first elements.
                if (next_to && !gap_at(q) && same_xy(pts[0], elem_end(eq), pocket_eq_tol)) k = 0;
                if (wrap && !gap_at(r) && same_xy(pts[0], elem_start(eq), pocket_eq_tol)) k = 0;
            }
            for (int i = 0; i < k; ++i) {
                const pt2 p = pts[i];
                // The start of er is the end of element r - 1, where the point was already judged,
                // unless that element overlapped eq.
                if (same_xy(p, elem_start(er), pocket_eq_tol) && !(mark_cur >= 0 && mark_cur == r - 1)) {
                    continue;
                }
                // The same rule for eq: its start was met as the end of element q - 1. Element 0
                // has no predecessor in the loop, so its start is kept.
                if (same_xy(p, elem_start(eq), pocket_eq_tol) && q != 0 && r != mark_prev) continue;
                if (same_xy(p, elem_end(er), pocket_eq_tol)) {
                    // The closing vertex is left to the pairs of element 0, which also keeps
                    // chain[r + 1] below in range.
                    if (r == count - 1) continue;
                    if (gaps_on && (gap_at(r) || (r == q + 1 && gap_at(q)))) continue;
                    if (!vertex_crosses(eq, er, chain[r + 1], p, gaps_on)) continue;
                }
                if (h >= self_crossings_max) return -1;
                pocket_crossing& rec = records[h++];
                rec = pocket_crossing{};
                rec.x = p.x;
                rec.y = p.y;
                rec.t = crossing_param(&eq, p);
                // Element numbers in the records count from 1.
                rec.first = q + 1;
                rec.second = r + 1;
                rec.state = 0;
            }
        }
        if (h - first_rec > 1) {
            // The parameter runs counter-clockwise, so along a clockwise arc it falls with travel
            // and needs the other comparison.
            if (elem_is_arc(eq) && eq.dir == -1) {
                std::stable_sort(records + first_rec, records + h, rec_before_b);
            } else {
                std::stable_sort(records + first_rec, records + h, rec_before_a);
            }
        }
        mark_prev = mark_cur;
    }
    return h;
}

}  // namespace tarnwick
