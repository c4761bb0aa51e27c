// Ball and torus sections of triangle faces, edges and vertices with a step circle at a level.
#include "curves/tricont.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "cycle/base/error.h"
#include "geom/geocalc.h"
#include "geom/geocalc_contact.h"

namespace tarnwick {
namespace {

constexpr int line_ball_vertex_inside = 120;
constexpr int line_ball_facet_inside = 240;
constexpr int line_ball_edge_inside = 420;

int inside(int line) {
    error_report(tricont_inside, tricont_source, line);
    return tricont_inside;
}

vec3 at_level(pt2 p, double z) { return vec3{p.x, p.y, z}; }

// Writes the two 2D points at the level when there are two; the count.
int write_pair(int n, pt2 p1, pt2 p2, double z, vec3* first, vec3* second) {
    if (n != 2) return 0;
    *first = at_level(p1, z);
    *second = at_level(p2, z);
    return 2;
}

// The step circle against a circle about (centre) of the radius; 0 when the two coincide.
int circle_pair(pt2 centre, double radius, const arc2& circle, double z, vec3* first, vec3* second) {
    if (centre.x == circle.centre.x && centre.y == circle.centre.y && radius == circle.radius) return 0;
    pt2 p1{}, p2{};
    const int n = circle_circle_intersect(geocalc_circle(centre, radius), circle, &p1, &p2);
    return write_pair(n, p1, p2, z, first, second);
}

// The line a x + b y + c = 0 moved by the distance toward the point's side (toward the
// positive side when the point lies on it).
double line_moved_toward(double a, double b, double c, pt2 p, double distance) {
    return line_side(p, a, b, c) == 1 ? c - distance : c + distance;
}

// The points where the circle's equation holds along the line n.x x + n.y y + k = 0,
// eliminating x when |ny| < |nx|, else y; solved about the circle's centre, so that a level far
// from the origin keeps the precision of the step circle.
int line_circle_solve(double nx, double ny, double k, const arc2& circle, double z, vec3* first,
                      vec3* second) {
    const double kc = k + nx * circle.centre.x + ny * circle.centre.y;
    pt2 p1{}, p2{};
    if (geocalc_line_circle_centred(nx, ny, kc, circle, !(std::fabs(ny) < std::fabs(nx)), &p1, &p2) != 2) return 0;
    *first = at_level(p1, z);
    *second = at_level(p2, z);
    return 2;
}

// Squared distance of the circle point at angle theta (level z) from the edge's line, minus R^2.
double edge_gap(const tricont_edge_line& l, double px, double py, double z, double big_r) {
    const vec3 w{px - l.a.x, py - l.a.y, z - l.a.z};
    const vec3 c{w.y * l.u.z - w.z * l.u.y, w.z * l.u.x - w.x * l.u.z, w.x * l.u.y - w.y * l.u.x};
    return c.x * c.x + c.y * c.y + c.z * c.z - big_r * big_r;
}

pt2 circle_point(const arc2& circle, double theta) {
    return pt2{circle.centre.x + circle.radius * std::cos(theta),
               circle.centre.y + circle.radius * std::sin(theta)};
}

// The cosines and sines of the edge section's sample angles k pi / samples, worked out once at
// run time by the same library calls the sampling made per point, so each sample is the same.
struct edge_sample_dir {
    double c, s;
};
constexpr int edge_sample_count = 2 * tricont_ball_edge_samples;

const std::array<edge_sample_dir, edge_sample_count>& edge_sample_dirs() {
    static const std::array<edge_sample_dir, edge_sample_count> dirs = [] {
        std::array<edge_sample_dir, edge_sample_count> d{};
        for (int k = 0; k < edge_sample_count; ++k) {
            // Kept from being folded at compile time, which may round differently.
            volatile double theta = k * geom2d_pi / tricont_ball_edge_samples;
            const double t = theta;
            d[k] = edge_sample_dir{std::cos(t), std::sin(t)};
        }
        return d;
    }();
    return dirs;
}

// The brackets of the root search between neighbouring samples, with the cosine and sine of
// their middles worked out once in the way tricont_edge_root works them out per call.
struct edge_bracket {
    double lo, hi, m, cm, sm;
};

edge_bracket bracket_of(double lo, double hi) {
    const double m = 0.5 * (lo + hi);
    const double cm = std::cos(m), sm = std::sin(m);
    return edge_bracket{lo, hi, m, cm, sm};
}

const std::array<edge_bracket, edge_sample_count>& edge_brackets() {
    static const std::array<edge_bracket, edge_sample_count> brackets = [] {
        std::array<edge_bracket, edge_sample_count> b{};
        for (int k = 0; k < edge_sample_count; ++k) {
            // Kept from being folded at compile time, like the sample directions.
            volatile int at = k;
            const int j = at;
            b[k] = bracket_of(j * geom2d_pi / tricont_ball_edge_samples,
                              (j + 1) * geom2d_pi / tricont_ball_edge_samples);
        }
        return b;
    }();
    return brackets;
}

// The root in the bracket, cos and sin expanded to second order about its middle.
double edge_root_in(const tricont_edge_line& line, const arc2& circle, const edge_bracket& b, double big_r,
                    double z) {
    const auto f = [&](double theta) {
        const double d = theta - b.m;
        const double c = b.cm - b.sm * d - b.cm * d * d / 2;
        const double s = b.sm + b.cm * d - b.sm * d * d / 2;
        return edge_gap(line, circle.centre.x + circle.radius * c, circle.centre.y + circle.radius * s, z,
                        big_r);
    };
    return geocalc_illinois(f, b.lo, b.hi, f(b.lo), f(b.hi));
}

pt2 circle_sample(const arc2& circle, const edge_sample_dir& d) {
    return pt2{circle.centre.x + circle.radius * d.c, circle.centre.y + circle.radius * d.s};
}

// The ball edge section when the whole step circle lies well within R of the edge's line, decided
// without sampling. Every sample then has a negative gap, and the answer is whether the foot of
// the sample nearest the line falls on the edge; when the feet of all circle points fall on the
// edge, or all beyond the same end, that answer does not depend on which sample is nearest.
// The bounds keep a margin far above the rounding of the sampled values, so that a circle
// near either limit is left to the sampling.
enum within_verdict { within_unsure, within_inside, within_outside };

within_verdict sure_within(const tricont_edge_line& line, const vec3& D, double len, double big_r,
                           const arc2& circle, double z) {
    const double len_sq = D.x * D.x + D.y * D.y + D.z * D.z;
    if (!(len_sq >= 2 * geocalc_foot_min_sq)) return within_unsure;
    const double cx = circle.centre.x, cy = circle.centre.y, rho = circle.radius;
    const vec3 w{cx - line.a.x, cy - line.a.y, z - line.a.z};
    // A NaN here leaves the scale short, but then the distance below is NaN and nothing is decided.
    const double scale = std::max({std::fabs(line.a.x), std::fabs(line.a.y), std::fabs(line.a.z), std::fabs(cx),
                                   std::fabs(cy), std::fabs(z), big_r, rho, len});
    const double margin = tricont_sure_rel * (1.0 + scale);
    if (!(rho >= 0 && margin < big_r)) return within_unsure;
    // The distance of the circle's centre from the line; no circle point is farther than rho more.
    const vec3 c{w.y * line.u.z - w.z * line.u.y, w.z * line.u.x - w.x * line.u.z, w.x * line.u.y - w.y * line.u.x};
    const double centre_dist = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    if (!(centre_dist + rho < big_r - margin)) return within_unsure;
    // The foot parameter times len_sq of the circle's points spans the centre's value +- rho times
    // the plan length of the edge.
    const double along = w.x * D.x + w.y * D.y + w.z * D.z;
    const double spread = rho * std::sqrt(D.x * D.x + D.y * D.y) + margin * len;
    if (along - spread > 0 && along + spread < len_sq) return within_inside;
    if (along + spread < 0 || along - spread > len_sq) return within_outside;
    return within_unsure;
}

// The sign of a x + b y + c for the normalised line through (x1, y1) and (x2, y2) as
// geocalc_line_equation and line_side work it out, when the sign is sure: worked out from the
// unnormalised value dy (x - x1) - dx (y - y1), which lies within a few units of rounding of len
// times the normalised one, and trusted only beyond a bound far above both roundings. 2 when
// unsure (also for a line too short to trust).
int sure_side(double x1, double y1, double x2, double y2, double x, double y) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len >= tricont_sign_len_min)) return 2;
    // Coordinates so small that the products lose precision below the normal range are unsure.
    const double size = std::fabs(x) + std::fabs(y) + std::fabs(x1) + std::fabs(y1);
    if (!(size >= tricont_sign_size_min)) return 2;
    const double u = dy * (x - x1) - dx * (y - y1);
    const double bound = tricont_sign_rel * len * size;
    if (u > bound) return 1;
    if (u < -bound) return -1;
    return 2;
}

