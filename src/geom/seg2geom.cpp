// 2D segment geometry. Lines are handled in normal form n . P = k with the unit normal
// n = (y2 - y1, x1 - x2) / length; intersections solve the two normal forms by Cramer's rule.
// Segment/circle cuts write the line as y = m x + h and solve the quadratic in x, and for
// slanted lines the one in y as well, so that neither coordinate loses precision on steep lines.
#include "geom/seg2geom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "geom/isect_rec.h"

namespace tarnwick {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double tol = seg2_degenerate_tol;

bool degenerate(const seg2* s) { return std::fabs(s->x1 - s->x2) < tol && std::fabs(s->y1 - s->y2) < tol; }

bool same_point(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) < tol && std::fabs(ay - by) < tol;
}

pt2 start_of(const seg2* s) { return pt2{s->x1, s->y1}; }
pt2 end_of(const seg2* s) { return pt2{s->x2, s->y2}; }

double seg_len(const seg2* s) { return std::hypot(s->x2 - s->x1, s->y2 - s->y1); }

// Signed angle from direction u to direction v, in the sense of their cross product.
double sweep_between(double ux, double uy, double vx, double vy) {
    const double w = ux * vy - uy * vx;
    if (w == 0.0) return 0.0;
    double r = angle2_of(vy, vx) - angle2_of(uy, ux);
    if (w > 0.0 && r < -angle2_zero) r += two_pi;
    if (w < 0.0 && r > angle2_zero) r -= two_pi;
    return r;
}

}  // namespace

int seg2_foot(const seg2* s, double x, double y, double* out_x, double* out_y) {
    const double dx = s->x1 - s->x2;
    const double dy = s->y1 - s->y2;
    const double sq = dx * dx + dy * dy;
    if (sq < tol) return 0;
    const double t = ((x - s->x2) * dx + (y - s->y2) * dy) / sq;
    *out_x = s->x2 + t * dx;
    *out_y = s->y2 + t * dy;
    return 1;
}

int seg2_dir(const seg2* s, pt2* out) {
    const double len = seg_len(s);
    if (len < seg2_dir_min_len) return 0;
    *out = pt2{(s->x2 - s->x1) / len, (s->y2 - s->y1) / len};
    return 1;
}

int seg2_normal(const seg2* s, pt2* out, int /*unused*/, int side) {
    pt2 d;
    if (seg2_dir(s, &d) == 0) return 0;
    *out = side == 1 ? pt2{-d.y, d.x} : pt2{d.y, -d.x};
    return 1;
}

void seg2_set_point(seg2* s, const pt2* p, int which) {
    if (which == 1) {
        s->x1 = p->x;
        s->y1 = p->y;
    } else {
        s->x2 = p->x;
        s->y2 = p->y;
    }
}

int seg2_point_of(const seg2* s, pt2* out, int which) {
    switch (which) {
        case 1:
            *out = start_of(s);
            return 1;
        case 2:
            *out = end_of(s);
            return 1;
        case 3:
            *out = pt2{(s->x1 + s->x2) / 2, (s->y1 + s->y2) / 2};
            return 1;
        default:
            return 0;
    }
}

int vec2_add_sub(const pt2* a, const pt2* b, pt2* out, int sign) {
    if (sign == 1) {
        *out = pt2{a->x + b->x, a->y + b->y};
        return 1;
    }
    if (sign == -1) {
        *out = pt2{a->x - b->x, a->y - b->y};
        return 1;
    }
    return 0;
}

pt2* vec2_scale(double factor, const pt2* v, pt2* out) {
    *out = pt2{factor * v->x, factor * v->y};
    return out;
}

double vec2_len(const pt2* v) { return std::hypot(v->x, v->y); }

int seg2_contains(const pt2* p, const seg2* s) {
    if (degenerate(s)) return same_point(s->x1, s->y1, p->x, p->y) ? 1 : 0;
    if (same_point(s->x1, s->y1, p->x, p->y) || same_point(s->x2, s->y2, p->x, p->y)) return 1;
    if (!((s->x1 - p->x) * (s->x2 - p->x) < tol)) return 0;
    return (s->y2 - p->y) * (s->y1 - p->y) < tol ? 1 : 0;
}

