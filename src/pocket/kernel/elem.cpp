// Single-element geometry of the pocket kernel. Tolerances are absolute (the kernel computes in
// enlarged units, see pocket_scale); where a test is relative to an element's size it says so.
#include "pocket/kernel/elem.h"

#include <cmath>

#include "pocket/kernel/elem_isect.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

constexpr double chord_min = 1e-6;
constexpr double fit_radius_snap = 0.001;
constexpr double fit_centre_jump = 0.9;
constexpr double fit_centre_move = 0.001;
constexpr double after_angle_slack = 1e-5;
constexpr double foot_len_sq_min = 1e-4;
constexpr double horizontal_factor = 0.001;
// Added to the distance of a circle point that lies off the arc, so that it loses against the
// arc's end point in pt_elem_dist.
constexpr double near_miss = 100.0;

pt2 sub(pt2 a, pt2 b) { return {a.x - b.x, a.y - b.y}; }
double len(pt2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
double dot(pt2 a, pt2 b) { return a.x * b.x + a.y * b.y; }

// Start and end polar angles of an arc unwrapped in its direction of travel.
void arc_angles(const pocket_element& e, double* as, double* ae) {
    *as = std::atan2(e.sy - e.cy, e.sx - e.cx);
    *ae = std::atan2(e.ey - e.cy, e.ex - e.cx);
    // atan2 jumps at pi, so one angle is raised by a full turn where needed. A counter-clockwise
    // arc from 3.0 to -3.0 becomes 3.0 to 3.283. Equal angles stay equal and describe no sweep.
    if (e.dir >= 0) {
        if (*ae < *as) *ae += pocket_two_pi;
    } else if (*as < *ae) {
        *as += pocket_two_pi;
    }
}

pt2 arc_point_at_angle(const pocket_element& e, double a) {
    return {e.cx + e.r * std::cos(a), e.cy + e.r * std::sin(a)};
}

// The result lies in the range from 0 to two pi, unlike the plain atan2 used in arc_angles, so
// angles from the two must not be mixed without unwrapping.
double polar(pt2 p, const pocket_element& arc) { return vec_angle_2pi(p.y - arc.cy, p.x - arc.cx); }

}  // namespace

// A line keeps its start in cx, cy and its end in sx, sy, the fields an arc uses for centre and
// start. Code that reads these fields directly must check the type first; elem_start and elem_end
// do that.
pocket_element elem_make_line(double x1, double y1, double x2, double y2, std::int32_t tag) {
    pocket_element e{};
    e.type = elem_type_line;
    e.tag = tag;
    e.cx = x1;
    e.cy = y1;
    e.sx = x2;
    e.sy = y2;
    return e;
}

// The radius is stored as given and not compared with the distances of the two points from the
// centre. arc_fit_centre can even out small differences.
pocket_element elem_make_arc(double cx, double cy, double sx, double sy, double ex, double ey,
                             double r, std::int32_t dir, std::int32_t tag) {
    pocket_element e{};
    e.type = elem_type_arc;
    e.tag = tag;
    e.cx = cx;
    e.cy = cy;
    e.sx = sx;
    e.sy = sy;
    e.ex = ex;
    e.ey = ey;
    e.r = r;
    e.dir = dir;
    return e;
}

bool elem_is_line(const pocket_element& e) { return e.type == elem_type_line; }
bool elem_is_arc(const pocket_element& e) { return e.type == elem_type_arc; }

// An element of another type yields the origin, which cannot be told from a real point there.
// elem_get_point reports that case with 0 instead.
pt2 elem_start(const pocket_element& e) {
    if (elem_is_line(e)) return {e.cx, e.cy};
    if (elem_is_arc(e)) return {e.sx, e.sy};
    return {0.0, 0.0};
}

pt2 elem_end(const pocket_element& e) {
    if (elem_is_line(e)) return {e.sx, e.sy};
    if (elem_is_arc(e)) return {e.ex, e.ey};
    return {0.0, 0.0};
}

void elem_put_start(pocket_element& e, pt2 p) {
    if (elem_is_line(e)) {
        e.cx = p.x;
        e.cy = p.y;
    } else if (elem_is_arc(e)) {
        e.sx = p.x;
        e.sy = p.y;
    }
}

void elem_put_end(pocket_element& e, pt2 p) {
    if (elem_is_line(e)) {
        e.sx = p.x;
        e.sy = p.y;
    } else if (elem_is_arc(e)) {
        e.ex = p.x;
        e.ey = p.y;
    }
}