// geocalc_tri_project(p, t) == 1 for a facet with the plane (a, b, c, d) that geocalc_tri_plane
// gives it: the same projection and plane test, then the edge tests with sure signs where they
// are sure, and the library's own test where one is not.
int projects_inside(const vec3& p, const tri3& t, double a, double b, double c, double d) {
    const double s = -(a * p.x + b * p.y + c * p.z + d);
    const vec3 q{p.x + s * a, p.y + s * b, p.z + s * c};
    if (std::fabs(a * q.x + b * q.y + c * q.z + d) > geocalc_project_tol) return 0;
    pt2 v[3];
    pt2 q2{};
    geocalc_tri_flatten(t, q, a, b, c, v, &q2);
    // Each edge's line must have the opposite vertex strictly on one side and the point not
    // strictly on the other.
    constexpr int edges[3][3] = {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}};
    for (const auto& e : edges) {
        const pt2 s1 = v[e[0]], s2 = v[e[1]];
        const int opposite = sure_side(s1.x, s1.y, s2.x, s2.y, v[e[2]].x, v[e[2]].y);
        const int side = sure_side(s1.x, s1.y, s2.x, s2.y, q2.x, q2.y);
        if (opposite == 2 || side == 2) {
            vec3 foot{};
            return geocalc_tri_project(p, t, &foot);
        }
        if (side == -opposite) return 0;
    }
    return 1;
}