double line2_point_dist(double x, double y, const seg2* s) {
    pt2 f = start_of(s);
    (void)seg2_foot(s, x, y, &f.x, &f.y);  // too short: the start point stands in
    const pt2 p{x, y};
    return vec2_dist(&p, &f);
}

double seg2_nearest(const pt2* p, const seg2* s, pt2* out) {
    const pt2 a = start_of(s);
    if (degenerate(s)) {
        *out = a;
        return vec2_dist(p, &a);
    }
    pt2 f = a;
    (void)seg2_foot(s, p->x, p->y, &f.x, &f.y);  // too short: the start point stands in
    if (seg2_contains(&f, s) != 0) {
        *out = f;
        return vec2_dist(p, &f);
    }
    const pt2 b = end_of(s);
    const double da = vec2_dist(p, &a);
    const double db = vec2_dist(p, &b);
    *out = da < db ? a : b;
    return da < db ? da : db;
}

double seg2_point_dist(const pt2* p, const seg2* s) {
    pt2 unused;
    return seg2_nearest(p, s, &unused);
}

double segs2_nearest(const pt2* p, const seg2* segs, int count, int* out_index) {
    pt2 unused{0, 0};
    return segs2_nearest_point(p, segs, count, out_index, &unused);
}

double segs2_nearest_point(const pt2* p, const seg2* segs, int count, int* out_index, pt2* out) {
    double best = segs2_no_distance;
    *out_index = 0;
    for (int i = 0; i < count; ++i) {
        pt2 q;
        const double d = seg2_nearest(p, &segs[i], &q);
        if (i == 0 || d < best) {
            best = d;
            *out_index = i;
            *out = q;
        }
    }
    return best;
}

double angle2_of(double dy, double dx) {
    if (std::fabs(dx) < angle2_zero) {
        if (std::fabs(dy) < angle2_zero) return 0.0;
        return dy > 0.0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    }
    const double a = std::atan(dy / dx);
    if (dx < 0.0) return a + std::numbers::pi;
    if (dy < 0.0) return a + two_pi;
    return a;
}

double angle2_sweep(double ax, double ay, double px, double py, double bx, double by) {
    return sweep_between(px - ax, py - ay, bx - px, by - py);
}

int seg2_turn(const seg2* a, const seg2* b, int* turn) {
    pt2 u, v;
    if (seg2_dir(a, &u) == 0 || seg2_dir(b, &v) == 0) return 0;
    const double w = u.x * v.y - u.y * v.x;
    if (std::fabs(w) < seg2_straight_cross) {
        *turn = vec2_dot(&u, &v) < 0.0 ? -2 : 0;
    } else {
        *turn = w > 0.0 ? 1 : -1;
    }
    return 1;
}

int seg2_reverses(const seg2* a, const seg2* b, int expected) {
    int turn = 0;
    if (seg2_turn(a, b, &turn) == 0 || turn != expected) return 1;
    const double d = (a->x2 - a->x1) * (b->x2 - b->x1) + (a->y2 - a->y1) * (b->y2 - b->y1);
    return d < 0.0 ? 1 : 0;
}

int seg2_overlap(const seg2* a, const seg2* b, pt2* out) {
    const bool da = degenerate(a);
    const bool db = degenerate(b);
    const pt2 sa = start_of(a);
    const pt2 sb = start_of(b);
    if (da && db) {
        if (!same_point(sa.x, sa.y, sb.x, sb.y)) return 0;
        *out = sa;
        return 1;
    }
    if (da) {
        if (!(seg2_point_dist(&sa, b) < tol)) return 0;
        *out = sa;
        return 1;
    }
    if (db && seg2_point_dist(&sb, a) < tol) {
        *out = sb;
        return 1;
    }
    return 0;
}

int line2_intersect(const seg2* a, const seg2* b, pt2* out) {
    if (degenerate(a) || degenerate(b)) return seg2_overlap(a, b, out);
    const double la = seg_len(a);
    const double lb = seg_len(b);
    if (la < tol || lb < tol) return 0;
    const pt2 na{(a->y2 - a->y1) / la, (a->x1 - a->x2) / la};
    const pt2 nb{(b->y2 - b->y1) / lb, (b->x1 - b->x2) / lb};
    const double ka = na.x * a->x1 + na.y * a->y1;
    const double kb = nb.x * b->x1 + nb.y * b->y1;
    const double det = na.x * nb.y - na.y * nb.x;
    const double num_x = ka * nb.y - na.y * kb;
    const double num_y = na.x * kb - ka * nb.x;
    if (std::fabs(det) < tol) return std::fabs(num_x) < tol && std::fabs(num_y) < tol ? -1 : 0;
    *out = pt2{num_x / det, num_y / det};
    return 1;
}