int elem_get_point(const pocket_element* e, pt2* out, int which) {
    if (e == nullptr || out == nullptr) return 0;
    if (!elem_is_line(*e) && !elem_is_arc(*e)) return 0;
    switch (which) {
    case 1: *out = elem_start(*e); return 1;
    case 2: *out = elem_end(*e); return 1;
    case 3:
        if (elem_is_line(*e)) {
            *out = {(e->cx + e->sx) * 0.5, (e->cy + e->sy) * 0.5};
        } else {
            double as = 0.0;
            double ae = 0.0;
            // The middle of an arc is taken at half its unwrapped angle, so it lies on the
            // travelled side of the circle and not on the chord.
            arc_angles(*e, &as, &ae);
            *out = arc_point_at_angle(*e, (as + ae) * 0.5);
        }
        return 1;
    default: return 0;
    }
}

// A value of which other than 1 moves the end.
int elem_set_point(pocket_element* e, pt2 p, int which) {
    if (e == nullptr || (!elem_is_line(*e) && !elem_is_arc(*e))) return 0;
    if (which == 1) {
        elem_put_start(*e, p);
    } else {
        elem_put_end(*e, p);
    }
    // The radius follows the moved point while the centre and the other end stay. With centre (0,
    // 0) and radius 5, moving an end to (3, 3.9) makes the radius about 4.92, and the other end is
    // then off the circle.
    if (elem_is_arc(*e)) e->r = len(sub(p, {e->cx, e->cy}));
    return 1;
}

int elem_tangent(const pocket_element* e, pt2* out, int which) {
    if (e == nullptr || out == nullptr) return 0;
    pt2 t{};
    if (elem_is_line(*e)) {
        t = sub(elem_end(*e), elem_start(*e));
    } else if (elem_is_arc(*e)) {
        const pt2 p = which == 1 ? elem_start(*e) : elem_end(*e);
        // This is the radius vector turned a quarter counter-clockwise. For centre (0, 0) and p =
        // (5, 0) it is (0, 5), the counter-clockwise direction of travel; a clockwise arc needs
        // the opposite sign.
        t = {e->cy - p.y, p.x - e->cx};
        if (e->dir == -1) t = {-t.x, -t.y};
    } else {
        return 0;
    }
    const double l = len(t);
    // Too short a vector has no usable direction. out is left untouched, so the result must be
    // tested before out is read.
    if (l < pocket_tangent_min) return 0;
    *out = {t.x / l, t.y / l};
    return 1;
}

// A side of zero or more gives the normal to the left of travel, a negative one the right.
int elem_normal(const pocket_element* e, pt2* out, int which, int side) {
    pt2 t{};
    if (out == nullptr || elem_tangent(e, &t, which) == 0) return 0;
    if (elem_is_line(*e)) {
        *out = side >= 0 ? pt2{-t.y, t.x} : pt2{t.y, -t.x};
        return 1;
    }
    const pt2 p = which == 1 ? elem_start(*e) : elem_end(*e);
    pt2 n = sub({e->cx, e->cy}, p);
    const double l = len(n);
    if (l < pocket_tangent_min) return 0;
    n = {n.x / l, n.y / l};
    // The vector points to the centre, which is on the left of a counter-clockwise arc and on the
    // right of a clockwise one. It is turned round when side and dir have opposite signs.
    if (side * e->dir < 0) n = {-n.x, -n.y};
    *out = n;
    return 1;
}

double vec2_cross(pt2 a, pt2 b) { return a.x * b.y - a.y * b.x; }

double vec_angle_2pi(double y, double x) {
    // A nearly zero x would make the quotient below overflow or lose its meaning, so the angle
    // snaps to a quarter or three quarters of a turn. A vector that is tiny in both parts gets 0.
    if (std::fabs(x) < g_pocket_state.pocket_eps_tiny) {
        if (std::fabs(y) < g_pocket_state.pocket_eps_tiny) return 0.0;
        return y >= g_pocket_state.pocket_eps_tiny ? pocket_pi / 2.0 : 3.0 * pocket_pi / 2.0;
    }
    // atan covers only the right half plane. For x = -1 and y = -1 it gives 0.785, and adding pi
    // makes 3.927; for positive x and negative y a full turn brings the angle above zero.
    double a = std::atan(y / x);
    if (x < 0.0) {
        a += pocket_pi;
    } else if (y < 0.0) {
        a += pocket_two_pi;
    }
    return a;
}

