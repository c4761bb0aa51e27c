// Tangent link arcs. The end circle lies on the side of the end direction where the start point
// is; the start circle on the side towards which the tangent from the start point to the end
// circle leaves. With both circles at one radius, the link follows their common tangent: the
// inner one (through the midpoint of the centres) when the arcs turn opposite ways, the outer
// one when they turn the same way. The touching points are chosen so that the line leaves the
// first arc and enters the second along their directions of travel.
#include "pocket/strategy/link_arcs.h"

#include <algorithm>
#include <cmath>

#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"

namespace tarnwick {

namespace {

// Absolute tolerance with three uses in the solver: coefficients below it count as zero, a
// discriminant negative by no more than it is raised to zero, and roots closer together than it
// count as one.
constexpr double quad_tol = 1e-5;
// Taken off the test radius so that an arc whose tool edge just touches a contour's allowance does
// not count as cutting it.
constexpr double blocked_slack = 0.01;

pt2 sub(pt2 a, pt2 b) { return {a.x - b.x, a.y - b.y}; }
pt2 add(pt2 a, pt2 b) { return {a.x + b.x, a.y + b.y}; }
pt2 scale(pt2 a, double f) { return {a.x * f, a.y * f}; }
double dot(pt2 a, pt2 b) { return a.x * b.x + a.y * b.y; }
double norm(pt2 a) { return std::sqrt(dot(a, a)); }
pt2 unit(pt2 a) {
    const double l = norm(a);
    return l > 0.0 ? scale(a, 1.0 / l) : pt2{0.0, 0.0};
}
pt2 left_of(pt2 d) { return {-d.y, d.x}; }
pt2 rotate(pt2 v, double a) {
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// Direction of travel on a circle about c in direction dir at point p.
pt2 travel_on(pt2 c, int dir, pt2 p) {
    const pt2 l = left_of(sub(p, c));
    return dir >= 0 ? l : scale(l, -1.0);
}

int line_link(pt2 a, pt2 b, pocket_element* out) {
    out[0] = elem_make_line(a.x, a.y, b.x, b.y, 0);
    return 1;
}

}  // namespace

// The normal must have unit length, or the centre does not lie one radius from the point. Equal
// start and end points make the arc a full circle.
pocket_element arc_init_full(pt2 normal, pt2 point, double radius, int dir) {
    const pt2 c = add(point, scale(normal, radius));
    return elem_make_arc(c.x, c.y, point.x, point.y, point.x, point.y, radius, dir, 0);
}

// Turns the direction towards the centre by asin(r / distance): a centre 10 away with radius 5
// gives 30 degrees. A point on or inside the circle gives -1, which also keeps the asin argument
// below 1.
int circle_tangent_dir(pt2 point, const pocket_element* arc, pt2* out) {
    if (arc == nullptr || out == nullptr) return -1;
    const pt2 v = sub({arc->cx, arc->cy}, point);
    const double l = norm(v);
    if (l <= arc->r) return -1;
    const double alpha = std::asin(arc->r / l);
    // The centre lies on the left of travel for a counter-clockwise arc.
    *out = rotate(scale(v, 1.0 / l), arc->dir >= 0 ? -alpha : alpha);
    return 0;
}

// Returns the number of roots; the caller must provide room for two. With a near zero the equation
// is solved as linear, and with b near zero as well it reports no root, whatever c is.
int solve_quadratic_tol(double a, double b, double c, double* roots) {
    if (std::fabs(a) < quad_tol) {
        if (std::fabs(b) < quad_tol) return 0;
        roots[0] = -c / b;
        return 1;
    }
    double disc = b * b - 4.0 * a * c;
    if (disc < -quad_tol) return 0;
    if (disc < 0.0) disc = 0.0;
    const double s = std::sqrt(disc);
    roots[0] = (-b + s) / (2.0 * a);
    roots[1] = (-b - s) / (2.0 * a);
    if (std::fabs(roots[0] - roots[1]) < quad_tol) return 1;
    return 2;
}

// Finds the radius h at which both circles touch: the centres are |dd + h * dn| apart, and
// equating that with 2h gives the quadratic. For start (0,0), end (10,0) and both normals (0,1) it
// reads -4h² + 100 = 0, so the roots are -5 and 5 and the result is 5. The normals must have unit
// length.
int link_arc_radius(pt2 end_normal, pt2 end, pt2 start_normal, double* out, pt2 start) {
    const pt2 dd = sub(end, start);
    const pt2 dn = sub(end_normal, start_normal);
    double roots[2]{};
    const int k = solve_quadratic_tol(dot(dn, dn) - 4.0, 2.0 * dot(dd, dn), dot(dd, dd), roots);
    if (k == 0) return -1;
    const double h = k == 1 ? roots[0] : std::max(roots[0], roots[1]);
    if (h < 0.0) return -1;
    if (out != nullptr) *out = h;
    return 0;
}

int link_arcs(pt2 p, pt2 dp, pt2 q, pt2 dq, double radius, pocket_element* out) {
    if (out == nullptr) return -1;
    double x = radius;
    if (x < link_radius_min) return line_link(p, q, out);
    dp = unit(dp);
    dq = unit(dq);
    // The side of the end circle also fixes its turn: a centre left of the travel means
    // counter-clockwise. A start point exactly on the line of the end direction counts as right.
    const bool p_left_of_q = vec2_cross(dq, sub(p, q)) > 0.0;
    const pt2 nq = p_left_of_q ? left_of(dq) : scale(left_of(dq), -1.0);
    const int dir_q = p_left_of_q ? 1 : -1;
    pocket_element cq = arc_init_full(nq, q, x, dir_q);
    pt2 tdir{};
    if (circle_tangent_dir(p, &cq, &tdir) < 0) {
        // The start point lies on or inside the end circle. With half the distance as radius it
        // can at most lie on the far side of the circle; the tangent test then fails again and a
        // substitute direction decides the side of the start circle.
        x = std::min(x, 0.5 * norm(sub(p, q)));
        cq = arc_init_full(nq, q, x, dir_q);
        if (circle_tangent_dir(p, &cq, &tdir) < 0) tdir = unit(sub(nq, dq));
    }
    const bool t_left_of_p = vec2_cross(dp, tdir) > 0.0;
    const pt2 np = t_left_of_p ? left_of(dp) : scale(left_of(dp), -1.0);
    const int dir_p = t_left_of_p ? 1 : -1;
    double h = 0.0;
    if (link_arc_radius(nq, q, np, &h, p) < 0) return -1;
    // Up to h the centres stay at least two radii apart, so the circles do not overlap and the
    // inner tangent exists.
    x = std::min(x, h);
    if (x < link_radius_min) return line_link(p, q, out);
    const pt2 c1 = add(p, scale(np, x));
    const pt2 c2 = add(q, scale(nq, x));
    const pt2 axis = sub(c2, c1);
    const double l = norm(axis);
    const bool opposite = dir_p != dir_q;
    const bool two_arcs = opposite && std::fabs(x - h) < pocket_eq_tol;
    pt2 t1{};
    pt2 t2{};
    if (l < pocket_eq_tol) {
        t1 = p;
        t2 = p;
    } else if (opposite) {
        const pt2 m = scale(add(c1, c2), 0.5);
        const double half = 0.5 * l;
        if (two_arcs || half <= x) {
            t1 = m;
            t2 = m;
        } else {
            // Centre, touching point and midpoint form a right triangle: with the centres 10 apart
            // and radius 3, beta is acos(3 / 5), about 53 degrees to either side of the axis.
            const double beta = std::acos(std::clamp(x / half, -1.0, 1.0));
            const pt2 u = scale(axis, 1.0 / l);
            const pt2 a = add(c1, scale(rotate(u, beta), x));
            const pt2 b = add(c1, scale(rotate(u, -beta), x));
            // The line must leave the first arc along its travel.
            const pt2 mir_a = sub(scale(m, 2.0), a);
            t1 = dot(travel_on(c1, dir_p, a), sub(mir_a, a)) > 0.0 ? a : b;
            // Equal radii make the figure symmetric about the midpoint, so mirroring the first
            // touching point gives the second.
            t2 = sub(scale(m, 2.0), t1);
        }
    } else {
        const pt2 u = scale(axis, 1.0 / l);
        const pt2 side_a = scale(left_of(u), x);
        const pt2 a = add(c1, side_a);
        const pt2 b = sub(c1, side_a);
        // The outer tangent runs parallel to the axis, one radius to its side. A counter-clockwise
        // first arc travels along the axis on the right of it, so b is taken; a clockwise one
        // takes a.
        t1 = dot(travel_on(c1, dir_p, a), u) > 0.0 ? a : b;
        t2 = add(t1, axis);
    }
    int k = 0;
    out[k++] = elem_make_arc(c1.x, c1.y, p.x, p.y, t1.x, t1.y, x, dir_p, 0);
    if (!two_arcs && pt2_dist(t1, t2) >= pocket_eq_tol) out[k++] = elem_make_line(t1.x, t1.y, t2.x, t2.y, 0);
    out[k++] = elem_make_arc(c2.x, c2.y, t2.x, t2.y, q.x, q.y, x, dir_q, 0);
    contour_fix_arc_centres(out, k);
    return k;
}

// Tests the full circle of the arc, widened by the tool radius and the contour's allowance: arc
// radius 2, tool radius 5 and allowance 0.5 give 7.49. Contours past the allowance table count
// with allowance 0, and unreadable ones are skipped.
int link_arc_blocked(const pocket_element* arc, pt2 start, pt2 end) {
    if (arc == nullptr) return 0;
    const int n = layer_count("INPUT");
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("INPUT", &h, i) < 0 || h.elems == nullptr) continue;
        const double allowance = i < pocket_allowances_max ? g_pocket_state.pocket_contour_allowances[i] : 0.0;
        const double r = allowance + arc->r + g_pocket_state.pocket_tool_radius - blocked_slack;
        const pocket_element circ = elem_make_arc(arc->cx, arc->cy, arc->cx + r, arc->cy, arc->cx + r, arc->cy, r, 1);
        if (circle_cuts_contour(&circ, h.elems, h.count) == 1) return 1;
    }
    pt2 m{};
    // An arc whose midpoint lies behind the link's start, seen towards the link's end, swings
    // backwards and is refused even when it clears the contours.
    if (elem_get_point(arc, &m, 3) != 0 && dot(sub(end, start), sub(m, start)) < 0.0) return 1;
    return 0;
}

