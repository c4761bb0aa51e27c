// The drop primitives. Each call builds a small working record on the stack (axis, corners,
// edge vectors, unit normal pointing away from the tool, attitude), runs the family's cases
// (face first; edges and vertices only when the face contact lies outside the triangle) and
// raises the query when the triangle's best height is high enough. The axis A = (0, 0, -1)
// points from the tool down into the material, so A x D and the horizontal distances reduce
// to plain XY formulas; they are written out in full where the derivation needs them.
#include "contact/drop_query.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "contact/contact_a.h"
#include "geom/seg2geom.h"
#include "geom/torus.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

inline vec3 sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(const vec3& a) { return std::sqrt(dot(a, a)); }
inline vec3 along(const vec3& p, const vec3& d, double t) {
    return {p.x + t * d.x, p.y + t * d.y, p.z + t * d.z};
}
// Horizontal distance of p from the axis through t.
inline double axis_dist(const vec3& p, const vec3& t) {
    const double dx = p.x - t.x, dy = p.y - t.y;
    return std::sqrt(dx * dx + dy * dy);
}

constexpr vec3 axis_down{0.0, 0.0, -1.0};

enum class attitude : int { vertical = 0, general = 1, horizontal = 2 };

// The working values of one call: corners, position and radii, edge vectors, unit normal N
// (pointing down, away from the tool), gamma = |N . A|, plane offset d, kind word and the last
// contact point found.
struct drop_work {
    const vec3* v;  // the three corners, where the caller keeps them
    vec3 t;
    double radius;
    double ring;
    double tube;
    vec3 e1, e2;
    vec3 area;  // E1 x E2 (from drop_face_cross)
    vec3 n;
    double gamma;
    double d;
    std::int32_t kind;
    vec3 contact;
    // A contact no higher than this cannot change the call's result (sphere: the query's
    // height, which the triangle's best must pass; else -infinity).
    double floor;
    // The sphere's r - drop_reach_rel r and r^2, made once per triangle by the operations each
    // edge and vertex test made them with.
    double reach;
    double r_sq;
    drop_frame* frame;  // the triangle's frame: the query's slot or own
    drop_frame own;
};

// drop_frame_make for a frame that lives only for one drop: the drop reads n_div alone, so
// n_mul is left at the area vector.
void drop_own_frame_make(const tri3& t, drop_frame* f) {
    f->made = 0;
    f->on_axis = 0;
    f->edge_made[0] = f->edge_made[1] = f->edge_made[2] = 0;
    f->face = drop_face_cross(t, &f->area);
    f->n_div = f->n_mul = f->area;
    if (!f->face) return;
    const vec3& c = f->area;
    const double l = len(c);
    f->n_div = {c.x / l, c.y / l, c.z / l};
}

// tri: the corners the call works on (the query's own, or the caller's when it left them out).
attitude setup(const drop_query& q, const tri3& tri, drop_work* w) {
    w->v = tri.v;
    w->t = q.pos;
    w->radius = q.radius;
    w->ring = q.ring_radius;
    w->tube = q.tube_radius;
    w->kind = 0;
    w->contact = {0.0, 0.0, 0.0};
    w->e1 = sub(w->v[1], w->v[0]);
    w->e2 = sub(w->v[2], w->v[0]);
    if (q.frame != nullptr) {
        w->frame = &drop_frame_of(q.frame, tri, &w->own);
    } else {
        drop_own_frame_make(tri, &w->own);
        w->frame = &w->own;
    }
    const drop_frame& f = *w->frame;
    // A triangle degenerate relative to its own edges has no normal: it counts as vertical,
    // edges and vertices only. Its width is below drop_degenerate_sin of its length, so its
    // edges find what its face would have found to within that width.
    if (!f.face) {
        w->area = w->n = f.area;
        w->gamma = 0.0;
        w->d = 0.0;
        return attitude::vertical;
    }
    w->area = f.area;
    w->n = f.n_div;
    double g = dot(w->n, axis_down);
    if (g < 0.0) {
        w->n = {-w->n.x, -w->n.y, -w->n.z};
        g = -g;
    }
    w->gamma = g;
    w->d = -dot(w->n, w->v[0]);
    if (g < drop_vertical_gamma) return attitude::vertical;
    if (g > drop_horizontal_gamma) return attitude::horizontal;
    return attitude::general;
}

// Barycentric inside test of a point on (or near) the triangle's plane: the least-squares
// coefficients s1, s2 of Q = p - V0 over E1, E2. tol widens s2 and s1 + s2 (cylinder).
bool inside(const drop_work& w, const vec3& p, double tol) {
    const vec3 qv = sub(p, w.v[0]);
    // With c = E1 x E2: s1 = ((Q x E2) . c) / (c . c) and s2 = ((E1 x Q) . c) / (c . c), the
    // least-squares coefficients without the cancellation of their usual determinant
    // (E1.E1)(E2.E2) - (E1.E2)^2 on thin triangles.
    const double cc = dot(w.area, w.area);
    const double s1 = dot(cross(qv, w.e2), w.area) / cc;
    const double s2 = dot(cross(w.e1, qv), w.area) / cc;
    return s1 >= 0.0 && s1 <= 1.0 && s2 >= -tol && s2 <= 1.0 + tol && s1 + s2 <= 1.0 + tol;
}