namespace {

// Signed turn from direction a to direction b, in (-pi, pi], 0 when nearly parallel.
double turn_between(pt2 a, pt2 b) {
    const double c = vec2_cross(a, b);
    // The cross product also vanishes for opposite directions, so 0 can mean straight on or
    // straight back. arc_sweep separates the two with the dot product.
    if (std::fabs(c) < pocket_eq_tol) return 0.0;
    // The difference can cross the zero direction, and the sign of the cross product corrects it.
    // From 350 to 10 degrees the difference is -340; the cross product is positive, so 360 is
    // added and the turn is 20.
    double d = vec_angle_2pi(b.y, b.x) - vec_angle_2pi(a.y, a.x);
    if (c > 0.0 && d < 0.0) d += pocket_two_pi;
    if (c < 0.0 && d > 0.0) d -= pocket_two_pi;
    return d;
}

}  // namespace

double turn_angle(pt2 p0, pt2 p1, pt2 p2) { return turn_between(sub(p1, p0), sub(p2, p1)); }

// The sweep comes from the turn between the end tangents, so it does not depend on the stored
// radius. It is positive for counter-clockwise arcs and negative for clockwise ones.
double arc_sweep(const pocket_element* e) {
    if (e == nullptr || !elem_is_arc(*e)) return 0.0;
    pt2 ts{};
    pt2 te{};
    if (elem_tangent(e, &ts, 1) == 0 || elem_tangent(e, &te, 2) == 0) return 0.0;
    double s = turn_between(ts, te);
    if (std::fabs(s) >= pocket_eq_tol) {
        // A turn against the arc's direction means more than half a circle: a counter-clockwise
        // arc of 270 degrees first shows as -90 and becomes 270 here.
        if (e->dir == 1 && s < 0.0) s += pocket_two_pi;
        if (e->dir == -1 && s > 0.0) s -= pocket_two_pi;
        return s;
    }
    // Parallel tangents mean half a circle when they oppose each other. When they agree the sweep
    // is 0, so a full circle in one element is measured as nothing.
    return dot(ts, te) > 0.0 ? 0.0 : e->dir * pocket_pi;
}

// t runs from 0 at the start to 1 at the end, in the direction of travel. It is not clamped, so
// values outside that range continue along the circle.
void arc_point_at(const pocket_element* arc, double t, pt2* out) {
    if (arc == nullptr || out == nullptr) return;
    double as = 0.0;
    double ae = 0.0;
    arc_angles(*arc, &as, &ae);
    *out = arc_point_at_angle(*arc, as * (1.0 - t) + ae * t);
}

// The point lies a tenth of the way from a to b along the arc's direction. If a lies behind b in
// that direction the way is the short one, otherwise it goes round through the rest of the circle.
void arc_point_tenth(const pocket_element* arc, pt2 a, pt2 b, pt2* out) {
    if (arc == nullptr || out == nullptr) return;
    double aa = std::atan2(a.y - arc->cy, a.x - arc->cx);
    double ab = std::atan2(b.y - arc->cy, b.x - arc->cx);
    if (arc->dir >= 0) {
        if (ab < aa) ab += pocket_two_pi;
    } else if (aa < ab) {
        aa += pocket_two_pi;
    }
    *out = arc_point_at_angle(*arc, 0.9 * aa + 0.1 * ab);
}

double elem_length(const pocket_element* e) {
    if (e == nullptr || (!elem_is_line(*e) && !elem_is_arc(*e))) return 0.0;
    const pt2 s = elem_start(*e);
    const pt2 t = elem_end(*e);
    if (eq_tol(s.x, t.x) && eq_tol(s.y, t.y)) return 0.0;
    const double chord = len(sub(t, s));
    // Below pocket_short_chord the chord stands for the arc's length as well, so an almost full
    // circle whose ends nearly meet is also measured by its chord.
    if (chord < pocket_short_chord || elem_is_line(*e)) return chord;
    return std::fabs(arc_sweep(e)) * e->r;
}

double contour_length(const pocket_element* e, int n) {
    double sum = 0.0;
    for (int i = 0; e != nullptr && i < n; ++i) sum += elem_length(&e[i]);
    return sum;
}