int seg2_intersect(const seg2* a, const seg2* b, pt2* out) {
    *out = pt2{0, 0};
    const int r = line2_intersect(a, b, out);
    if (r == 0) return 0;
    if (r == 1) return seg2_contains(out, a) != 0 && seg2_contains(out, b) != 0 ? 1 : 0;
    // Collinear: compare the ranges along a's dominant axis.
    const bool along_y = std::fabs(a->y2 - a->y1) > std::fabs(a->x2 - a->x1);
    struct range {
        double low, high;
        pt2 low_point;
    };
    auto range_of = [along_y](const seg2* s) {
        const double c1 = along_y ? s->y1 : s->x1;
        const double c2 = along_y ? s->y2 : s->x2;
        return c1 <= c2 ? range{c1, c2, start_of(s)} : range{c2, c1, end_of(s)};
    };
    const range ra = range_of(a);
    const range rb = range_of(b);
    if (eq_tol(rb.high, ra.low) != 0) {
        *out = ra.low_point;
        return 1;
    }
    if (eq_tol(rb.low, ra.high) != 0) {
        *out = rb.low_point;
        return 1;
    }
    if (ra.low > rb.high || rb.low > ra.high) return 0;
    return -1;
}

seg2_reach_box seg2_reach(const seg2& s) {
    // Half of the gap two boxes may keep and still meet: the point test's root of the tolerance,
    // the collinear test's tolerance, and a share of the coordinates for their rounding.
    const double size = std::fabs(s.x1) + std::fabs(s.y1) + std::fabs(s.x2) + std::fabs(s.y2);
    const double reach = 1.01 * std::sqrt(tol) + geom_eq_tol + 1e-12 * size;
    return seg2_reach_box{std::fmin(s.x1, s.x2) - reach, std::fmin(s.y1, s.y2) - reach,
                          std::fmax(s.x1, s.x2) + reach, std::fmax(s.y1, s.y2) + reach};
}

int seg2_circle_points(const seg2* s, const circle2* c, pt2* p1, pt2* p2) {
    if (degenerate(s)) return 0;
    const double dist = line2_point_dist(c->cx, c->cy, s);
    if (dist > c->r + tol) return 0;
    if (std::fabs(dist - c->r) < tol) return seg2_foot(s, c->cx, c->cy, &p1->x, &p1->y) != 0 ? 1 : 0;
    if (std::fabs(s->x1 - s->x2) < tol) {
        const double q = c->r * c->r - (s->x1 - c->cx) * (s->x1 - c->cx);
        if (q < 0.0) return 0;
        const double root = std::sqrt(q);
        *p1 = pt2{s->x1, c->cy - root};
        if (root < tol) return 1;
        *p2 = pt2{s->x2, c->cy + root};
        return 2;
    }
    const double m = (s->y2 - s->y1) / (s->x2 - s->x1);
    const double h = s->y1 - m * s->x1;
    const double l = h + m * c->cx - c->cy;
    const double k = m * m + 1.0;
    const double o = k * c->r * c->r - l * l;
    if (o < 0.0) return 0;
    const double root = std::sqrt(o);
    const double x_lo = ((c->cx + m * (c->cy - h)) - root) / k;
    const double x_hi = ((c->cx + m * (c->cy - h)) + root) / k;
    if (std::fabs(m) < tol) {
        *p1 = pt2{x_lo, h};
        if (root < tol) return 1;
        *p2 = pt2{x_hi, h};
        return 2;
    }
    // The same quadratic for y on the line x = a y + b, a = 1 / m, b = -h / m.
    const double a = 1.0 / m;
    const double b = -h / m;
    const double ly = b + a * c->cy - c->cx;
    const double ky = a * a + 1.0;
    const double root_y = sqrt_pos(ky * c->r * c->r - ly * ly);
    const double y_lo = ((c->cy + a * (c->cx - b)) - root_y) / ky;
    const double y_hi = ((c->cy + a * (c->cx - b)) + root_y) / ky;
    // A rising line pairs the smaller y with the smaller x, a falling one with the larger.
    *p1 = pt2{x_lo, m > 0.0 ? y_lo : y_hi};
    *p2 = pt2{x_hi, m > 0.0 ? y_hi : y_lo};
    return 2;
}