double mean_height(const drop_work& w) { return (w.v[2].z + w.v[1].z + w.v[0].z) / 3.0; }

// The common values of an edge D: unit U = A x D / |A x D|, the edge's horizontal length
// |A x D| and its length |D|; false for an edge along the axis relative to its own length (no
// edge contact). U is horizontal: its z part is a zero, which the division
// by the positive finite |A x D| would give back unchanged, sign and all.
[[gnu::always_inline]] inline bool edge_common_of(const vec3& d, vec3* u, double* horiz,
                                                  double* length) {
    const vec3 c = cross(axis_down, d);
    const double l2 = dot(c, c);
    const double dd = dot(d, d);
    if (!(l2 > drop_axis_edge_sin * drop_axis_edge_sin * dd)) return false;
    *horiz = std::sqrt(l2);
    *u = {c.x / *horiz, c.y / *horiz, c.z};
    *length = std::sqrt(dd);
    return true;
}

// Unit V = U x A and V . D (V horizontal as U is).
[[gnu::always_inline]] inline void edge_v_of(const vec3& u, const vec3& d, vec3* v, double* vd) {
    const vec3 w = cross(u, axis_down);
    const double vl = len(w);
    *v = {w.x / vl, w.y / vl, w.z};
    *vd = dot(*v, d);
}

// The position-free values of the frame's edge i (V0 -> V1, V0 -> V2, V1 -> V2) that `need`
// names (a set of the drop_edge parts; the common values come with any, the sine with the
// angle) and the frame still lacks, one edge at a time, so that an edge test makes only the
// parts its family reads. Each value is made by the operations the drop once made it with at
// every call, so a kept value and one made anew agree to the bit.
[[gnu::noinline]] void edge_make_parts(drop_frame& f, const vec3* v, int i, std::uint8_t need) {
    std::uint8_t& made = f.edge_made[i];
    need = static_cast<std::uint8_t>(need & ~made);
    static constexpr int ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    const vec3& p0 = v[ends[i][0]];
    const vec3 d = sub(v[ends[i][1]], p0);
    drop_edge& s = f.edges[i];
    // An edge along the axis has no values to make: every part counts as made.
    if ((need & drop_edge_common) != 0 && !edge_common_of(d, &s.u, &s.horiz, &s.len)) {
        f.on_axis = static_cast<std::uint8_t>(f.on_axis | (1u << i));
        made = 0xff;
        return;
    }
    if ((need & drop_edge_v) != 0) edge_v_of(s.u, d, &s.v, &s.vd);
    // Not sqrt(1 - cos^2), which cancels on steep edges.
    if ((need & drop_edge_sine) != 0) s.sin_t = s.horiz / s.len;
    if ((need & drop_edge_angle) != 0) {
        s.cos_t = dot(axis_down, d) / s.len;
        s.cot_t = s.cos_t / s.sin_t;
    }
    if ((need & drop_edge_slope) != 0) s.slope = std::fabs(dot(axis_down, d)) / s.horiz;
    made = static_cast<std::uint8_t>(made | need);
}

// edge_make_parts when the frame's edge i lacks a part of need; the check is inline, the
// making is not.
inline void edge_make(drop_frame& f, const vec3* v, int i, std::uint8_t need) {
    if ((need & drop_edge_angle) != 0) need = static_cast<std::uint8_t>(need | drop_edge_sine);
    need = static_cast<std::uint8_t>(need | drop_edge_common);
    if ((f.edge_made[i] & need) != need) edge_make_parts(f, v, i, need);
}

// sqrt(1 - gamma^2) of the triangle's face, kept with its frame.
double face_sine(drop_work* wk) {
    drop_frame& f = *wk->frame;
    if ((f.made & drop_face_sine) == 0) {
        f.face_sine = std::sqrt(1.0 - wk->gamma * wk->gamma);
        f.made = static_cast<std::uint8_t>(f.made | drop_face_sine);
    }
    return f.face_sine;
}

// The geometry of the frame's edge i (the values `need` names made here first) taken from P0
// to P1, which is the edge's own direction or, reversed, the opposite one: unit U = A x D
// (horizontal, normal to the edge in XY), g = A . D and t0, the parameter of the line point
// nearest the axis in XY. False for an edge along the axis.
struct edge_geom {
    const drop_edge* s;
    vec3 d;
    vec3 u;
    vec3 w;  // T - P0
    double g;
    double t0;
    double len;    // |D|
    double horiz;  // |A x D|, the edge's horizontal length
};