// Measures a copy whose end is moved to p. On a line a point behind the start still gives a
// positive length, and for a point beyond the end rest becomes negative.
double elem_length_to_point(const pocket_element* e, pt2 p, double* rest) {
    if (e == nullptr) return 0.0;
    pocket_element c = *e;
    (void)elem_set_point(&c, p, 2);  // another type gives length 0 anyway
    const double to = elem_length(&c);
    if (rest != nullptr) *rest = elem_length(e) - to;
    return to;
}

void bbox_add_point(pt2 p, pt2* mn, pt2* mx) {
    mn->x = std::fmin(mn->x, p.x);
    mn->y = std::fmin(mn->y, p.y);
    mx->x = std::fmax(mx->x, p.x);
    mx->y = std::fmax(mx->y, p.y);
}

void elem_bbox(const pocket_element* e, pt2* mn, pt2* mx) {
    if (e == nullptr || mn == nullptr || mx == nullptr) return;
    *mn = elem_start(*e);
    *mx = *mn;
    bbox_add_point(elem_end(*e), mn, mx);
    if (!elem_is_arc(*e)) return;
    const pt2 extremes[4] = {{e->cx + e->r, e->cy},
                             {e->cx, e->cy + e->r},
                             {e->cx - e->r, e->cy},
                             {e->cx, e->cy - e->r}};
    // An arc can bulge past its end points only at the four axis points of its circle, so those
    // within its extent are added. A quarter arc from 45 to 135 degrees gains just the top point.
    for (const pt2& q : extremes) {
        if (pt_in_arc_extent(q, e) != 0) bbox_add_point(q, mn, mx);
    }
}

void contour_bbox(const pocket_element* e, int n, pt2* mn, pt2* mx) {
    if (e == nullptr || n <= 0 || mn == nullptr || mx == nullptr) return;
    elem_bbox(&e[0], mn, mx);
    for (int i = 1; i < n; ++i) {
        pt2 a{};
        pt2 b{};
        elem_bbox(&e[i], &a, &b);
        bbox_add_point(a, mn, mx);
        bbox_add_point(b, mn, mx);
    }
}

// Keeps the end points and moves the centre onto the perpendicular bisector of the chord, at the
// distance that suits the radius. It returns 0 even after a change, so the result says nothing
// about success.
int arc_fit_centre(pocket_element* arc) {
    if (arc == nullptr || !elem_is_arc(*arc)) return 0;
    const pt2 c{arc->cx, arc->cy};
    const pt2 s = elem_start(*arc);
    const pt2 t = elem_end(*arc);
    const double rm = (len(sub(s, c)) + len(sub(t, c))) * 0.5;
    if (std::fabs(arc->r - rm) < fit_radius_snap) arc->r = rm;
    const pt2 m{(s.x + t.x) * 0.5, (s.y + t.y) * 0.5};
    const pt2 half = sub(m, s);
    const double hl = len(half);
    pt2 n{0.0, 0.0};
    if (hl > 0.0) n = arc->dir >= 0 ? pt2{-half.y / hl, half.x / hl} : pt2{half.y / hl, -half.x / hl};
    // The new centre stays on the side of the chord where the old one was. The direction chosen
    // from dir decides when the old centre lies on the chord, as with a half circle.
    if (dot(n, sub(c, m)) < 0.0) n = {-n.x, -n.y};
    // For ends (-3, 0) and (3, 0) with radius 5, half the chord is 3 and the centre lies 4 from
    // its middle. A radius smaller than half the chord puts the centre at the middle itself.
    const double rad = arc->r * arc->r - hl * hl;
    const double h = rad > 0.0 ? std::sqrt(rad) : 0.0;
    const pt2 nc{m.x + h * n.x, m.y + h * n.y};
    const double moved = len(sub(nc, c));
    // A centre that would move by more than 0.9 of the radius turns the arc into a line between
    // the same points with the same tag. Callers must therefore check the type again afterwards.
    if (moved > fit_centre_jump * arc->r) {
        *arc = elem_make_line(s.x, s.y, t.x, t.y, arc->tag);
    } else if (moved > fit_centre_move) {
        arc->cx = nc.x;
        arc->cy = nc.y;
    }
    return 0;
}

