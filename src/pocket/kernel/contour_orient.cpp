// Orientation, winding and joints of pocket contours.
#include "pocket/kernel/contour_orient.h"

#include <cmath>

#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/tolerances.h"

namespace tarnwick {

namespace {

// Share of the tool radius below which a two-element contour counts as having no area: 0.1 for a
// radius of 5.
constexpr double orient_tie_factor = 0.02;
constexpr double orient_sum_min = 0.03;
constexpr double reversal_pi_slack = 0.02;
constexpr double flat_arc_factor = 50.0;
constexpr double winding_short_arc = 0.01;
constexpr double winding_min_chord = 0.005;
constexpr double joint_base_tol = 0.005;
constexpr double long_line = 100.0;
constexpr double flat_radius = 9999.9;
constexpr int reduce_min_count = 40;
// Cosine limit for a spike: the direction must change by about 143 degrees or more.
constexpr double spike_dot = -0.8;

pt2 sub(pt2 a, pt2 b) { return {a.x - b.x, a.y - b.y}; }
double dot(pt2 a, pt2 b) { return a.x * b.x + a.y * b.y; }

double turn_between(pt2 a, pt2 b) { return turn_angle({0.0, 0.0}, a, {a.x + b.x, a.y + b.y}); }

double seg_dist(pt2 p, pt2 a, pt2 b) {
    const pt2 d = sub(b, a);
    const double l2 = dot(d, d);
    // Clamping u keeps the foot of the perpendicular on the segment; a segment of zero length
    // gives the distance to a.
    double u = l2 > 0.0 ? dot(sub(p, a), d) / l2 : 0.0;
    u = std::fmax(0.0, std::fmin(1.0, u));
    return pt2_dist(p, {a.x + u * d.x, a.y + u * d.y});
}

void remove_at(pocket_element* e, int* n, int i) {
    for (int k = i; k + 1 < *n; ++k) e[k] = e[k + 1];
    --*n;
}

}  // namespace

// The sum is twice the signed area of the polygon through the start points, so the bulge of arcs
// is ignored. The counter-clockwise unit square gives 0 + 1 + 1 + 0 = 2, hence 1. With two
// elements the next and previous points coincide and the result is 0.
int contour_orientation_area(const pocket_element* e, int n) {
    if (e == nullptr || n <= 1) return 0;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const pt2 p = elem_start(e[i]);
        const pt2 nx = elem_start(e[(i + 1) % n]);
        const pt2 pv = elem_start(e[(i + n - 1) % n]);
        s += p.x * (nx.y - pv.y);
    }
    if (std::fabs(s) < pocket_eq_tol) return 0;
    return s > 0.0 ? 1 : -1;
}

int contour_is_flat_triangle(int n, const pocket_element* e) {
    if (e == nullptr || n != 3) return 0;
    for (int i = 0; i < 3; ++i) {
        if (elem_is_arc(e[i]) && elem_length(&e[i]) * flat_arc_factor > e[i].r) return 0;
    }
    for (int i = 0; i < 3; ++i) {
        const pt2 p = elem_start(e[i]);
        // One vertex within epsilon of the opposite side is enough to make the triangle flat.
        if (seg_dist(p, elem_start(e[(i + 1) % 3]), elem_start(e[(i + 2) % 3])) < g_pocket_state.pocket_epsilon) {
            return 1;
        }
    }
    return 0;
}

// At a cusp the turn is half a circle and its sign cannot be read from the tangents, so the way
// the elements bend decides. A counter-clockwise arc that doubles back from a line's end falls on
// the line's right, so the path turned clockwise: -pi. For arcs of opposite direction the radii
// decide, and nearly equal radii give +pi.
double joint_reversal_turn(const pocket_element* e1, const pocket_element* e2) {
    if (!elem_is_arc(*e1) && elem_is_line(*e1)) {
        if (elem_is_arc(*e2)) return e2->dir == 1 ? -pocket_pi : pocket_pi;
        return pocket_pi;
    }
    if (!elem_is_arc(*e1)) return pocket_pi;
    if (!elem_is_arc(*e2)) return e1->dir == 1 ? -pocket_pi : pocket_pi;
    if (e1->dir == 1 && e2->dir == 1) return -pocket_pi;
    if (e1->dir == -1 && e2->dir == -1) return pocket_pi;
    if (e1->dir == 1) return e1->r > e2->r - pocket_eq_tol ? pocket_pi : -pocket_pi;
    return e2->r > e1->r - pocket_eq_tol ? pocket_pi : -pocket_pi;
}