bool edge_setup(const drop_work& wk, int i, std::uint8_t need, bool reversed, const vec3& p0,
                const vec3& p1, edge_geom* e) {
    const drop_frame& f = *wk.frame;
    edge_make(*wk.frame, wk.v, i, need);
    if ((f.on_axis & (1u << i)) != 0) return false;
    const drop_edge& s = f.edges[i];
    e->s = &s;
    e->d = sub(p1, p0);
    const vec3 c = cross(axis_down, e->d);
    const double l2 = dot(c, c);
    // Reversing D negates A x D exactly (but for the sign of a zero part, which U . W and
    // |V . D| do not see), and |A x D| and |D| keep their values.
    e->u = reversed ? vec3{-s.u.x, -s.u.y, -s.u.z} : s.u;
    e->w = sub(wk.t, p0);
    e->g = dot(axis_down, e->d);
    e->len = s.len;
    e->horiz = s.horiz;
    // t0 = (W.D - (A.W) g) / (D.D - g^2) = ((A x W).(A x D)) / |A x D|^2 for the unit axis;
    // the second form keeps its precision on steep edges.
    e->t0 = dot(cross(axis_down, e->w), c) / l2;
    return true;
}

void raise(drop_work* wk, double h, const vec3& contact, double* best) {
    if (h > *best) {
        *best = h;
        wk->contact = contact;
    }
}

// ---- sphere ----

// The sphere on edge i, P0 -> P1 (the edge's own direction). Kept: the edge's values are read
// from the kept frame, made there before; else, on a frame made for this drop alone, they are
// made here as they are needed, by the operations that make them in a kept frame. Inlined
// into the triangle's cases, so that its three calls share the call's values in registers.
template <bool Kept>
[[gnu::always_inline]] inline int sphere_edge_contact(drop_work* wk, int i, const vec3* p0,
                                                      const vec3* p1, double* best) {
    vec3 u, d;
    double l, sin_t;
    if constexpr (Kept) {
        if ((wk->frame->on_axis & (1u << i)) != 0) return 0;
        const drop_edge& s = wk->frame->edges[i];
        u = s.u;
        l = s.len;
        sin_t = s.sin_t;
    } else {
        d = sub(*p1, *p0);
        double horiz;
        if (!edge_common_of(d, &u, &horiz, &l)) return 0;
        sin_t = horiz / l;
    }
    const vec3 w = sub(wk->t, *p0);
    // |U.T - U.P0|, taken as U.(T - P0) so that far-off coordinates cancel first.
    const double delta = std::fabs(dot(u, w));
    if (delta > wk->reach) return 0;
    const double rho = std::sqrt(wk->r_sq - delta * delta);
    // The contact below lies at height c.z + rho sin, with c.z = P0.z + t dz rounded, t in
    // [0, 1] and dz = P1.z - P0.z rounded: rounding is monotone, so t dz lies between 0 and dz
    // and c.z is at most the larger of P0.z and P0.z + dz, and the height at most that plus
    // rho sin, each rounded as the contact's own sum. A bound no higher than the floor keeps
    // the contact from the result, so the edge is left here.
    const double dz = p1->z - p0->z;
    const double z_top = dz > 0.0 ? p0->z + dz : p0->z;
    if (z_top + rho * sin_t <= wk->floor) return 0;
    vec3 v;
    double vd, cot_t;
    if constexpr (Kept) {
        const drop_edge& s = wk->frame->edges[i];
        v = s.v;
        vd = s.vd;
        cot_t = s.cot_t;
        d = sub(*p1, *p0);
    } else {
        edge_v_of(u, d, &v, &vd);
        cot_t = (dot(axis_down, d) / l) / sin_t;
    }
    // The centre's offset along the edge from the point nearest the axis is -cot(theta) rho;
    // V.P0 - V.T and V.P1 - V.P0 taken as -V.W and V.D.
    const double t = (-cot_t * rho + l * dot(v, w) / vd) / l;
    if (!(t >= 0.0 && t <= 1.0)) return 0;
    const vec3 c = along(*p0, d, t);
    raise(wk, c.z + rho * sin_t, c, best);
    return 1;
}

int sphere_vertex_contact(drop_work* wk, const vec3* p, double* best) {
    // sqrt(r^2 - m^2) as rounded is at most sqrt of the rounded r^2, which is r itself in
    // binary rounding to nearest: a vertex whose z + r (rounded as the contact's sum) does not
    // pass the floor gives nothing to the result.
    if (p->z + wk->radius <= wk->floor) return 0;
    const double m = axis_dist(*p, wk->t);
    if (m > wk->reach) return 0;
    raise(wk, p->z + std::sqrt(wk->r_sq - m * m), *p, best);
    return 1;
}

// The sphere resting on the triangle's plane lies no lower than it does on any point of the
// plane within its radius of the axis: every edge and vertex contact of the triangle is at most
// the plane height h = (N.T + d + r) / gamma, up to rounding. The rounding of h grows with
// 1 / gamma and, through the normal, with the triangle's thinness; the rounding of an edge or
// vertex contact grows where the contact lies near the sphere's rim, where the plane height
// stands well above it (by at least about r gamma / 2). Within the bounds below (a plane no
// steeper than sphere_plane_gamma_min allows, a triangle whose area is at least
// sphere_plane_fat_min of its longest edge squared) the slack covers both many times over: a
// triangle whose plane height with the slack does not pass the floor gives no contact above it,
// so its inside test and edges are left out. The test is made on h gamma, without the division.
constexpr double sphere_plane_gamma_min = 0.05;
constexpr double sphere_plane_fat_min = 1e-3;
constexpr double sphere_plane_slack_z = 1e-6;
constexpr double sphere_plane_slack_rel = 1e-12;
constexpr double sphere_plane_slack_normal = 1e-10;