// Tries the move on a copy and leaves the arc as it is. Besides a chord that reverses its
// direction, it also answers 1 when either chord is too short to judge or the fit made a line.
int arc_move_end_flips(const pocket_element* arc, pt2 p, int which) {
    if (arc == nullptr || !elem_is_arc(*arc)) return 0;
    pocket_element c = *arc;
    (void)elem_set_point(&c, p, which);  // an arc always takes the point
    (void)arc_fit_centre(&c);
    const pt2 a = sub(elem_end(*arc), elem_start(*arc));
    const pt2 b = sub(elem_end(c), elem_start(c));
    const double la = len(a);
    const double lb = len(b);
    if (la < chord_min || lb < chord_min || !elem_is_arc(c)) return 1;
    return dot(a, b) / (la * lb) < 0.0 ? 1 : 0;
}

int approx_eq_coarse(double a, double b) { return std::fabs(a - b) < pocket_coarse_tol ? 1 : 0; }
// The argument order is the reverse of what one may expect: this is 1 when b exceeds a. The same
// holds for the coarse form, and tol_not_less is 1 when b is not below a by the tolerance or more.
int tol_greater(double a, double b) { return b - a > pocket_eq_tol ? 1 : 0; }
int tol_greater_coarse(double a, double b) { return b - a > pocket_coarse_greater ? 1 : 0; }
int tol_not_less(double a, double b) { return b - a > -pocket_eq_tol ? 1 : 0; }

// The tolerance applies to each axis separately, so the accepted region is a square and not a
// circle.
int pt2_equal(pt2 p, pt2 q) {
    return std::fabs(p.x - q.x) < pocket_eq_tol && std::fabs(p.y - q.y) < pocket_eq_tol ? 1 : 0;
}

int elem_is_degenerate(const pocket_element* e) {
    return e != nullptr && pt2_equal(elem_start(*e), elem_end(*e)) != 0 ? 1 : 0;
}

int contour_is_closed(const pocket_element* e, int n) {
    if (e == nullptr || n <= 0) return 0;
    const pt2 s = elem_start(e[0]);
    const pt2 t = elem_end(e[n - 1]);
    return std::fabs(s.x - t.x) < pocket_closed_tol && std::fabs(s.y - t.y) < pocket_closed_tol ? 1
                                                                                              : 0;
}

int elems_chained(const pocket_element* a, const pocket_element* b, const pocket_element* e) {
    if (a == nullptr || b == nullptr || e == nullptr) return 0;
    const pt2 ae = elem_end(*a);
    const pt2 bs = elem_start(*b);
    const pt2 be = elem_end(*b);
    const pt2 es = elem_start(*e);
    return eq_tol(ae.x, bs.x) && eq_tol(ae.y, bs.y) && eq_tol(be.x, es.x) && eq_tol(be.y, es.y)
               ? 1
               : 0;
}

double pt2_dist(pt2 p, pt2 q) { return len(sub(p, q)); }

// The foot is on the infinite line and may lie outside the segment; callers that need it inside
// test pt_in_line_extent. A very short line writes its end point and returns 0. The line must not
// be null.
int line_foot_point(const pocket_element* line, pt2 p, double* x, double* y) {
    const pt2 s = elem_start(*line);
    const pt2 t = elem_end(*line);
    const pt2 d = sub(t, s);
    const double l2 = dot(d, d);
    if (l2 < foot_len_sq_min) {
        *x = t.x;
        *y = t.y;
        return 0;
    }
    const double u = dot(sub(p, s), d) / l2;
    *x = s.x + u * d.x;
    *y = s.y + u * d.y;
    return 1;
}

double pt_line_dist(pt2 p, const pocket_element* line) {
    const pt2 s = elem_start(*line);
    const pt2 d = sub(elem_end(*line), s);
    const double l = len(d);
    if (l * l < foot_len_sq_min) return pt2_dist(p, s);
    return std::fabs(vec2_cross(d, sub(p, s))) / l;
}

// Tests only the position along the longer axis of the line, not the distance from it. A point far
// to the side can pass, which is why pt_on_elem_exact checks the distance first.
int pt_in_line_extent(pt2 p, const pocket_element* line) {
    if (line == nullptr) return 0;
    double b = g_pocket_state.pocket_epsilon;
    if (g_pocket_state.pocket_scale < 5.0) b *= 2.0;
    const pt2 s = elem_start(*line);
    const pt2 t = elem_end(*line);
    const double dx = t.x - s.x;
    const double dy = t.y - s.y;
    const bool x_axis = std::fabs(dx) >= std::fabs(dy);
    const double d = x_axis ? dx : dy;
    if (d == 0.0) return std::fabs(p.x - s.x) <= b && std::fabs(p.y - s.y) <= b ? 1 : 0;
    // k is 1 plus the whole tens in d, so for d = 250 it is 26. The slack b then means b * 250 /
    // 26, about 9.6 b in length, and does not keep growing with the line as a plain fraction
    // would.
    const double k = 1.0 - std::trunc(-0.1 * std::fabs(d));
    const double h = k * ((x_axis ? p.x - s.x : p.y - s.y) / d);
    // For a nearly horizontal line the scaled slack is not enough: the point must also be within b
    // of the span in absolute terms.
    if (x_axis && std::fabs(dy) < g_pocket_state.pocket_epsilon * horizontal_factor) {
        if ((p.x < s.x - b && p.x < t.x - b) || (p.x > s.x + b && p.x > t.x + b)) return 0;
    }
    return h >= -b && h <= k + b ? 1 : 0;
}