// Adds the sweep of the arcs and the turn at the joints; a simple closed contour totals about 2
// pi, positive when counter-clockwise. Two counter-clockwise half circles joined smoothly give pi
// + pi, hence 1.
int contour_orientation(const pocket_element* e, int n) {
    if (e == nullptr || n <= 0) return 0;
    if (n == 1) return elem_is_arc(e[0]) ? e[0].dir : 0;
    if (n == 3 && contour_is_flat_triangle(n, e) != 0) return 0;
    if (n == 2) {
        pt2 m1{};
        pt2 m2{};
        if (elem_get_point(&e[0], &m1, 3) != 0 && elem_get_point(&e[1], &m2, 3) != 0 &&
            pt2_dist(m1, m2) < orient_tie_factor * g_pocket_state.pocket_tool_radius) {
            return 0;
        }
    }
    double sum = 0.0;
    pt2 q{};
    bool reversed = false;
    for (int i = 0; i < n; ++i) {
        pt2 t{};
        if (elem_tangent(&e[i], &t, 2) == 0) return 0;
        if (!reversed) q = t;
        if (elem_is_arc(e[i]) && !reversed) {
            pt2 ts{};
            if (elem_tangent(&e[i], &ts, 1) == 0) return 0;
            double s = turn_between(ts, q);
            if (std::fabs(s) < pocket_eq_tol) {
                // Parallel tangents mean a sweep near zero or a full turn, both with a tiny chord.
                // A chord longer than the radius rules these out, so the sweep is taken as half a
                // turn.
                if (pt2_dist(elem_start(e[i]), elem_end(e[i])) > e[i].r) s = e[i].dir * pocket_pi;
            } else if (e[i].dir == 1 && s < 0.0) {
                // The turn between two directions stays within half a circle, so larger sweeps
                // need a full turn added: a counter-clockwise arc of 270 degrees reads as -90 and
                // becomes 270.
                s += pocket_two_pi;
            } else if (e[i].dir == -1 && s > 0.0) {
                s -= pocket_two_pi;
            }
            sum += s;
        }
        const pocket_element& nx = e[(i + 1) % n];
        pt2 u{};
        if (elem_tangent(&nx, &u, 1) == 0) return 0;
        reversed = std::fabs(-u.x - q.x) < pocket_eq_tol && std::fabs(-u.y - q.y) < pocket_eq_tol;
        double w = turn_between(q, u);
        if ((elem_is_arc(e[i]) || elem_is_arc(nx)) &&
            (reversed || std::fabs(std::fabs(w) - pocket_pi) < reversal_pi_slack)) {
            w = joint_reversal_turn(&e[i], &nx);
        }
        sum += w;
    }
    // A total near zero, or well beyond one full turn, does not settle the direction, so the area
    // decides.
    if (std::fabs(sum) < orient_sum_min || std::fabs(sum) > pocket_two_pi + 1.0) {
        return contour_orientation_area(e, n);
    }
    if (sum < -1.0) return -1;
    if (sum > 1.0) return 1;
    return 0;
}