// lift: the sphere's plane height times gamma, N.T + d + r.
bool sphere_plane_below_floor(const drop_work& w, double lift) {
    if (!(w.gamma >= sphere_plane_gamma_min)) return false;
    const double r = w.radius;
    const double slack =
        sphere_plane_slack_z + sphere_plane_slack_rel * (std::fabs(w.t.x) + std::fabs(w.t.y) +
                                                         std::fabs(w.d) + std::fabs(w.floor) + r);
    const double top = w.floor * w.gamma;
    if (!(lift + slack <= top)) return false;
    const vec3 e12 = sub(w.v[2], w.v[1]);
    const double longest = std::fmax(dot(w.e1, w.e1), std::fmax(dot(w.e2, w.e2), dot(e12, e12)));
    const double fat = sphere_plane_fat_min * longest;
    if (!(dot(w.area, w.area) >= fat * fat)) return false;
    return lift + slack + sphere_plane_slack_normal * (r + std::sqrt(longest)) <= top;
}

int sphere_triangle_cases(drop_work* wk, attitude a, double* best) {
    if (a != attitude::vertical) {
        const vec3& n = wk->n;
        const double r = wk->radius;
        const double lift = n.x * wk->t.x + n.y * wk->t.y + wk->d + r;
        if (sphere_plane_below_floor(*wk, lift)) return 0;
        const double h = lift / wk->gamma;
        const vec3 c{wk->t.x + r * n.x, wk->t.y + r * n.y, h - r * wk->gamma};
        if (inside(*wk, c, 0.0)) {
            if (h > *best) {
                wk->contact = c;
                *best = h;
                return 2;
            }
            return 1;
        }
    }
    wk->reach = wk->radius - drop_reach_rel * wk->radius;
    wk->r_sq = wk->radius * wk->radius;
    int any = 0;
    if (wk->frame != &wk->own) {
        // A kept frame makes the values of all three edges at once, for this drop and the next.
        constexpr std::uint8_t need = drop_edge_v | drop_edge_angle;
        for (int i = 0; i < 3; ++i) edge_make(*wk->frame, wk->v, i, need);
        any |= sphere_edge_contact<true>(wk, 0, &wk->v[0], &wk->v[1], best);
        any |= sphere_edge_contact<true>(wk, 1, &wk->v[0], &wk->v[2], best);
        any |= sphere_edge_contact<true>(wk, 2, &wk->v[1], &wk->v[2], best);
    } else {
        any |= sphere_edge_contact<false>(wk, 0, &wk->v[0], &wk->v[1], best);
        any |= sphere_edge_contact<false>(wk, 1, &wk->v[0], &wk->v[2], best);
        any |= sphere_edge_contact<false>(wk, 2, &wk->v[1], &wk->v[2], best);
    }
    any |= sphere_vertex_contact(wk, &wk->v[0], best);
    any |= sphere_vertex_contact(wk, &wk->v[1], best);
    any |= sphere_vertex_contact(wk, &wk->v[2], best);
    return any;
}

// ---- cylinder ----

// The cylinder on the frame's edge i, taken from P0 to P1 (reversed: against the edge's own
// direction).
int cyl_edge_contact(drop_work* wk, int i, bool reversed, const vec3* p0, const vec3* p1,
                     double* best) {
    edge_geom e;
    if (!edge_setup(*wk, i, drop_edge_v, reversed, *p0, *p1, &e)) return 0;
    const double r = wk->radius;
    const double sigma = dot(e.u, e.w);
    if (std::fabs(sigma) > r - drop_reach_rel * r) return 0;
    // Half the parameter length of the chord that the bottom disc cuts from the line. With
    // V = U x A, |V . D| is the same whichever way the edge is taken.
    const double dt = std::sqrt(r * r - sigma * sigma) / std::fabs(e.s->vd);
    if (std::fabs(e.g) < drop_cyl_flat_edge * e.len) {
        if (e.t0 - dt > 1.0 || e.t0 + dt < 0.0) return 0;
        wk->kind = drop_kind_flat;
        vec3 c;
        if (e.g == 0.0) {
            const pt2 axis{wk->t.x, wk->t.y};
            const seg2 s{p0->x, p0->y, p1->x, p1->y};
            pt2 near{axis.x, axis.y};
            // The earlier release takes the axis point itself as the contact.
            if (!earlier_release()) (void)seg2_nearest(&axis, &s, &near);
            c = {near.x, near.y, p0->z};
        } else {
            // A level edge that still rises: the highest point of the chord within the
            // segment, not the first end's height (which a long edge may hold far off).
            c = along(*p0, e.d, e.g > 0.0 ? std::fmax(e.t0 - dt, 0.0) : std::fmin(e.t0 + dt, 1.0));
        }
        raise(wk, c.z, c, best);
        return 1;
    }
    const double t = e.g > 0.0 ? e.t0 - dt : e.t0 + dt;
    vec3 c;
    if (t >= 0.0 && t <= 1.0) {
        c = along(*p0, e.d, t);
    } else if (e.g > 0.0 && t < 0.0 && axis_dist(*p0, wk->t) < r) {
        c = *p0;  // the higher end lies under the disc, the chord runs past it
    } else if (e.g < 0.0 && t > 1.0 && axis_dist(*p1, wk->t) < r) {
        c = *p1;
    } else {
        return 0;
    }
    wk->kind = drop_kind_general;
    raise(wk, c.z, c, best);
    return 1;
}