int pt_in_arc_extent(pt2 p, const pocket_element* arc) {
    if (arc == nullptr || std::fabs(arc->r) < pocket_arc_extent_min_r) return 0;
    double as = polar(elem_start(*arc), *arc);
    double ae = polar(elem_end(*arc), *arc);
    // A clockwise arc covers the same angles as the counter-clockwise one with its ends exchanged,
    // so one form of the range test serves both.
    if (arc->dir == -1) std::swap(as, ae);
    if (ae < as) ae += pocket_two_pi;
    double w = std::atan2(p.y - arc->cy, p.x - arc->cx);
    if (w < -pocket_eq_tol) w += pocket_two_pi;
    // Lifts the point's angle into the range that begins at the start. An arc from 5.5 to 0.5 ends
    // at 6.783 after unwrapping, and a point at 0.2 becomes 6.483, which lies inside.
    if (as - w > pocket_eq_tol) w += pocket_two_pi;
    const double r = arc->r;
    // The angles are multiplied by the radius, so the tolerance is a length along the arc and not
    // an angle. The point's distance from the circle plays no part.
    return r * w - r * as > -pocket_eq_tol && r * ae - r * w > -pocket_eq_tol ? 1 : 0;
}

// a and b must already be unwrapped with b not below a; b may exceed a full turn. Here the
// tolerance is on the angle itself.
int pt_in_angle_range(pt2 p, const pocket_element* arc, double a, double b) {
    if (arc == nullptr) return 0;
    double w = std::atan2(p.y - arc->cy, p.x - arc->cx);
    if (w < -pocket_eq_tol) w += pocket_two_pi;
    if (a - w > pocket_eq_tol) w += pocket_two_pi;
    return w - a > -pocket_eq_tol && b - w > -pocket_eq_tol ? 1 : 0;
}

int pt_on_elem(pt2 p, const pocket_element* e) {
    if (e == nullptr) return 0;
    if (elem_is_line(*e)) return pt_in_line_extent(p, e);
    if (elem_is_arc(*e)) return pt_in_arc_extent(p, e);
    return 0;
}

int pt_on_elem_exact(pt2 p, const pocket_element* e) {
    if (e == nullptr) return 0;
    if (elem_is_line(*e)) {
        if (std::fabs(pt_line_dist(p, e)) >= pocket_eq_tol) return 0;
    } else if (elem_is_arc(*e)) {
        if (std::fabs(pt2_dist(p, {e->cx, e->cy}) - e->r) >= pocket_eq_tol) return 0;
    } else {
        return 0;
    }
    return pt_on_elem(p, e);
}

// Returns 0 for a null or unknown element, the same value as for a point lying on it, and leaves
// nearest unset in that case.
double pt_elem_dist(pt2 p, const pocket_element* e, pt2* nearest) {
    if (e == nullptr || (!elem_is_line(*e) && !elem_is_arc(*e))) return 0.0;
    const pt2 s = elem_start(*e);
    const pt2 t = elem_end(*e);
    const double ds = pt2_dist(p, s);
    const double de = pt2_dist(p, t);
    pt2 out = s;
    double d = ds;
    if (elem_is_degenerate(e) != 0) {
        // the start stands for the element
    } else if (elem_is_line(*e)) {
        pt2 f{};
        if (line_foot_point(e, p, &f.x, &f.y) == 0) f = s;
        if (pt_in_line_extent(f, e) != 0) {
            out = f;
            d = pt2_dist(f, p);
        } else if (de < ds) {
            out = t;
            d = de;
        }
    } else if (pt2_equal(p, {e->cx, e->cy}) == 0) {
        const pocket_element through = elem_make_line(p.x, p.y, e->cx, e->cy);
        pt2 q[2]{};
        const int k = line_circle_intersection(&through, e, &q[0], &q[1]);
        pt2 cand = t;
        double cd = de;
        for (int i = k - 1; i >= 0; --i) {
            // The line through p and the centre meets the circle at its nearest and farthest
            // points. A hit off the arc gets a distance above de and cannot replace the end point,
            // which is the candidate to begin with.
            const double qd = pt_in_arc_extent(q[i], e) != 0 ? pt2_dist(q[i], p) : de + near_miss;
            if (qd <= cd) {
                cand = q[i];
                cd = qd;
            }
        }
        if (cd < ds) {
            out = cand;
            d = cd;
        }
    }
    if (nearest != nullptr) *nearest = out;
    return d;
}