int seg2_circle_cut(const seg2* s, const circle2* c, circle_cut* out) {
    pt2 p1{0, 0}, p2{0, 0};
    const int n = seg2_circle_points(s, c, &p1, &p2);
    if (n == 0) return 0;
    if (n == 1) return seg2_contains(&p1, s) != 0 ? -1 : 0;
    const bool in1 = seg2_contains(&p1, s) != 0;
    const bool in2 = seg2_contains(&p2, s) != 0;
    if (in1 && in2) {
        out->p1 = p1;
        out->p2 = p2;
        return 2;
    }
    if (in1 || in2) {
        out->p1 = in1 ? p1 : p2;
        return 1;
    }
    return 0;
}

int contour2_orientation(const seg2* segs, int count) {
    if (count <= 1) return 0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const seg2& prev = segs[(i + count - 1) % count];
        const seg2& next = segs[(i + 1) % count];
        sum += segs[i].x1 * (next.y1 - prev.y1);
    }
    if (std::fabs(sum) < tol) return 0;
    return sum > 0.0 ? 1 : -1;
}

int contour2_closed(const seg2* segs, int count) {
    if (count <= 0) return 0;
    return same_point(segs[0].x1, segs[0].y1, segs[count - 1].x2, segs[count - 1].y2) ? 1 : 0;
}

namespace {

// The whole turns that sweep_between added to the plain difference of the two directions'
// angles: +1, -1 or 0. Exactly its decision, for segments whose ends need angle2_of's snap.
int sweep_wrap(double ux, double uy, double vx, double vy) {
    const double w = ux * vy - uy * vx;
    if (w == 0.0) return 0;
    const double r = angle2_of(vy, vx) - angle2_of(uy, ux);
    if (w > 0.0 && r < -angle2_zero) return 1;
    if (w < 0.0 && r > angle2_zero) return -1;
    return 0;
}

// The sum of sweeps below, found without angles: for a closed contour each segment's sweep is
// the difference of the angles of its ends plus whole turns, and the differences cancel exactly
// (each end is the next segment's start, the same numbers give the same angle), so the sum is
// 2 pi times the count of whole turns up to rounding. A whole turn is added exactly where the
// segment passes the ray from q in +x: angle2_of gives [0, pi] to ends with dy >= 0 and
// [pi, 2 pi] to ends with dy < 0, so a segment from dy < 0 to dy >= 0 turning counter-clockwise
// (w > 0) wraps by +1, one from dy >= 0 to dy < 0 turning clockwise by -1, and for the other
// sign pairs the ranges put the angle difference on the side of w. Ends on the same side give
// no wrap: there the sign of w follows the order of the ratios dy / dx, and angle differences
// beyond angle2_zero are far above the rounding of w, the ratios, atan and the added pi. An
// end within angle2_zero of q in x takes the snapped angle and its segment the exact test.
// False when the shortcut does not hold: an open contour, a segment collinear with q (w = 0
// drops its whole angle difference from the sum), a non-finite value, or so many segments and
// turns that the sum's rounding could reach contour2_winding_min.
bool winding_turns(const seg2* segs, int count, const pt2* q, int* turns) {
    // Rounding of each sweep and of each addition, per unit of the partial sum's magnitude.
    constexpr double sweep_rounding = 4e-15;
    constexpr double add_rounding = 2.3e-16;
    std::int64_t k = 0;
    std::int64_t most = 0;
    for (int i = 0; i < count; ++i) {
        const seg2& s = segs[i];
        const seg2& next = segs[i + 1 < count ? i + 1 : 0];
        if (!(s.x2 == next.x1 && s.y2 == next.y1)) return false;
        const double ux = s.x1 - q->x, uy = s.y1 - q->y, vx = s.x2 - q->x, vy = s.y2 - q->y;
        const double w = ux * vy - uy * vx;
        if (w == 0.0 || !std::isfinite(w)) return false;
        if (std::fabs(ux) < angle2_zero || std::fabs(vx) < angle2_zero) {
            k += sweep_wrap(ux, uy, vx, vy);
        } else if (uy < 0.0 && !(vy < 0.0)) {
            if (w > 0.0) ++k;
        } else if (!(uy < 0.0) && vy < 0.0) {
            if (w < 0.0) --k;
        }
        most = std::max(most, k < 0 ? -k : k);
    }
    const double partial = two_pi * (static_cast<double>(most) + 2.0);
    if (count * (sweep_rounding + add_rounding * partial) >= 0.5 * contour2_winding_min) return false;
    *turns = k > 0 ? 1 : (k < 0 ? -1 : 0);
    return true;
}

}  // namespace