int cyl_triangle_cases(drop_work* wk, attitude a, double* best) {
    if (a != attitude::vertical) {
        const vec3& n = wk->n;
        const double r = wk->radius;
        double h;
        vec3 c;
        if (a == attitude::general) {
            const double s = face_sine(wk);
            h = (n.x * wk->t.x + n.y * wk->t.y + wk->d + r * s) / wk->gamma;
            c = {wk->t.x + (r / s) * n.x, wk->t.y + (r / s) * n.y, h};
        } else {
            h = mean_height(*wk);
            c = {wk->t.x, wk->t.y, h};
        }
        if (inside(*wk, c, drop_cyl_inside_tol)) {
            wk->contact = c;
            wk->kind = drop_kind_general;
            if (h > *best) {
                *best = h;
                return 2;
            }
            return 1;
        }
    }
    int any = 0;
    any |= cyl_edge_contact(wk, 0, false, &wk->v[0], &wk->v[1], best);
    any |= cyl_edge_contact(wk, 2, false, &wk->v[1], &wk->v[2], best);
    any |= cyl_edge_contact(wk, 1, true, &wk->v[2], &wk->v[0], best);
    return any;
}

// ---- torus ----

int torus_edge_contact(drop_work* wk, int i, const vec3* p0, const vec3* p1, double* best) {
    edge_geom e;
    if (!edge_setup(*wk, i, drop_edge_angle | drop_edge_slope, false, *p0, *p1, &e)) return 0;
    const double big_r = wk->ring, r = wk->tube;
    const double delta = std::fabs(dot(e.u, e.w));
    if (delta > big_r + r - drop_reach_rel * (big_r + r)) return 0;
    const double dl = e.len;
    // A level edge gives the flat kind (set before the range tests). Only an exactly
    // horizontal one takes the closed forms below: on an edge that still rises the contact
    // slides along the tube, which the slope search finds exactly.
    const bool level = std::fabs(e.g) < drop_torus_flat_edge * dl;
    if (level) wk->kind = drop_kind_flat;
    if (e.g == 0.0) {
        double dt, h;
        vec3 c;
        if (delta > big_r) {
            dt = 0.0;
            h = p0->z + std::sqrt(r * r - (delta - big_r) * (delta - big_r));
            c = along(*p0, e.d, e.t0);
        } else {
            dt = std::sqrt(big_r * big_r - delta * delta) / dl;
            h = p0->z + r;
            c = {wk->t.x, wk->t.y, p0->z};
        }
        if (e.t0 - dt > 1.0 || e.t0 + dt < 0.0) return 0;
        raise(wk, h, c, best);
        return 1;
    }
    const double cos_t = e.s->cos_t;
    const double sin_t = e.s->sin_t;
    const double k = e.s->slope;  // |cos| / sin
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
        // x is a horizontal distance along the line: x / |A x D| in the edge's parameter.
        t = cos_t <= 0.0 ? e.t0 + x / e.horiz : e.t0 - x / e.horiz;
        if (!(t >= 0.0 && t <= 1.0)) return 0;
        lift = -torus_drop_height(x, r, big_r, delta);
    } else {
        // The line meets the axis: the tube circle in the vertical plane of the edge touches
        // it (R + r sin(phi)) / cos(phi) along the edge from the axis.
        const double off = (big_r / sin_t + k * r) / dl;
        t = cos_t <= 0.0 ? e.t0 + off : e.t0 - off;
        if (!(t >= 0.0 && t <= 1.0)) return 0;
        lift = r * sin_t;
    }
    const vec3 c = along(*p0, e.d, t);
    wk->kind = level ? drop_kind_flat : drop_kind_general;
    raise(wk, c.z + lift, c, best);
    return 1;
}

int torus_vertex_contact(drop_work* wk, const vec3* p, double* best) {
    const double big_r = wk->ring, r = wk->tube;
    const double m = axis_dist(*p, wk->t);
    if (m > big_r + r - drop_reach_rel * (big_r + r)) return 0;
    double h;
    if (m <= big_r) {
        wk->kind = drop_kind_flat;
        h = p->z + r;
    } else {
        wk->kind = drop_kind_general;
        h = p->z + std::sqrt(r * r - (m - big_r) * (m - big_r));
    }
    raise(wk, h, *p, best);
    return 1;
}