// Among equal distances the first element wins, and index counts from 0. With no elements the
// result is 0.0 while out and index keep their old values, so an empty contour must be excluded by
// the caller.
double pt_contour_nearest(pt2 p, const pocket_element* e, int n, pt2* out, int* index) {
    double best = 0.0;
    pt2 bp{};
    int bi = -1;
    for (int i = 0; e != nullptr && i < n; ++i) {
        pt2 q{};
        const double d = pt_elem_dist(p, &e[i], &q);
        if (bi < 0 || d < best) {
            best = d;
            bp = q;
            bi = i;
        }
    }
    if (bi >= 0) {
        if (out != nullptr) *out = bp;
        if (index != nullptr) *index = bi;
    }
    return best;
}

double pt_contour_min_dist(pt2 p, const pocket_element* e, int n) {
    return pt_contour_nearest(p, e, n, nullptr, nullptr);
}

double contour_nearest_elem(const pocket_element* e, int n, pt2 p, pt2* out, int* index) {
    return pt_contour_nearest(p, e, n, out, index);
}

// The answer is 1 only when p1 lies strictly after p2; equal positions and unknown types give 2.
// Both points are taken to be on the element, as neither is checked.
int elem_point_after(const pocket_element* e, pt2 p1, pt2 p2) {
    if (e == nullptr) return 2;
    if (elem_is_line(*e)) {
        const pt2 s = elem_start(*e);
        const pt2 t = elem_end(*e);
        double t1 = 0.0;
        double t2 = 0.0;
        // The position is a fraction along x, or along y when the line is vertical within the
        // tolerance, which avoids dividing by a tiny difference.
        if (std::fabs(s.x - t.x) >= pocket_eq_tol) {
            t1 = (p1.x - s.x) / (t.x - s.x);
            t2 = (p2.x - s.x) / (t.x - s.x);
        } else if (t.y != s.y) {
            t1 = (p1.y - s.y) / (t.y - s.y);
            t2 = (p2.y - s.y) / (t.y - s.y);
        }
        return t1 > t2 ? 1 : 2;
    }
    if (!elem_is_arc(*e)) return 2;
    // Angles are counted counter-clockwise from the end where that count begins, which is the end
    // point of a clockwise arc. There the smaller angle is further along, hence the reversed
    // comparison below.
    const double s0 = polar(e->dir >= 0 ? elem_start(*e) : elem_end(*e), *e);
    double a1 = polar(p1, *e);
    double a2 = polar(p2, *e);
    if (a1 < s0) a1 += pocket_two_pi;
    // The slack keeps a p2 lying a hair before s0 from being sent a whole turn ahead.
    if (a2 < s0 - after_angle_slack) a2 += pocket_two_pi;
    if (e->dir >= 0) return a1 > a2 ? 1 : 2;
    return a1 < a2 ? 1 : 2;
}

// The sign convention differs from elem_point_after: 1 means p1 comes before p2, -1 after it, and
// 0 means equal positions or an unknown element.
int elem_point_order(const pocket_element* e, pt2 p1, pt2 p2) {
    if (e == nullptr) return 0;
    double v = 0.0;
    if (elem_is_line(*e)) {
        const pt2 s = elem_start(*e);
        const double d1 = pt2_dist(p1, s);
        const double d2 = pt2_dist(p2, s);
        if (std::fabs(d1 - d2) < pocket_eq_tol) return 0;
        v = d2 - d1;
    } else if (elem_is_arc(*e)) {
        const double as = polar(elem_start(*e), *e);
        double a1 = polar(p1, *e);
        double a2 = polar(p2, *e);
        if (std::fabs(a1 - a2) < pocket_eq_tol) return 0;
        if (e->dir >= 0) {
            if (as > a2) a2 += pocket_two_pi;
            if (a1 < as) a1 += pocket_two_pi;
            v = a2 - a1;
        } else {
            // For a clockwise arc, angles above the start are lowered by a turn so that they fall
            // along the travel. With the start at 1.0, a point at 6.0 becomes -0.283, behind one
            // at 0.5.
            if (a1 > as) a1 -= pocket_two_pi;
            if (as < a2) a2 -= pocket_two_pi;
            v = a1 - a2;
        }
    } else {
        return 0;
    }
    return v > -pocket_near_tie ? 1 : -1;
}