// Adds the signed angles under which p sees the elements: about 2 pi or -2 pi when the contour
// goes round p, about 0 otherwise. The sign of the result is the direction of the contour.
int point_in_contour_winding(const pocket_element* e, int n, pt2 p) {
    if (e == nullptr || n <= 1) return 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const pt2 s = elem_start(e[i]);
        const pt2 t = elem_end(e[i]);
        bool arc = elem_is_arc(e[i]);
        // An arc sweeping less than 0.01 radians is handled as its chord.
        if (arc && elem_length(&e[i]) < winding_short_arc * e[i].r) arc = false;
        double g = turn_between(sub(s, p), sub(t, p));
        // Seen from inside its circle, an arc subtends an angle with the sign of its direction,
        // which the chord alone may get wrong: from the centre, a counter-clockwise arc of 270
        // degrees reads as -90. From outside the circle the chord's angle already holds.
        if (arc && pt2_dist(s, t) >= winding_min_chord &&
            pt2_dist(p, {e[i].cx, e[i].cy}) < e[i].r) {
            if (std::fabs(g) < pocket_eq_tol) {
                g = e[i].dir == 1 ? pocket_pi : -pocket_pi;
            } else if (e[i].dir == 1 && g <= 0.0) {
                g += pocket_two_pi;
            } else if (e[i].dir == -1 && g > 0.0) {
                g -= pocket_two_pi;
            }
        }
        sum += g;
    }
    if (sum < -1.0) return -1;
    return sum > 1.0 ? 1 : 0;
}

// The return value tells success; *side receives 1 for a left turn, -1 for a right turn, 0 for a
// tangent joint and -2 for a reversal whose side stays undecided.
int elem_transition_side(const pocket_element* e1, const pocket_element* e2, int* side) {
    if (e1 == nullptr || e2 == nullptr || side == nullptr) return 0;
    pt2 t1{};
    pt2 t2{};
    if (elem_tangent(e1, &t1, 2) == 0 || elem_tangent(e2, &t2, 1) == 0) return 0;
    double f = g_pocket_state.joint_tol_factor;
    // A wider tolerance makes more joints count as tangent: factor 9 gives 0.045 and factor 10
    // gives 0.05 on the cross product of the tangents.
    if (elem_is_line(*e1) && elem_is_arc(*e2) && g_pocket_state.offset_strict == 0) f = 9.0;
    if (elem_is_arc(*e1) && elem_is_line(*e2) && elem_length(e2) > long_line) f = 10.0;
    const double tol = f * joint_base_tol;
    const double k = vec2_cross(t1, t2);
    if (std::fabs(k) >= tol) {
        *side = k > 0.0 ? 1 : -1;
        return 1;
    }
    if (dot(t1, t2) >= 0.0) {
        *side = 0;
        return 1;
    }
    *side = -2;
    if ((g_pocket_state.pocket_open_pocket_on != 0 && k < orient_open_arc_zero) || !elem_is_arc(*e2)) return 1;
    pt2 p{};
    arc_point_tenth(e2, elem_start(*e2), elem_end(*e2), &p);
    // At a reversal the tangents are parallel and show no side, so a shortened copy of the arc is
    // used: its end tangent shows which way the arc bends away. *e2 itself stays unchanged.
    pocket_element part = *e2;
    elem_put_end(part, p);
    pt2 t2b{};
    if (elem_tangent(&part, &t2b, 2) == 0) return 1;
    const double kb = vec2_cross(t1, t2b);
    if (std::fabs(kb) > tol) *side = kb > 0.0 ? 1 : -1;
    return 1;
}

// Works in place and returns the new count. The scan starts at 1, so element 0 is not removed, and
// after a removal i stays put to test the element that moved into the slot.
int contour_drop_short_elements(pocket_element* e, int n, double tol) {
    if (e == nullptr || n < 2) return n;
    int i = 1;
    while (i < n && n >= 2) {
        pocket_element& prev = e[i - 1];
        pocket_element& cur = e[i];
        pocket_element& next = e[(i + 1) % n];
        if (elems_chained(&prev, &cur, &next) == 0 || elem_length(&cur) > tol) {
            ++i;
            continue;
        }
        int a = 0;
        int b = 0;
        if (elem_transition_side(&prev, &cur, &a) == 0 || elem_transition_side(&cur, &next, &b) == 0 ||
            a == 0 || b == 0 || (a == b && a != -2)) {
            ++i;
            continue;
        }
        pt2 s{};
        (void)elem_get_point(&cur, &s, 3);
        // These tests come before either neighbour is changed, so a refusal leaves the contour
        // whole. A negative tag protects an element from removal.
        if (cur.tag < 0 || (elem_is_arc(prev) && arc_move_end_flips(&prev, s, 2) != 0) ||
            (elem_is_arc(next) && arc_move_end_flips(&next, s, 1) != 0)) {
            ++i;
            continue;
        }
        (void)elem_set_point(&prev, s, 2);
        if (elem_is_arc(prev)) (void)arc_fit_centre(&prev);
        (void)elem_set_point(&next, s, 1);
        if (elem_is_arc(next)) (void)arc_fit_centre(&next);
        remove_at(e, &n, i);
    }
    return n;
}