// Adapters from the tool to the radii of each family.
double ring_radius(const tool_shape& t) { return t.radius - t.corner; }

int ball_facet(const tri3& f, const tricont_plane& n, const tool_shape& t, const arc2& c, double z, vec3* p,
               vec3* q) {
    return tricont_ball_facet_section_in(f, n, t.radius, c, z, p, q);
}
int torus_facet(const tri3&, const tricont_plane& n, const tool_shape& t, const arc2& c, double z, vec3* p,
                vec3* q) {
    return tricont_torus_facet_section_in(n, ring_radius(t), t.corner, c, z, p, q);
}
int ball_facet_foot(const vec3& p, const tool_shape&, const tri3& f, vec3* out) {
    return geocalc_tri_project(p, f, out);
}
int torus_facet_foot(const vec3& p, const tool_shape& t, const tri3& f, vec3* out) {
    return geocalc_tri_offset_plane_foot(p, ring_radius(t), t.corner, f, out);
}
int ball_edge(const seg3& e, const tool_shape& t, const arc2& c, double z, vec3 out[tricont_max_points]) {
    return tricont_ball_edge_section(e, t.radius, c, z, out);
}
int torus_edge(const seg3& e, const tool_shape& t, const arc2& c, double z, vec3 out[tricont_max_points]) {
    return tricont_torus_edge_section(e, ring_radius(t), t.corner, c, z, &out[0], &out[1]);
}
int ball_edge_foot(const vec3& p, const tool_shape&, const seg3& e, vec3* out) {
    return geocalc_seg3_foot(p, e, out);
}
int torus_edge_foot(const vec3& p, const tool_shape& t, const seg3& e, vec3* out) {
    return geocalc_torus_seg3_contact(p, ring_radius(t), t.corner, e, out);
}
int ball_vertex(const vec3& v, const tool_shape& t, const arc2& c, double z, vec3* p, vec3* q) {
    return tricont_ball_vertex_section(v, t.radius, c, z, p, q);
}
int torus_vertex(const vec3& v, const tool_shape& t, const arc2& c, double z, vec3* p, vec3* q) {
    return tricont_torus_vertex_section(v, ring_radius(t), t.corner, c, z, p, q);
}