int torus_triangle_cases(drop_work* wk, attitude a, double* best) {
    if (a != attitude::vertical) {
        const vec3& n = wk->n;
        const double big_r = wk->ring, r = wk->tube;
        double h;
        vec3 c;
        if (a == attitude::general) {
            const double s = face_sine(wk);
            h = (n.x * wk->t.x + n.y * wk->t.y + wk->d + big_r * s + r) / wk->gamma;
            const double f = r + big_r / s;
            c = {wk->t.x + f * n.x, wk->t.y + f * n.y, h - r * wk->gamma};
        } else {
            h = (n.x * wk->t.x + n.y * wk->t.y + wk->d) / wk->gamma + r;
            c = {wk->t.x, wk->t.y, mean_height(*wk)};
        }
        if (inside(*wk, c, 0.0)) {
            wk->contact = c;
            wk->kind = drop_kind_general;
            if (h > *best) {
                *best = h;
                return 2;
            }
            return 1;
        }
    }
    int any = 0;
    any |= torus_edge_contact(wk, 0, &wk->v[0], &wk->v[1], best);
    any |= torus_edge_contact(wk, 1, &wk->v[0], &wk->v[2], best);
    any |= torus_edge_contact(wk, 2, &wk->v[1], &wk->v[2], best);
    any |= torus_vertex_contact(wk, &wk->v[0], best);
    any |= torus_vertex_contact(wk, &wk->v[1], best);
    any |= torus_vertex_contact(wk, &wk->v[2], best);
    return any;
}

// The common frame of the three families. The sphere raises q only when strictly higher and
// leaves kind alone; the cylinder and torus also take an equal height, with their kind word.
}  // namespace

bool drop_face_cross(const tri3& t, vec3* c) {
    const vec3 e01 = sub(t.v[1], t.v[0]), e02 = sub(t.v[2], t.v[0]), e12 = sub(t.v[2], t.v[1]);
    const double l01 = dot(e01, e01), l02 = dot(e02, e02), l12 = dot(e12, e12);
    // The cross product of the two edges at a corner is the same vector at every corner; its
    // rounding error is about |Ea| |Eb| times the unit roundoff, least against |c| at the
    // largest angle (opposite the longest edge).
    double ab;
    if (l12 >= l01 && l12 >= l02) {
        *c = cross(e01, e02);
        ab = l01 * l02;
    } else if (l02 >= l01) {
        *c = cross(e12, vec3{-e01.x, -e01.y, -e01.z});  // (V2 - V1) x (V0 - V1)
        ab = l12 * l01;
    } else {
        *c = cross(e02, e12);  // (V0 - V2) x (V1 - V2)
        ab = l02 * l12;
    }
    return dot(*c, *c) > drop_degenerate_sin * drop_degenerate_sin * ab;
}

void drop_frame_make(const tri3& t, drop_frame* f) {
    drop_own_frame_make(t, f);
    if (!f->face) return;
    const vec3& c = f->area;
    const double inv = 1.0 / len(c);
    f->n_mul = {c.x * inv, c.y * inv, c.z * inv};
}

namespace {

// The corners' bytes compared word by word (as memcmp would find them equal or not), inline:
// every drop on a kept frame asks this.
bool same_corners(const tri3& a, const tri3& b) {
    static_assert(sizeof(tri3) == 9 * sizeof(std::uint64_t));
    std::uint64_t diff = 0;
    for (std::size_t k = 0; k < 9; ++k) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, reinterpret_cast<const unsigned char*>(&a) + k * sizeof(x), sizeof(x));
        std::memcpy(&y, reinterpret_cast<const unsigned char*>(&b) + k * sizeof(y), sizeof(y));
        diff |= x ^ y;
    }
    return diff == 0;
}

}  // namespace

drop_frame& drop_frame_of(drop_frame_slot* slot, const tri3& t, drop_frame* own) {
    if (slot == nullptr) {
        drop_frame_make(t, own);
        return *own;
    }
    if (!same_corners(slot->corners, t)) {
        slot->corners = t;
        drop_frame_make(t, &slot->frame);
    }
    return slot->frame;
}

namespace {

template <class Cases>
int drop_triangle(drop_query* q, const tri3& tri, Cases cases, bool strict, bool sets_kind) {
    drop_work wk;
    const attitude a = setup(*q, tri, &wk);
    // A strict caller takes the triangle's best only when it lies above its height, so a
    // contact no higher than that height can be left out: when the best passes the height it is
    // met by a contact above it, and as a contact raises the local best only when strictly
    // higher, the first contact to reach the best stays the same with or without the lower
    // ones; when it does not, the call gives nothing either way (the face case ignores this).
    wk.floor = strict ? q->height : drop_local_best_start;
    double best = drop_local_best_start;
    const int r = cases(&wk, a, &best);
    if (r == 0) return 0;
    if (strict ? !(best > q->height) : !(best >= q->height)) return 0;
    q->height = best;
    q->contact = wk.contact;
    if (sets_kind) q->kind = wk.kind;
    return r;
}

}  // namespace

int sphere_drop_triangle(drop_query* q) {
    return drop_triangle(q, q->tri, sphere_triangle_cases, true, false);
}

int cyl_drop_triangle(drop_query* q) {
    return drop_triangle(q, q->tri, cyl_triangle_cases, false, true);
}

int torus_drop_triangle(drop_query* q) {
    return drop_triangle(q, q->tri, torus_triangle_cases, false, true);
}

// ---- cone ----