int contour_drop_spikes(pocket_element* e, int n, double tol) {
    if (e == nullptr || n < 2) return n;
    int i = 1;
    while (i < n && n >= 2) {
        pocket_element& prev = e[i - 1];
        pocket_element& cur = e[i];
        pocket_element& next = e[(i + 1) % n];
        if (!elem_is_line(cur) || elems_chained(&prev, &cur, &next) == 0 ||
            elem_length(&cur) > tol || cur.tag < 0 || (elem_is_arc(prev) && elem_is_arc(next))) {
            ++i;
            continue;
        }
        pt2 tp{};
        pt2 ti{};
        pt2 tn{};
        if (elem_tangent(&prev, &tp, 2) == 0 || elem_tangent(&cur, &ti, 1) == 0 ||
            elem_tangent(&next, &tn, 1) == 0 || dot(tp, ti) > spike_dot || dot(ti, tn) > spike_dot) {
            ++i;
            continue;
        }
        pt2 s{};
        // The neighbours meet at point 3 of the spike between two lines. Beside an arc they meet
        // at the arc's own end, so that the line is the one that moves; a spike between two arcs
        // was refused above.
        if (elem_is_line(prev) && elem_is_line(next)) {
            (void)elem_get_point(&cur, &s, 3);
        } else if (elem_is_line(prev)) {
            s = elem_end(cur);
        } else {
            s = elem_start(cur);
        }
        elem_put_end(prev, s);
        elem_put_start(next, s);
        remove_at(e, &n, i);
    }
    return n;
}

int contour_flat_arcs_to_lines(pocket_element* e, int n) {
    int changed = 0;
    for (int i = 0; e != nullptr && i + 1 < n; ++i) {
        if (elem_is_arc(e[i]) && e[i].r > flat_radius) {
            const pt2 s = elem_start(e[i]);
            const pt2 t = elem_end(e[i]);
            e[i] = elem_make_line(s.x, s.y, t.x, t.y, e[i].tag);
            changed = 1;
        }
    }
    return changed;
}

int contour_reduce_points(pocket_element* e, int* n, double tol) {
    if (e == nullptr || n == nullptr || *n < reduce_min_count) return 0;
    const int before = *n;
    (void)contour_flat_arcs_to_lines(e, *n);
    // Each removal moves the neighbours' ends, which can make further elements removable, so
    // passes repeat until one removes nothing.
    for (;;) {
        const int m = contour_drop_short_elements(e, *n, tol);
        if (m >= *n) break;
        *n = m;
    }
    // Reports a lower count; arcs replaced by lines alone give 0.
    return *n < before ? 1 : 0;
}

// Closes the gap at a joint whose directions agree, keeping both elements. The line gives way, so
// an arc keeps its shape; with two lines the first one moves. Two arcs, or tangents that differ,
// give -1 and change nothing.
int elems_join_collinear(pocket_element* e1, pocket_element* e2) {
    if (e1 == nullptr || e2 == nullptr) return -1;
    pt2 t1{};
    pt2 t2{};
    if (elem_tangent(e1, &t1, 2) == 0 || elem_tangent(e2, &t2, 1) == 0) return -1;
    if (std::fabs(dot(t1, t2) - 1.0) >= pocket_eq_tol) return -1;
    if (elem_is_line(*e1)) {
        elem_put_end(*e1, elem_start(*e2));
        return 1;
    }
    if (elem_is_line(*e2)) {
        elem_put_start(*e2, elem_end(*e1));
        return 1;
    }
    return -1;
}

}  // namespace tarnwick