constexpr tricont_callbacks g_ball_callbacks{ball_facet, ball_facet_foot, ball_edge, ball_edge_foot,
                                             ball_vertex};
constexpr tricont_callbacks g_torus_callbacks{torus_facet, torus_facet_foot, torus_edge, torus_edge_foot,
                                              torus_vertex};

}  // namespace

int tricont_ball_vertex_section(const vec3& v, double big_r, const arc2& circle, double z,
                                vec3* first, vec3* second) {
    const vec3 c{circle.centre.x, circle.centre.y, z};
    if (geocalc_pt3_dist(v, c) < big_r - circle.radius) return inside(line_ball_vertex_inside);
    const double e = std::fabs(z - v.z);
    if (e > big_r) return 0;
    if (e == big_r) return 1;
    return circle_pair(pt2{v.x, v.y}, std::sqrt(big_r * big_r - e * e), circle, z, first, second);
}

int tricont_torus_vertex_section(const vec3& v, double a, double r, const arc2& circle, double z,
                                 vec3* first, vec3* second) {
    const double e = std::fabs(z - v.z);
    if (e > r) return 0;
    if (e == r) return 1;
    return circle_pair(pt2{v.x, v.y}, a + std::sqrt(r * r - e * e), circle, z, first, second);
}

int tricont_ball_facet_section(const tri3& facet, double big_r, const arc2& circle, double z,
                               vec3* first, vec3* second) {
    tricont_plane plane{};
    // A facet without a plane gives no section (its raw normal would decide the side test).
    if (geocalc_tri_plane(facet, &plane.a, &plane.b, &plane.c, &plane.d) == 0) return 0;
    return tricont_ball_facet_section_in(facet, plane, big_r, circle, z, first, second);
}

int tricont_ball_facet_section_in(const tri3& facet, const tricont_plane& plane, double big_r,
                                  const arc2& circle, double z, vec3* first, vec3* second) {
    const double nx = plane.a, ny = plane.b, nz = plane.c, d = plane.d;
    const vec3 c{circle.centre.x, circle.centre.y, z};
    const int s = geocalc_plane_side(c, nx, ny, nz, d);
    if (s == 0) return 0;
    const double delta = nx * c.x + ny * c.y + nz * c.z + d;
    const double rho = circle.radius;
    if (std::fabs(delta) > rho + big_r) return 0;
    if (std::fabs(delta) < big_r - rho && projects_inside(c, facet, nx, ny, nz, d) == 1)
        return inside(line_ball_facet_inside);
    if (std::fabs(nz) == 1.0 || (nx == 0.0 && ny == 0.0))
        return std::fabs(std::fabs(delta) - big_r) < tricont_touch_tol ? 1 : 0;
    // The plane moved by R toward the circle's side, at the level.
    return line_circle_solve(nx, ny, nz * z + d - big_r * s, circle, z, first, second);
}

int tricont_torus_facet_section(const tri3& facet, double a, double r, const arc2& circle, double z,
                                vec3* first, vec3* second) {
    tricont_plane plane{};
    if (geocalc_tri_plane(facet, &plane.a, &plane.b, &plane.c, &plane.d) == 0) return tricont_degenerate;
    return tricont_torus_facet_section_in(plane, a, r, circle, z, first, second);
}