int cone_point_height(const cone_values& c, const vec3* p, double* out) {
    const pt2 a{c.x, c.y}, b{p->x, p->y};
    const double rho = vec2_dist(&a, &b);
    const double tol = drop_cone_rel * c.r2;
    if (rho > c.r2 - tol || rho < c.r1 + tol) return 0;
    *out = p->z - (c.h1 + (c.h2 - c.h1) * (rho - c.r1) / (c.r2 - c.r1));
    return 1;
}

int cone_edge_contact(const vec3* axis_point, const vec3* unit_axis, double r1, double h1,
                      double r2, double h2, const vec3* e0, const vec3* e1, double* height,
                      vec3* contact) {
    // Radii, edge length and the edge's distance from the axis against the cone's size.
    const double tol = drop_cone_rel * std::fmax(std::fabs(r1), std::fabs(r2));
    if (std::fabs(r1 - r2) < tol) return 0;
    const double l = vec3_dist(e0, e1);
    if (l < tol) return 0;
    const vec3& a = *unit_axis;
    const vec3& p = *axis_point;
    const vec3 dv = sub(*e1, *e0);
    const vec3 dh{dv.x / l, dv.y / l, dv.z / l};
    vec3 u = cross(a, dh);
    const double ul = len(u);
    if (ul >= drop_cone_axis_sin) u = {u.x / ul, u.y / ul, u.z / ul};
    double h = dot(u, sub(*e0, p));
    if (h < 0.0) {
        u = {-u.x, -u.y, -u.z};
        h = -h;
    }
    if (!(h >= r1 + tol && h <= r2 - tol)) return 0;
    const double k = (h2 - h1) / (r2 - r1);
    const double j = k * h;
    vec3 v = cross(a, u);
    const double vl = len(v);
    if (!(vl > 0.0)) return 0;
    v = {v.x / vl, v.y / vl, v.z / vl};
    const double a0 = dot(v, sub(*e0, p));
    const double g = dot(a, dv);
    const double w = dot(v, dv);
    // An edge across the axis plane (w = 0) gives no finite root; no contact.
    if (std::fabs(w) < drop_cone_axis_sin * drop_cone_axis_sin * l) return 0;
    const double disc = w * w * j * j - g * g * h * h;
    if (disc < 0.0) return 0;
    const double sq = std::sqrt(disc);
    const double x = std::fmax((a0 * g + sq) / w, (a0 * g - sq) / w);
    const double hh = dot(a, sub(*e0, p));
    const double den = w * x - a0 * g;
    // den is +-sqrt(disc), a length squared of the edge's and the cone's sizes.
    if (std::fabs(den) < tol * l) return 0;
    const double cu = h, cv = g * h * h / den, ca = w * j * j / den + hh - x;
    const vec3 c{p.x + cu * u.x + cv * v.x + ca * a.x, p.y + cu * u.y + cv * v.y + ca * a.y,
                 p.z + cu * u.z + cv * v.z + ca * a.z};
    if (!(vec3_dist(&c, e0) <= l && vec3_dist(&c, e1) <= l)) return 0;
    *height = k * r1 + hh - x;
    *contact = c;
    return 1;
}

int cone_edge_contact_nearest(const cone_values& c, const vec3* e0, const vec3* e1,
                              double* height, vec3* contact) {
    const double dx = e1->x - e0->x, dy = e1->y - e0->y;
    const double lxy = std::sqrt(dx * dx + dy * dy);
    if (lxy < drop_geom_tol) return 0;
    // Axis relative to the start, split along the edge (h) and across it (distance).
    const double ax = c.x - e0->x, ay = c.y - e0->y;
    const double h = (ax * dx + ay * dy) / lxy;
    const double across = std::fabs(ax * dy - ay * dx) / lxy;
    if (across < c.r1 + drop_geom_tol || across > c.r2 - drop_geom_tol) return 0;
    if (h < drop_geom_tol || h > lxy - drop_geom_tol) return 0;
    const double l3 = vec3_dist(e0, e1);
    if (l3 < drop_geom_tol) return 0;
    // h is an XY length but is laid off along the sloped edge: the point lies short of the
    // foot whenever the edge rises or falls.
    const double t = h / l3;
    const vec3 p{e0->x + t * (e1->x - e0->x), e0->y + t * (e1->y - e0->y),
                 e0->z + t * (e1->z - e0->z)};
    if (cone_point_height(c, &p, height) == 0) return 0;
    if (contact != nullptr) *contact = p;
    return 1;
}