int contour2_winding(const seg2* segs, int count, const pt2* q) {
    if (count <= 0) return 0;
    int turns = 0;
    if (winding_turns(segs, count, q, &turns)) return turns;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += sweep_between(segs[i].x1 - q->x, segs[i].y1 - q->y, segs[i].x2 - q->x, segs[i].y2 - q->y);
    }
    if (sum < -contour2_winding_min) return -1;
    if (sum > contour2_winding_min) return 1;
    return 0;
}

contour2_outside_test contour2_outside_prepare(const seg2* segs, int count) {
    contour2_outside_test t;
    if (segs == nullptr || count <= 0) return t;
    t.closed = true;
    t.xmin = t.xmax = segs[0].x1;
    t.ymin = t.ymax = segs[0].y1;
    for (int i = 0; i < count; ++i) {
        const seg2& s = segs[i];
        const seg2& next = segs[i + 1 < count ? i + 1 : 0];
        // A NaN end fails the comparison and leaves the contour to the summed test.
        if (!(s.x2 == next.x1 && s.y2 == next.y1)) t.closed = false;
        t.xmin = std::fmin(t.xmin, s.x2);
        t.xmax = std::fmax(t.xmax, s.x2);
        t.ymin = std::fmin(t.ymin, s.y2);
        t.ymax = std::fmax(t.ymax, s.y2);
    }
    return t;
}

bool contour2_winding_surely_zero(const contour2_outside_test& t, const seg2* segs, int count, const pt2& q) {
    if (!t.closed || segs == nullptr || count <= 0) return false;
    if (!(q.x < t.xmin || q.x > t.xmax || q.y < t.ymin || q.y > t.ymax)) return false;
    // Farther than this from every end in x, no direction is snapped to vertical (angle2_of).
    constexpr double x_clear = 10.0 * angle2_zero;
    if (q.x < t.xmin - x_clear || q.x > t.xmax + x_clear) return true;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(segs[i].x1 - q.x) < x_clear || std::fabs(segs[i].x2 - q.x) < x_clear) return false;
    }
    return true;
}

int chain2_circle_cuts(int n, const seg2* chain, const circle2* c, isect_rec* out) {
    int written = 0;
    auto put = [&](const pt2& p, int segment) {
        out[written].x = p.x;
        out[written].y = p.y;
        out[written].first = segment;
        ++written;
    };
    for (int i = 1; i <= n; ++i) {
        const seg2* s = &chain[i - 1];
        circle_cut cut{};
        const int r = seg2_circle_cut(s, c, &cut);
        if (r == 2) {
            put(cut.p1, i);
            put(cut.p2, i);
        } else if (r == 1) {
            const bool at_start = eq_tol(cut.p1.x, s->x1) != 0 && eq_tol(cut.p1.y, s->y1) != 0;
            const bool at_end = eq_tol(cut.p1.x, s->x2) != 0 && eq_tol(cut.p1.y, s->y2) != 0;
            if (!at_start && !at_end) put(cut.p1, i);
        }
    }
    return written;
}

int chain2_length_ratio_test(int n, const seg2* chain, int k) {
    double before = 0.0;
    double after = 0.0;
    // Only segments of the chain are summed, whatever k is.
    for (int i = 0; i < k && i < n; ++i) before += seg_len(&chain[i]);
    for (int i = k + 1 < 0 ? 0 : k + 1; i < n; ++i) after += seg_len(&chain[i]);
    return after > chain2_length_ratio * before ? 1 : 0;
}

int chain2_clearance_ok(const seg2* chain, int count, double d, const seg2* segs, int m) {
    for (int i = 0; i < m; ++i) {
        const pt2 end = end_of(&segs[i]);
        int index = 0;
        if (segs2_nearest(&end, chain, count, &index) < chain2_clearance_factor * d) return 0;
    }
    return 1;
}

}  // namespace tarnwick
