// The directional primitives. Each family keeps one working record (corners, start point,
// radii, edge vectors, the unit normal N turned along A, gamma = N.A, plane offset d, kind
// word, last contact) that its element tests read; the calls are therefore not re-entrant.
// The formulas are those of the drop primitives with A in place of (0, 0, -1): the heights
// there become s = A.(S - X) here, and "horizontal" becomes "square to A".
#include "contact/dir_contact.h"

#include <cmath>

#include "geom/seg3geom.h"
#include "geom/torus.h"

namespace tarnwick {
namespace {

inline vec3 sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 add(const vec3& a, const vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 scale(const vec3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(const vec3& a) { return std::sqrt(dot(a, a)); }
inline vec3 along(const vec3& p, const vec3& d, double t) { return add(p, scale(d, t)); }

constinit vec3 g_dir{0.0, 0.0, -1.0};

// Distance of p from the line through s along the unit direction a.
double line_dist(const vec3& p, const vec3& s, const vec3& a) {
    const vec3 w = sub(p, s);
    const double m = dot(w, a);
    const double q = dot(w, w) - m * m;
    return q > 0.0 ? std::sqrt(q) : 0.0;
}

struct dir_work {
    vec3 a;
    vec3 v[3];
    vec3 s;
    double radius;
    double ring;
    double tube;
    vec3 e1, e2;
    vec3 area;  // E1 x E2 (drop_face_cross)
    vec3 n;
    double gamma;
    double d;
    int kind;
    vec3 contact;
};

constinit dir_work g_flat{};
constinit dir_work g_torus{};

int setup(const drop_query& q, dir_work* w) {
    w->a = g_dir;
    for (int i = 0; i < 3; ++i) w->v[i] = q.tri.v[i];
    w->s = q.pos;
    w->radius = q.radius;
    w->ring = q.ring_radius;
    w->tube = q.tube_radius;
    w->kind = 0;
    w->contact = {0.0, 0.0, 0.0};
    w->e1 = sub(w->v[1], w->v[0]);
    w->e2 = sub(w->v[2], w->v[0]);
    drop_frame own;
    const drop_frame& f = drop_frame_of(q.frame, q.tri, &own);
    // Degenerate relative to its own edges: no normal, edges and vertices only.
    if (!f.face) {
        w->area = w->n = f.area;
        w->gamma = 0.0;
        w->d = 0.0;
        return 0;
    }
    w->area = f.area;
    w->n = f.n_mul;
    double g = dot(w->n, w->a);
    if (g < 0.0) {
        w->n = scale(w->n, -1.0);
        g = -g;
    }
    w->gamma = g;
    w->d = -dot(w->n, w->v[0]);
    if (g < drop_vertical_gamma) return 0;
    if (g > drop_horizontal_gamma) return 2;
    return 1;
}

// Exact barycentric inside test (bounds included): the least-squares coefficients of
// Q = p - V0 over E1, E2, as ((Q x E2) . c) / (c . c) and ((E1 x Q) . c) / (c . c) with
// c = E1 x E2, which keep their precision on thin triangles.
bool inside(const dir_work& w, const vec3& p) {
    const vec3 qv = sub(p, w.v[0]);
    const double cc = dot(w.area, w.area);
    const double s1 = dot(cross(qv, w.e2), w.area) / cc;
    const double s2 = dot(cross(w.e1, qv), w.area) / cc;
    return s1 >= 0.0 && s1 <= 1.0 && s2 >= 0.0 && s2 <= 1.0 && s1 + s2 <= 1.0;
}

void raise(dir_work* w, double s, const vec3& contact, double* best) {
    if (s > *best) {
        *best = s;
        w->contact = contact;
    }
}

// Edge P0 -> P1 against the motion line through S along A: U = unit(A x D) (the common
// normal of the two lines), W = S - P0, g = A.D and t0, the parameter of the edge line's
// point nearest the motion line.
struct edge_geom {
    vec3 d, u, w;
    double g, t0;
    double len;    // |D|
    double horiz;  // |A x D|, the edge's length square to A
};

bool edge_setup(const dir_work& wk, const vec3& p0, const vec3& p1, edge_geom* e) {
    e->d = sub(p1, p0);
    const vec3 c = cross(wk.a, e->d);
    const double l2 = dot(c, c);
    const double dd = dot(e->d, e->d);
    // An edge parallel to A relative to its own length: no edge contact.
    if (!(l2 > drop_axis_edge_sin * drop_axis_edge_sin * dd)) return false;
    const double l = std::sqrt(l2);
    e->u = scale(c, 1.0 / l);
    e->w = sub(wk.s, p0);
    e->g = dot(wk.a, e->d);
    e->len = std::sqrt(dd);
    e->horiz = l;
    // t0 = (W.D - (A.W) g) / (D.D - g^2) = ((A x W).(A x D)) / |A x D|^2 for a unit A; the
    // second form keeps its precision on edges nearly parallel to A.
    e->t0 = dot(cross(wk.a, e->w), c) / l2;
    return true;
}

int flat_edge(dir_work* wk, const vec3* p0, const vec3* p1, double* best) {
    edge_geom e;
    if (!edge_setup(*wk, *p0, *p1, &e)) return 0;
    const double r = wk->radius;
    const double sigma = dot(e.u, e.w);
    if (std::fabs(sigma) > r - drop_reach_rel * r) return 0;
    vec3 v = cross(e.u, wk->a);
    v = scale(v, 1.0 / len(v));
    // Half the parameter length of the chord that the bottom disc cuts from the line.
    const double dt = std::sqrt(r * r - sigma * sigma) / std::fabs(dot(v, e.d));
    if (std::fabs(e.g) < drop_cyl_flat_edge * e.len) {
        if (e.t0 - dt > 1.0 || e.t0 + dt < 0.0) return 0;
        wk->kind = drop_kind_flat;
        vec3 c;
        if (e.g == 0.0) {
            // The axis point carried along A to the edge's level (S.x, S.y, P0.z for a drop).
            c = along(wk->s, wk->a, dot(wk->a, sub(*p0, wk->s)));
        } else {
            // A level edge that still rises against A: the chord's earliest point within
            // the segment, not the first end's level (which a long edge may hold far off).
            c = along(*p0, e.d, e.g > 0.0 ? std::fmax(e.t0 - dt, 0.0) : std::fmin(e.t0 + dt, 1.0));
        }
        raise(wk, dot(wk->a, sub(wk->s, c)), c, best);
        return 1;
    }
    const double t = e.g > 0.0 ? e.t0 - dt : e.t0 + dt;
    vec3 c;
    if (t >= 0.0 && t <= 1.0) {
        c = along(*p0, e.d, t);
    } else if (e.g > 0.0 && t < 0.0 && line_dist(*p0, wk->s, wk->a) < r) {
        c = *p0;
    } else if (e.g < 0.0 && t > 1.0 && line_dist(*p1, wk->s, wk->a) < r) {
        c = *p1;
    } else {
        return 0;
    }
    wk->kind = drop_kind_general;
    raise(wk, dot(wk->a, sub(wk->s, c)), c, best);
    return 1;
}

int flat_cases(dir_work* wk, int att, double* best) {
    if (att != 0) {
        const vec3& n = wk->n;
        const double r = wk->radius;
        vec3 c;
        double s;
        if (att == 1) {
            const double sg = std::sqrt(1.0 - wk->gamma * wk->gamma);
            const double v =
                -(dot(n, wk->s) + wk->d) / wk->gamma - r * sg / wk->gamma - r * wk->gamma / sg;
            c = add(along(wk->s, wk->a, v), scale(n, r / sg));
            s = dot(wk->a, sub(wk->s, c));
        } else {
            c = along(wk->s, wk->a, dot(wk->a, sub(wk->v[0], wk->s)));
            s = dot(wk->a, sub(wk->s, wk->v[0]));
        }
        if (inside(*wk, c)) {
            wk->contact = c;
            wk->kind = drop_kind_general;
            if (s > *best) {
                *best = s;
                return 2;
            }
            return 1;
        }
    }
    int any = 0;
    any |= flat_edge(wk, &wk->v[0], &wk->v[1], best);
    any |= flat_edge(wk, &wk->v[1], &wk->v[2], best);
    any |= flat_edge(wk, &wk->v[2], &wk->v[0], best);
    return any;
}

int torus_edge(dir_work* wk, const vec3* p0, const vec3* p1, double* best) {
    edge_geom e;
    if (!edge_setup(*wk, *p0, *p1, &e)) return 0;
    const double big_r = wk->ring, r = wk->tube;
    const double delta = std::fabs(dot(e.u, e.w));
    if (delta > big_r + r - drop_reach_rel * (big_r + r)) return 0;
    const double dl = e.len;
    const double s0 = dot(wk->a, sub(wk->s, *p0));
    // A level edge gives the flat kind; only an exactly square one takes the closed forms
    // (on one that still rises the contact slides along the tube: the slope search).
    const bool level = std::fabs(e.g) < drop_torus_flat_edge * dl;
    if (level) wk->kind = drop_kind_flat;
    if (e.g == 0.0) {
        double dt, s;
        vec3 c;
        if (delta > big_r) {
            dt = 0.0;
            s = s0 + std::sqrt(r * r - (delta - big_r) * (delta - big_r));
            c = along(*p0, e.d, e.t0);
        } else {
            dt = std::sqrt(big_r * big_r - delta * delta) / dl;
            s = s0 + r;
            c = sub(wk->s, scale(wk->a, s0));
        }
        if (e.t0 - dt > 1.0 || e.t0 + dt < 0.0) return 0;
        raise(wk, s, c, best);
        return 1;
    }
    const double cos_t = e.g / dl;
    const double sin_t = e.horiz / dl;
    const double k = std::fabs(e.g) / e.horiz;  // |cos| / sin
    double t, lift;
    if (delta >= drop_torus_axis_rel * (big_r + r)) {
        // The contact lies between the inner and the outer edge of the tube's footprint on
        // the line; when that whole stretch lies beyond an end of the edge, nothing to solve.
        const double xa = delta < big_r ? std::sqrt((big_r - delta) * (big_r + delta)) : 0.0;
        const double xb = std::sqrt((big_r + r - delta) * (big_r + r + delta));
        if (cos_t <= 0.0 ? (e.t0 + xa / e.horiz > 1.0 || e.t0 + xb / e.horiz < 0.0)
                         : (e.t0 - xb / e.horiz > 1.0 || e.t0 - xa / e.horiz < 0.0))
            return 0;
        double x = 0.0;
        if (torus_contact_solve(&x, r, big_r, delta, k) != 0) return 0;
        t = cos_t <= 0.0 ? e.t0 + x / e.horiz : e.t0 - x / e.horiz;
        if (!(t >= 0.0 && t <= 1.0)) return 0;
        lift = -torus_drop_height(x, r, big_r, delta);
    } else {
        const double off = (big_r / sin_t + k * r) / dl;
        t = cos_t <= 0.0 ? e.t0 + off : e.t0 - off;
        if (!(t >= 0.0 && t <= 1.0)) return 0;
        lift = r * sin_t;
    }
    const vec3 c = along(*p0, e.d, t);
    wk->kind = level ? drop_kind_flat : drop_kind_general;
    raise(wk, dot(wk->a, sub(wk->s, c)) + lift, c, best);
    return 1;
}

int torus_vertex(dir_work* wk, const vec3* p, double* best) {
    const double big_r = wk->ring, r = wk->tube;
    const double m = line_dist(*p, wk->s, wk->a);
    if (m > big_r + r - drop_reach_rel * (big_r + r)) return 0;
    const double s0 = dot(wk->a, sub(wk->s, *p));
    double s;
    if (m <= big_r) {
        wk->kind = drop_kind_flat;
        s = s0 + r;
    } else {
        wk->kind = drop_kind_general;
        s = s0 + std::sqrt(r * r - (m - big_r) * (m - big_r));
    }
    raise(wk, s, *p, best);
    return 1;
}

int torus_cases(dir_work* wk, int att, double* best) {
    if (att != 0) {
        const vec3& n = wk->n;
        const double big_r = wk->ring, r = wk->tube;
        const double ns = dot(n, wk->s) + wk->d;
        double s;
        vec3 c;
        if (att == 1) {
            const double sg = std::sqrt(1.0 - wk->gamma * wk->gamma);
            s = (ns + big_r * sg + r) / wk->gamma;
            const double t = -ns / wk->gamma - big_r * wk->gamma / sg - r / wk->gamma -
                             big_r * sg / wk->gamma;
            c = add(along(wk->s, wk->a, t), scale(n, big_r / sg + r));
        } else {
            s = r + ns / wk->gamma;
            c = along(wk->s, wk->a, dot(wk->a, sub(wk->v[0], wk->s)));
        }
        if (inside(*wk, c)) {
            wk->contact = c;
            wk->kind = drop_kind_general;
            if (s > *best) {
                *best = s;
                return 2;
            }
            return 1;
        }
    }
    int any = 0;
    any |= torus_edge(wk, &wk->v[0], &wk->v[1], best);
    any |= torus_edge(wk, &wk->v[0], &wk->v[2], best);
    any |= torus_edge(wk, &wk->v[1], &wk->v[2], best);
    any |= torus_vertex(wk, &wk->v[0], best);
    any |= torus_vertex(wk, &wk->v[1], best);
    any |= torus_vertex(wk, &wk->v[2], best);
    return any;
}

// The common frame: an equal s still raises q (with the family's kind word).
template <class Cases>
int dir_triangle(drop_query* q, dir_work* wk, Cases cases) {
    const int att = setup(*q, wk);
    double best = dir_local_best_start;
    const int r = cases(wk, att, &best);
    if (r == 0 || !(best >= q->height)) return 0;
    q->height = best;
    q->contact = wk->contact;
    q->kind = wk->kind;
    return r;
}

struct cone_state {
    vec3 s;
    double r1, r2, h1, h2;
    int upper, lower;
};
constexpr cone_state cone_state_initial{{0.0, 0.0, 0.0}, 0.0, 0.0, 0.0, 0.0, 1, 1};
constinit cone_state g_cone = cone_state_initial;

}  // namespace

void contact_dir_direction_set(const vec3* a) { g_dir = *a; }
void dir_contact_run_start() {
    g_dir = vec3{0.0, 0.0, -1.0};
    g_cone = cone_state_initial;
}
vec3 contact_dir_direction() { return g_dir; }

int tool2_triangle_contact(drop_query* q) { return dir_triangle(q, &g_flat, flat_cases); }
int tool3_triangle_contact(drop_query* q) { return dir_triangle(q, &g_torus, torus_cases); }
int tool2_triangle_cases(int attitude, double* best) { return flat_cases(&g_flat, attitude, best); }
int tool3_triangle_cases(int attitude, double* best) {
    return torus_cases(&g_torus, attitude, best);
}
int tool2_edge_contact(const vec3* p0, const vec3* p1, double* best) {
    return flat_edge(&g_flat, p0, p1, best);
}
int tool3_edge_contact(const vec3* p0, const vec3* p1, double* best) {
    return torus_edge(&g_torus, p0, p1, best);
}
int tool3_vertex_contact(const vec3* p, double* best) { return torus_vertex(&g_torus, p, best); }

void cone_dir_values_set(const vec3* s, double r1, double r2, double h1, double h2) {
    g_cone.s = *s;
    g_cone.r1 = r1;
    g_cone.r2 = r2;
    g_cone.h1 = h1;
    g_cone.h2 = h2;
}

void cone_dir_cylinders_set(int upper, int lower) {
    g_cone.upper = upper;
    g_cone.lower = lower;
}
int cone_dir_upper_cylinder() { return g_cone.upper; }
int cone_dir_lower_cylinder() { return g_cone.lower; }

int cone_dir_point(const vec3* x, double* out) {
    const vec3 w = sub(*x, g_cone.s);
    const double a = len(w);
    const double m = dot(w, g_dir);
    const double tol = drop_cone_rel * g_cone.r2;
    const double rho = m + tol > a ? 0.0 : std::sqrt(a * a - m * m);
    if (rho > g_cone.r2 - tol) return 0;
    // Inside r1 the cone is flat at h1; the slope term is only formed beyond r1, so a cone
    // of equal radii never divides by zero here.
    double h = g_cone.h1;
    if (rho > g_cone.r1) h += (rho - g_cone.r1) * (g_cone.h2 - g_cone.h1) / (g_cone.r2 - g_cone.r1);
    *out = -m - h;
    return 1;
}

int cone_dir_edge(const vec3* e0, const vec3* e1, double* out) {
    const vec3 far = along(g_cone.s, g_dir, 2.0 * g_cone.h2 + cone_dir_axis_extra);
    vec3 on_axis{}, on_edge{};
    (void)seg3_seg3_dist(&g_cone.s, &far, e0, e1, &on_axis, &on_edge);
    return cone_dir_point(&on_edge, out);
}

int cone_dir_triangle(drop_query* q, double r1, double r2, double h1, double h2) {
    drop_query copy = *q;
    q->kind = 0;
    int result = 0;
    const double tol = drop_cone_rel * r2;
    if (h2 + tol < h1) return 0;
    cone_dir_values_set(&q->pos, r1, r2, h1, h2);
    if (r1 < r2 - tol) {
        for (int i = 0; i < 3; ++i) {
            double s = 0.0;
            if (cone_dir_point(&q->tri.v[i], &s) == 0) continue;
            if (i == 0) q->contact = q->tri.v[0];
            if (s > q->height) {
                q->height = s;
                q->contact = q->tri.v[i];
                result = 1;
            }
        }
        static constexpr int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (const auto& ed : edges) {
            double s = 0.0;
            if (cone_dir_edge(&q->tri.v[ed[0]], &q->tri.v[ed[1]], &s) == 0) continue;
            if (s > q->height) {
                // The edge point nearest the axis is the contact the cone evaluated.
                const vec3 far = along(q->pos, g_dir, 2.0 * h2 + cone_dir_axis_extra);
                vec3 on_axis{}, on_edge{};
                (void)seg3_seg3_dist(&q->pos, &far, &q->tri.v[ed[0]], &q->tri.v[ed[1]],
                                     &on_axis, &on_edge);
                q->height = s;
                q->contact = on_edge;
                result = 1;
            }
        }
    }
    if (g_cone.upper != 0) {
        copy.radius = r2;
        if (tool2_triangle_contact(&copy) != 0 && copy.height - h2 > q->height) {
            q->height = copy.height - h2;
            result = 1;
        }
    }
    if (g_cone.lower != 0) {
        copy.radius = r1;
        if (tool2_triangle_contact(&copy) != 0 && copy.height - h1 > q->height) {
            q->height = copy.height - h1;
            q->kind = 0;
            return 1;
        }
    }
    q->kind = 0;
    return result;
}

}  // namespace tarnwick