int tricont_torus_facet_section_in(const tricont_plane& plane, double a, double r, const arc2& circle,
                                   double z, vec3* first, vec3* second) {
    const double nx = plane.a, ny = plane.b, nz = plane.c, d = plane.d;
    const vec3 c{circle.centre.x, circle.centre.y, z};
    const double big_r = a + r;
    const double delta = std::fabs(nx * c.x + ny * c.y + nz * c.z + d);
    if (delta > big_r + circle.radius) return 0;
    const int side = geocalc_plane_side(c, nx, ny, nz, d);
    if (side == 0) return 0;
    if (std::fabs(nz) > tricont_horizontal_nz) return std::fabs(delta - r) < tricont_touch_tol ? 1 : 0;
    // The plane moved by r toward the side meets the level in n.x x + n.y y + k = 0.
    const double k = nz * z + d - side * r;
    seg2 across{};
    if (std::fabs(ny) < std::fabs(nx)) {
        const double y1 = c.y - big_r, y2 = c.y + big_r;
        across = seg2{-(ny * y1 + k) / nx, y1, -(ny * y2 + k) / nx, y2};
    } else {
        const double x1 = c.x - big_r, x2 = c.x + big_r;
        across = seg2{x1, -(nx * x1 + k) / ny, x2, -(nx * x2 + k) / ny};
    }
    double la = 0, lb = 0, lc = 0;
    if (geocalc_line_equation(across, &la, &lb, &lc) == 0) return 0;
    lc = line_moved_toward(la, lb, lc, circle.centre, a);
    pt2 p1{}, p2{};
    const int n = geocalc_line_circle(la, lb, lc, circle, &p1, &p2);
    return write_pair(n, p1, p2, z, first, second);
}

int tricont_flat_edge_section(double a, const arc2& circle, double z, const seg3& edge, vec3* first,
                              vec3* second) {
    if (edge.z1 == edge.z2) return 0;
    if (z < std::fmin(edge.z1, edge.z2) || z > std::fmax(edge.z1, edge.z2)) return 0;
    const double t = (z - edge.z1) / (edge.z2 - edge.z1);
    const pt2 p{edge.x1 + t * (edge.x2 - edge.x1), edge.y1 + t * (edge.y2 - edge.y1)};
    return circle_pair(p, a, circle, z, first, second);
}

int tricont_torus_edge_section(const seg3& edge, double a, double r, const arc2& circle, double z,
                               vec3* first, vec3* second) {
    if (std::fabs(edge.x2 - edge.x1) < tricont_edge_min && std::fabs(edge.y2 - edge.y1) < tricont_edge_min &&
        std::fabs(edge.z2 - edge.z1) < tricont_edge_min)
        return 0;
    if (r < tricont_edge_min) return tricont_flat_edge_section(a, circle, z, edge, first, second);
    seg2 l1{}, l2{};
    ellipse2 ell{};
    const int kind = geocalc_cylinder_level_section(edge, r, z, &l1, &l2, &ell);
    pt2 p1{}, p2{};
    if (kind == 1) {
        return write_pair(segment_circle_intersect(l1, circle, &p1, &p2), p1, p2, z, first, second);
    }
    if (kind == 2) {
        double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
        (void)geocalc_line_equation(l1, &a1, &b1, &c1);  // the lines run along a level axis
        (void)geocalc_line_equation(l2, &a2, &b2, &c2);
        const pt2 m = circle.centre;
        if (std::fabs(a2 * m.x + b2 * m.y + c2) < std::fabs(a1 * m.x + b1 * m.y + c1)) {
            a1 = a2;
            b1 = b2;
            c1 = c2;
        }
        c1 = line_moved_toward(a1, b1, c1, m, a);
        return write_pair(geocalc_line_circle(a1, b1, c1, circle, &p1, &p2), p1, p2, z, first, second);
    }
    if (kind == 3) {
        // Into the ellipse's axes, the osculating circle grown by a, and back.
        const double cs = std::cos(ell.angle), sn = std::sin(ell.angle);
        const double dx = circle.centre.x - ell.cx, dy = circle.centre.y - ell.cy;
        const pt2 local{cs * dx + sn * dy, -sn * dx + cs * dy};
        const ellipse2 axes{0.0, 0.0, ell.a, ell.b, 0.0};
        arc2 osc{};
        // Without a foot the arc is the circle of radius a about the ellipse's centre.
        (void)geocalc_ellipse_osculating_arc(axes, a, local, &osc);
        const arc2 local_circle = geocalc_circle(local, circle.radius);
        if (circle_circle_intersect(osc, local_circle, &p1, &p2) != 2) return 0;
        const auto back = [&](pt2 p) { return pt2{ell.cx + cs * p.x - sn * p.y, ell.cy + sn * p.x + cs * p.y}; };
        return write_pair(2, back(p1), back(p2), z, first, second);
    }
    return kind;
}