// Unlike the arc test this adds no tool radius or allowance; a hit of the line itself is what
// blocks.
int link_line_blocked(const pocket_element* line) {
    if (line == nullptr) return 0;
    const int n = layer_count("INPUT");
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header("INPUT", &h, i) < 0 || h.elems == nullptr) continue;
        if (line_hits_contour(line, h.elems, h.count) == 1) return 1;
    }
    return 0;
}

// Works in place and keeps the tag and the number of elements. The chord decides, not the arc
// length.
int link_short_arcs_to_lines(pocket_element* e, int count) {
    for (int i = 0; e != nullptr && i < count; ++i) {
        if (!elem_is_arc(e[i])) continue;
        const pt2 s = elem_start(e[i]);
        const pt2 t = elem_end(e[i]);
        if (pt2_dist(s, t) < link_radius_min) e[i] = elem_make_line(s.x, s.y, t.x, t.y, e[i].tag);
    }
    return count;
}

int link_arc_build(pt2 start, pt2 start_dir, pt2 end, pt2 end_dir, double radius, pocket_element* out) {
    if (out == nullptr) return 0;
    if (radius < link_radius_min) return line_link(start, end, out);
    // A positive result of the hook is returned as it is, without the blocked tests and the
    // halving below.
    if (g_pocket_state.pocket_trochoid_steps > 0 && g_pocket_state.kept.link_trochoid_hook != nullptr) {
        const int k = g_pocket_state.kept.link_trochoid_hook(start, start_dir, end, end_dir, radius, out,
                                                                link_radius_min, g_pocket_state.pocket_trochoid_steps);
        if (k > 0) return k;
    }
    double r = radius;
    // Each blocked try halves the radius: from 5 it runs through nine values down to about 0.0195
    // before the straight line is taken. A failure of link_arcs ends the tries at once.
    while (r > link_radius_min) {
        const int k = link_arcs(start, start_dir, end, end_dir, r, out);
        if (k < 0) break;
        bool blocked = false;
        for (int i = 0; i < k && !blocked; ++i) {
            if (elem_is_arc(out[i])) {
                // The middle line of a three-element link is the one line tested; a link that came
                // back as a single line is accepted untested.
                blocked = link_arc_blocked(&out[i], start, end) != 0;
            } else if (i > 0 && i < k - 1) {
                blocked = link_line_blocked(&out[i]) != 0;
            }
        }
        if (!blocked) return link_short_arcs_to_lines(out, k);
        r *= 0.5;
    }
    return line_link(start, end, out);
}

// At a joint the tangent depends on the side: arriving takes the end of the element before,
// leaving the start of the element after, wrapping round the contour. Elsewhere a copy of the
// element is cut at the point and its tangent there is taken.
int elem_tangent_at_point(const pocket_element* contour, int count, const contour_pos* position,
                          int arriving, pt2* out) {
    if (contour == nullptr || position == nullptr || out == nullptr || count <= 0) return 0;
    // Positions count elements from 1.
    int i = position->elem - 1;
    if (i < 0 || i >= count) return 0;
    const pt2 p = position->p;
    if (arriving != 0) {
        if (pt2_equal(p, elem_start(contour[i])) != 0) {
            i = (i + count - 1) % count;
            return elem_tangent(&contour[i], out, 2);
        }
        pocket_element part = contour[i];
        (void)elem_set_point(&part, p, 2);  // lines and arcs always take a point
        return elem_tangent(&part, out, 2);
    }
    if (pt2_equal(p, elem_end(contour[i])) != 0) {
        i = (i + 1) % count;
        return elem_tangent(&contour[i], out, 1);
    }
    pocket_element part = contour[i];
    (void)elem_set_point(&part, p, 1);
    return elem_tangent(&part, out, 1);
}

}  // namespace tarnwick