int cone_drop_triangle(drop_query* q, double r1, double r2, double h1, double h2) {
    const drop_query entry = *q;
    q->kind = 0;
    const double tol = drop_cone_rel * r2;
    if (r2 - tol < r1 || h2 + tol < h1) return 0;
    const cone_values cv{q->pos.x, q->pos.y, r1, r2, h1, h2};
    int result = 0;
    for (int i = 0; i < 3; ++i) {
        double h = 0.0;
        if (cone_point_height(cv, &q->tri.v[i], &h) == 0) continue;
        if (i == 0) q->contact = q->tri.v[0];
        if (h > q->height) {
            q->height = h;
            q->contact = q->tri.v[i];
            q->kind = 1;
            result = 1;
        }
    }
    const vec3 axis_point{cv.x, cv.y, h1};
    const vec3 up{0.0, 0.0, 1.0};
    static constexpr int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& ed : edges) {
        double h = 0.0;
        vec3 c{};
        // The earlier release evaluates one point of the edge, the current one the exact contact.
        const int touched =
            earlier_release()
                ? cone_edge_contact_nearest(cv, &q->tri.v[ed[0]], &q->tri.v[ed[1]], &h, &c)
                : cone_edge_contact(&axis_point, &up, r1, h1, r2, h2, &q->tri.v[ed[0]],
                                    &q->tri.v[ed[1]], &h, &c);
        if (touched == 0) continue;
        if (h > q->height) {
            q->height = h;
            q->contact = c;
            q->kind = 1;
            result = 1;
        }
    }
    const double top = std::fmax(q->tri.v[0].z, std::fmax(q->tri.v[1].z, q->tri.v[2].z));
    if (top >= h2 + q->height) {
        drop_query cyl = entry;
        cyl.radius = r2;
        if (cyl_drop_triangle(&cyl) != 0 && cyl.height - h2 > q->height) {
            q->height = cyl.height - h2;
            q->kind = 1;
            return 1;
        }
    }
    return result;
}

double tool_drop_level(const tool_shape& tool, double best) {
    switch (tool.type) {
        case tool_type_ball: return best - tool.radius;
        case tool_type_flat: return best;
        case tool_type_torus: return best - tool.corner;
        case tool_type_shaft: return best + tool.tip_length;
        default: return best;
    }
}

namespace {

// std::fmax as the C library computes it, without the call: the larger of a and b, b when they
// compare equal (so of two zeros the second), and the other operand when one is a quiet NaN
// (heights are never signalling NaNs: no arithmetic makes one).
double fmax_of(double a, double b) {
    if (a > b) return a;
    if (b != b) return a != a ? a + b : a;
    return b;
}

// Contacts closer than band in y are ordered by x; the lower one comes first.
bool drop_tie_first(const vec3& a, const vec3& b, double band) {
    if (std::fabs(a.y - b.y) > band) return a.y < b.y;
    return a.x < b.x - band;
}

}  // namespace

int tool_drop_triangle(tool_drop_state* s, const tri3& t, const tool_drop_taper* taper,
                       bool torus_on_axis, drop_frame_slot* frame) {
    const tool_shape& tool = *s->tool;
    // Two triangles that hold the tool at the same height up to rounding (mirror images about a
    // plane through the axis) give the contact by a fixed order, not by the last bits of their
    // heights or the order of the scan.
    const double band = drop_tie_rel * tool.radius;
    drop_query q;
    // The sphere, cylinder and torus read the corners from t; only the cones read q.tri.
    const bool cone = taper != nullptr || tool.type == tool_type_shaft;
    if (cone) q.tri = t;
    q.pos = {s->x, s->y, s->drop_height};
    q.height = s->touched ? s->best - band : s->best;
    q.contact = {0.0, 0.0, 0.0};
    q.radius = tool.radius;
    q.ring_radius = tool.type == tool_type_torus ? tool.radius - tool.corner : tool.radius;
    q.tube_radius = tool.corner;
    q.kind = 0;
    q.dir = {0.0, 0.0, -1.0};
    q.frame = frame;
    int r = 0;
    switch (tool.type) {
        case tool_type_ball: r = drop_triangle(&q, t, sphere_triangle_cases, true, false); break;
        case tool_type_flat: r = drop_triangle(&q, t, cyl_triangle_cases, false, true); break;
        case tool_type_torus: r = drop_triangle(&q, t, torus_triangle_cases, false, true); break;
        case tool_type_shaft: {
            double r1 = tool.radius, h1 = tool.tip_length;
            if (taper != nullptr) {
                r1 = taper->r2;
                h1 = taper->h2;
            }
            r = cone_drop_triangle(&q, r1, 0.5 * tool.shaft_diameter, h1,
                                   h1 + tool.chamfer_length);
            break;
        }
        default: return 0;
    }
    if (r > 0) {
        vec3 c = q.contact;
        if (torus_on_axis && tool.type == tool_type_torus &&
            std::fabs(q.contact.z - (q.height - tool.corner)) <= contact_a_axis_tol) {
            c.x = s->x;
            c.y = s->y;
        }
        if (!s->touched || q.height > s->best + band || drop_tie_first(c, s->contact, band)) {
            s->contact = c;
            s->flag = tool.type == tool_type_ball ? 1 : q.kind;
        }
        s->best = fmax_of(s->best, q.height);
        s->touched = true;
    }
    if (taper != nullptr && tool.type != tool_type_shaft) {
        // Only the taper cone reads the query's height from here on.
        q.height = fmax_of(s->best, q.height);
        if (cone_drop_triangle(&q, taper->r1, taper->r2, taper->h1, taper->h2) > 0) {
            s->best = fmax_of(s->best, q.height);
            s->contact = q.contact;
            s->flag = q.kind;
            return 1;
        }
    }
    return r;
}

}  // namespace tarnwick