int tricont_edge_root(const tricont_edge_line& line, const arc2& circle, double lo, double hi,
                      double big_r, double z, double* angle) {
    *angle = edge_root_in(line, circle, bracket_of(lo, hi), big_r, z);
    return 1;
}

int tricont_ball_edge_section(const seg3& edge, double big_r, const arc2& circle, double z,
                              vec3 out[tricont_max_points]) {
    const vec3 A{edge.x1, edge.y1, edge.z1}, B{edge.x2, edge.y2, edge.z2};
    if (std::fmax(A.z, B.z) < z - big_r) return 0;
    const vec3 D{B.x - A.x, B.y - A.y, B.z - A.z};
    const double len = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
    if (len < tricont_ball_edge_min) return 0;
    if (A.z == B.z) {
        const double e = z - A.z;
        if (std::fabs(e - big_r) < tricont_touch_tol) return 0;
        // A level the sphere does not reach from this edge gives no lines.
        if (std::fabs(e) > big_r) return 0;
        const double dist = std::sqrt(big_r * big_r - e * e);
        const double plan = std::hypot(D.x, D.y);
        const double ox = -D.y / plan * dist, oy = D.x / plan * dist;
        int n = 0;
        for (const double sgn : {1.0, -1.0}) {
            const seg2 l{A.x + sgn * ox, A.y + sgn * oy, B.x + sgn * ox, B.y + sgn * oy};
            pt2 p1{}, p2{};
            if (segment_circle_intersect(l, circle, &p1, &p2) == 2) {
                out[n++] = at_level(p1, z);
                out[n++] = at_level(p2, z);
            }
        }
        return n;
    }
    const tricont_edge_line line{A, vec3{D.x / len, D.y / len, D.z / len}};
    switch (sure_within(line, D, len, big_r, circle, z)) {
        case within_inside: return inside(line_ball_edge_inside);
        case within_outside: return 0;
        default: break;
    }
    constexpr int count = edge_sample_count;
    static_assert(count == 32, "the sign masks hold one bit per sample");
    const auto& dirs = edge_sample_dirs();
    double f[count];
    // The gaps first, in a loop of their own that the compiler can run two samples at a time
    // (each sample's arithmetic is unchanged), then their signs as bit masks.
    for (int k = 0; k < count; ++k) {
        const pt2 p = circle_sample(circle, dirs[k]);
        f[k] = edge_gap(line, p.x, p.y, z, big_r);
    }
    std::uint32_t negative = 0, positive = 0;
    for (int k = 0; k < count; ++k) {
        negative |= static_cast<std::uint32_t>(f[k] < 0) << k;
        positive |= static_cast<std::uint32_t>(f[k] > 0) << k;
    }
    if (negative == ~std::uint32_t{0}) {
        int smallest = 0;
        for (int k = 1; k < count; ++k)
            if (f[k] < f[smallest]) smallest = k;
        vec3 foot{};
        const pt2 p = circle_sample(circle, dirs[smallest]);
        if (geocalc_seg3_foot(at_level(p, z), edge, &foot) == 1) return inside(line_ball_edge_inside);
        return 0;
    }
    // Bracket k changes sign when sample k and the next (the first after the last) lie strictly
    // on opposite sides; a NaN gap is on neither. Without such a bracket there is nothing, also
    // when every gap is positive.
    const std::uint32_t changes = (negative & std::rotr(positive, 1)) | (positive & std::rotr(negative, 1));
    const auto& brackets = edge_brackets();
    int n = 0;
    for (std::uint32_t rest = changes; rest != 0 && n < tricont_max_points; rest &= rest - 1) {
        const double theta = edge_root_in(line, circle, brackets[std::countr_zero(rest)], big_r, z);
        out[n++] = at_level(circle_point(circle, theta), z);
    }
    return n;
}

const tricont_callbacks* tricont_callbacks_for(int type) {
    if (type == tool_type_ball) return &g_ball_callbacks;
    if (type == tool_type_torus) return &g_torus_callbacks;
    return nullptr;
}

}  // namespace tarnwick