// Element 0 stands for the contour's start and -1 for its end; both are turned into numbers
// counted from 1. Other positions are copied unchanged with the result 0, which is not an error.
int contour_ref_point(const contour_pos* pos, const pocket_element* e, int n, contour_pos* out) {
    if (pos == nullptr || out == nullptr) return 0;
    if (e != nullptr && n > 0 && pos->elem == 0) {
        *out = {1, elem_start(e[0])};
        return 1;
    }
    if (e != nullptr && n > 0 && pos->elem == -1) {
        *out = {n, elem_end(e[n - 1])};
        return 1;
    }
    *out = *pos;
    return 0;
}

namespace {

// Whether q lies on the part of element e from a to its end (from_a) or from its start to a.
bool on_part(const pocket_element& e, pt2 a, pt2 q, bool from_a) {
    // The end is moved without elem_set_point, so an arc part keeps its radius for the extent
    // test.
    pocket_element part = e;
    if (from_a) {
        elem_put_start(part, a);
    } else {
        elem_put_end(part, a);
    }
    return pt_on_elem(q, &part) != 0;
}

}  // namespace

int contour_next_near_elem(const pocket_element* e, int n, const contour_pos* from, pt2 p,
                           double dist, contour_pos* out) {
    if (e == nullptr || n <= 0 || from == nullptr || out == nullptr) return 0;
    contour_pos ref{};
    (void)contour_ref_point(from, e, n, &ref);  // other positions are taken as they are
    const int b = ref.elem;
    if (b < 1 || b > n) return 0;
    const double reach = dist + pocket_near_tie;
    // On a closed contour the search does not run past the end when it already starts at p.
    const bool wrap = contour_is_closed(e, n) != 0 && pt2_equal(ref.p, p) == 0;
    auto found = [&](int k) {
        pt2 q{};
        (void)pt_elem_dist(p, &e[k - 1], &q);
        *out = {k, q};
        return 1;
    };
    pt2 q{};
    // The starting element is tested in two halves: the part ahead of the reference point comes
    // first and the part behind it last. On a closed contour with n = 5 and b = 3 the order is 3,
    // 4, 5, 1, 2, 3.
    if (pt_elem_dist(p, &e[b - 1], &q) < reach && on_part(e[b - 1], ref.p, q, true)) return found(b);
    for (int k = b + 1; k <= n; ++k) {
        if (pt_elem_dist(p, &e[k - 1], nullptr) < reach) return found(k);
    }
    if (wrap) {
        for (int k = 1; k < b; ++k) {
            if (pt_elem_dist(p, &e[k - 1], nullptr) < reach) return found(k);
        }
    }
    if (pt_elem_dist(p, &e[b - 1], &q) < reach && on_part(e[b - 1], ref.p, q, false)) return found(b);
    return 0;
}

int min_index_tol(const double* values, int n) {
    int best = 0;
    for (int i = 1; values != nullptr && i < n; ++i) {
        // A later value must be lower by at least pocket_near_tie to win, so near ties keep the
        // earlier index. A null or empty list gives 0, which is then no valid index.
        if (values[best] - values[i] >= pocket_near_tie) best = i;
    }
    return best;
}

// Reversing the order of the elements is not enough: each one must also exchange its ends, and an
// arc its direction, so that joints still meet and arcs keep their shape.
void contour_reverse(pocket_element* e, int n) {
    if (e == nullptr || n <= 0) return;
    for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(e[i], e[j]);
    for (int i = 0; i < n; ++i) {
        const pt2 s = elem_start(e[i]);
        const pt2 t = elem_end(e[i]);
        elem_put_start(e[i], t);
        elem_put_end(e[i], s);
        if (elem_is_arc(e[i])) e[i].dir = -e[i].dir;
    }
}

}  // namespace tarnwick
