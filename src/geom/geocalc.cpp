// Geocalc in 3D: planes, feet, projections, cylinder sections, ellipse feet and arc lengths.
#include "geom/geocalc.h"

#include <cmath>

namespace tarnwick {
namespace {

// Computes planes, feet, projections and sections from plain vector algebra, without any state.
// The triangle functions build on geocalc_tri_plane, whose unit normal turns the plane equation
// into a signed distance; projections then decide inside or outside in two dimensions. The ellipse
// functions work in the ellipse's own axes and fold the point into the first quadrant, so one root
// search covers all four. Many functions write their result even when they return 0, so the return
// code decides what the output means.
vec3 sub(const vec3& a, const vec3& b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(const vec3& a, const vec3& b) {
    return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

int sign_of(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Rotation of (x, y) by the angle.
pt2 rotate(pt2 p, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return pt2{c * p.x - s * p.y, s * p.x + c * p.y};
}

// The inside test of the projection: for each edge, the projected point must not lie strictly
// on the other side of the edge's line than the opposite vertex.
int inside_2d(const pt2 v[3], pt2 q) {
    constexpr int edges[3][3] = {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}};  // edge ends, opposite vertex
    for (const auto& e : edges) {
        double a = 0, b = 0, c = 0;
        (void)geocalc_line_equation(seg2{v[e[0]].x, v[e[0]].y, v[e[1]].x, v[e[1]].y}, &a, &b, &c);
        const int opposite = line_side(v[e[2]], a, b, c);
        // An opposite vertex on the edge's line means the flattened triangle has no area, and then
        // nothing counts as inside.
        if (opposite == 0) return 0;
        // A point on the edge's line gives side 0, which differs from -opposite, so the border
        // belongs to the triangle.
        if (line_side(q, a, b, c) == -opposite) return 0;
    }
    return 1;
}

// The point of the ellipse (semi-axes a, b) at the half-angle tangent t.
pt2 ellipse_point(double a, double b, double t) {
    // With t = tan(phi / 2), (1 - t^2) / w is cos phi and 2t / w is sin phi: t = 0 gives (a, 0), t
    // = 1 gives (0, b).
    const double w = 1 + t * t;
    return pt2{a * (1 - t * t) / w, 2 * b * t / w};
}

}  // namespace

arc2 geocalc_circle(pt2 centre, double radius) {
    arc2 c{};
    c.centre = centre;
    c.radius = radius;
    c.direction = 1;
    return c;
}

int geocalc_circle_touches_segment(pt2 p, double radius, const seg2& s) {
    pt2 p1{}, p2{};
    if (segment_circle_intersect(s, geocalc_circle(p, radius), &p1, &p2) == 2 &&
        (pt_on_segment(p1, s) == 1 || pt_on_segment(p2, s) == 1))
        return 1;
    // A segment wholly inside the circle has no crossing on it, so its ends are tested too; an end
    // exactly on the circle does not count here.
    return (pt2_distance(p, pt2{s.x1, s.y1}) < radius || pt2_distance(p, pt2{s.x2, s.y2}) < radius) ? 1 : 0;
}

double geocalc_arc_length(const arc2& arc) {
    double alpha = std::atan2(arc.start.y - arc.centre.y, arc.start.x - arc.centre.x);
    double beta = std::atan2(arc.end.y - arc.centre.y, arc.end.x - arc.centre.x);
    if (alpha < 0) alpha += geocalc_arc_angle_raise;
    if (beta < 0) beta += geocalc_arc_angle_raise;
    // Makes the end follow the start. From 350 to 10 degrees the end becomes 370, so direction 1
    // spans 20 degrees and the other direction 340. Equal angles give length 0 in direction 1 and
    // a full circle otherwise.
    if (alpha > beta) beta += geom2d_two_pi;
    if (arc.direction == 1) return arc.radius * (beta - alpha);
    return arc.radius * (alpha + geom2d_two_pi - beta);
}

int geocalc_line_plane(double a, double b, double c, double d, const seg3& s, vec3* out) {
    const vec3 S{s.x1, s.y1, s.z1};
    const vec3 D{s.x2 - s.x1, s.y2 - s.y1, s.z2 - s.z1};
    const double l = D.x * a + D.y * b + D.z * c;
    if (l == 0.0) return 0;
    // The parameter is not limited to [0, 1], so the point may lie beyond either end of the
    // segment.
    const double t = -(a * S.x + b * S.y + c * S.z + d) / l;
    *out = vec3{S.x + t * D.x, S.y + t * D.y, S.z + t * D.z};
    return 1;
}

int geocalc_tri_sort_z(const tri3& t, tri3* out) {
    // Sorting a copy lets out be the input triangle itself. Heights 1, 5, 3 come out as 5, 3, 1,
    // and equal heights keep their order.
    tri3 r = t;
    // Insertion by descending z; a vertex moves only past strictly lower ones.
    for (int i = 1; i < 3; ++i) {
        const vec3 v = r.v[i];
        int j = i;
        while (j > 0 && r.v[j - 1].z < v.z) {
            r.v[j] = r.v[j - 1];
            --j;
        }
        r.v[j] = v;
    }
    *out = r;
    return 1;
}

int geocalc_tri_plane(const tri3& t, double* a, double* b, double* c, double* d) {
    vec3 n = cross(sub(t.v[1], t.v[0]), sub(t.v[2], t.v[0]));
    const double len = std::sqrt(dot(n, n));
    const int ok = len >= geocalc_plane_min ? 1 : 0;
    if (ok == 1) n = vec3{n.x / len, n.y / len, n.z / len};
    *a = n.x;
    *b = n.y;
    *c = n.z;
    *d = -dot(n, t.v[0]);
    return ok;
}

int geocalc_plane_side(const vec3& p, double a, double b, double c, double d) {
    return sign_of(a * p.x + b * p.y + c * p.z + d);
}

int geocalc_angle_3pts(pt2 u, pt2 centre, pt2 v, int direction, double* angle) {
    (void)direction_angle(u, centre, v, direction, angle);
    return 0;
}

double geocalc_pt3_dist(const vec3& p, const vec3& q) {
    const vec3 d = sub(q, p);
    return std::sqrt(dot(d, d));
}

double geocalc_pt3_line_dist(const vec3& p, const seg3& s) {
    const vec3 S{s.x1, s.y1, s.z1}, E{s.x2, s.y2, s.z2};
    const vec3 D = sub(E, S);
    const double len_sq = dot(D, D);
    // Shorter than 0.001, the segment has no reliable direction, so the nearer end stands in for
    // the line.
    if (len_sq < geocalc_line_min_sq) return std::fmin(geocalc_pt3_dist(p, S), geocalc_pt3_dist(p, E));
    const vec3 c = cross(sub(p, S), D);
    // The cross product's length over the segment's length is the distance to the unbounded line.
    // For p = (0, 3, 0) and a segment from the origin to (2, 0, 0) it is sqrt(36 / 4) = 3.
    return std::sqrt(dot(c, c) / len_sq);
}

int geocalc_seg3_foot(const vec3& p, const seg3& s, vec3* out) {
    const vec3 S{s.x1, s.y1, s.z1}, E{s.x2, s.y2, s.z2};
    const vec3 D = sub(E, S);
    const double len_sq = dot(D, D);
    if (len_sq < geocalc_foot_min_sq) {
        *out = geocalc_pt3_dist(p, S) < geocalc_pt3_dist(p, E) ? S : E;
        return 1;
    }
    const double t = dot(sub(p, S), D) / len_sq;
    *out = vec3{S.x + t * D.x, S.y + t * D.y, S.z + t * D.z};
    return (t >= 0.0 && t <= 1.0) ? 1 : 0;
}

int geocalc_tri_project(const vec3& p, const tri3& t, vec3* out) {
    double a = 0, b = 0, c = 0, d = 0;
    const int has_plane = geocalc_tri_plane(t, &a, &b, &c, &d);
    // The negated signed distance, so adding s times the normal lands on the plane.
    const double s = -(a * p.x + b * p.y + c * p.z + d);
    const vec3 q{p.x + s * a, p.y + s * b, p.z + s * c};
    *out = q;
    if (has_plane == 0) return 0;
    // Rounding at large coordinates can leave the foot off the plane; such a foot is refused.
    if (std::fabs(a * q.x + b * q.y + c * q.z + d) > geocalc_project_tol) return 0;
    pt2 v[3];
    pt2 q2{};
    geocalc_tri_flatten(t, q, a, b, c, v, &q2);
    return inside_2d(v, q2);
}

int geocalc_tri_offset_plane_foot(const vec3& p, double half_width, double offset, const tri3& t,
                                  vec3* out) {
    double a = 0, b = 0, c = 0, d = 0;
    if (geocalc_tri_plane(t, &a, &b, &c, &d) == 0) return geocalc_err_degenerate;
    const double s = a * p.x + b * p.y + c * p.z + d;
    if (s == 0.0) return 0;
    // A horizontal plane meets the level in no line: no foot.
    if (a == 0.0 && b == 0.0) return 0;
    const double side = s > 0 ? 1.0 : -1.0;
    // Moves the plane toward p. For the plane x = 0 and p at x = 5, an offset of 2 gives d = -2,
    // the plane x = 2.
    const double d_moved = d - side * offset;
    // The moved plane at the level z = p.z: a x + b y + k = 0.
    const double k = c * p.z + d_moved;
    seg3 line{};
    // Solving for the coordinate with the larger coefficient keeps the divisor away from zero. The
    // half width just spreads the two points that define the line, because the foot's return code
    // is dropped.
    if (std::fabs(b) < std::fabs(a)) {
        const double y1 = p.y - half_width, y2 = p.y + half_width;
        line = seg3{-(b * y1 + k) / a, y1, p.z, -(b * y2 + k) / a, y2, p.z};
    } else {
        const double x1 = p.x - half_width, x2 = p.x + half_width;
        line = seg3{x1, -(a * x1 + k) / b, p.z, x2, -(a * x2 + k) / b, p.z};
    }
    vec3 foot{};
    (void)geocalc_seg3_foot(p, line, &foot);
    return geocalc_tri_project(foot, t, out);
}

int geocalc_cylinder_level_section(const seg3& axis, double r, double h, seg2* line1, seg2* line2,
                                   ellipse2* ellipse) {
    vec3 P{axis.x1, axis.y1, axis.z1}, Q{axis.x2, axis.y2, axis.z2};
    // With the lower end first D.z is not negative, so one comparison separates rising axes from
    // level ones.
    if (Q.z < P.z) {
        const vec3 tmp = P;
        P = Q;
        Q = tmp;
    }
    const vec3 D = sub(Q, P);
    const double L = std::sqrt(dot(D, D));
    if (L < geocalc_axis_min_len) return 0;
    if (D.z / L >= geocalc_axis_rise_min) {
        // The axis counts as unbounded here, so h may lie above or below both ends. For an axis at
        // 45 degrees and r = 2, dz / L is 0.7071 and the long semi-axis 2.828.
        const double k = (h - P.z) / D.z;
        ellipse->cx = P.x + k * D.x;
        ellipse->cy = P.y + k * D.y;
        ellipse->a = r / (D.z / L);
        ellipse->b = r;
        ellipse->angle = D.x == 0.0 ? geom2d_pi / 2 : std::atan2(D.y, D.x);
        return 3;
    }
    const double A = std::fabs(h - Q.z);
    if (A + geocalc_level_none_slack > r) return 0;
    if (A + geocalc_level_touch_slack > r) {
        *line1 = seg2{P.x, P.y, Q.x, Q.y};
        return 1;
    }
    // Half the width of the section at distance A from the axis, over the plan length, because the
    // unnormalised (-D.y, D.x) is the direction. r = 5 and A = 3 give a half width of 4.
    const double k = std::sqrt(r * r - A * A) / std::sqrt(D.x * D.x + D.y * D.y);
    *line1 = seg2{P.x - k * D.y, P.y + k * D.x, Q.x - k * D.y, Q.y + k * D.x};
    *line2 = seg2{P.x + k * D.y, P.y - k * D.x, Q.x + k * D.y, Q.y - k * D.x};
    return 2;
}

int geocalc_ellipse_nearest(pt2 p, const ellipse2& e, pt2* out) {
    const bool moved = e.cx != 0.0 || e.cy != 0.0 || e.angle != 0.0;
    pt2 local{p.x - e.cx, p.y - e.cy};
    if (moved) local = rotate(local, -e.angle);
    if (std::fabs(local.x) < geocalc_ellipse_centre_tol && std::fabs(local.y) < geocalc_ellipse_centre_tol)
        return 0;
    const double a = e.a, b = e.b;
    if (a <= geocalc_ellipse_zero && b <= geocalc_ellipse_zero) {
        *out = pt2{e.cx, e.cy};
        return 0;
    }
    const double X = std::fabs(local.x), Y = std::fabs(local.y);
    pt2 r{};
    if (X <= geocalc_ellipse_zero) {
        r = pt2{X, b};
    } else if (Y <= geocalc_ellipse_zero) {
        r = pt2{a, Y};
    } else {
        // The normal condition along t = tan(phi / 2) in [0, 1]: S(0) < 0 < S(1).
        const double N = a * X - (a * a - b * b), M = a * X + (a * a - b * b), B = b * Y;
        const auto S = [&](double t) { return 2 * N * t + 2 * M * t * t * t + B * t * t * t * t - B; };
        double lo = 0.0, hi = 1.0;
        // Narrow brackets around 0.5 are tried first to save steps; without a sign change in one
        // of them the search keeps [0, 1]. For a = b = 5 and the point (6, 8), N = M = 30 and B =
        // 40, so S(0.5) = 30 + 7.5 + 2.5 - 40 = 0, which gives the foot (3, 4).
        constexpr double brackets[3][2] = {{0.499, 0.501}, {0.49, 0.51}, {0.4, 0.6}};
        for (const auto& br : brackets) {
            if (S(br[0]) * S(br[1]) < 0) {
                lo = br[0];
                hi = br[1];
                break;
            }
        }
        const double t = geocalc_illinois(S, lo, hi, S(lo), S(hi));
        r = ellipse_point(a, b, t);
    }
    if (local.x < 0) r.x = -r.x;
    if (local.y < 0) r.y = -r.y;
    if (moved) {
        r = rotate(r, e.angle);
        r = pt2{r.x + e.cx, r.y + e.cy};
    }
    *out = r;
    return 1;
}

int geocalc_ellipse_osculating_arc(const ellipse2& e, double offset, pt2 p, arc2* out) {
    pt2 f{};
    if (geocalc_ellipse_nearest(p, e, &f) != 1) {
        out->centre = pt2{0.0, 0.0};
        out->radius = offset;
        out->direction = 1;
        return geocalc_err_no_foot;
    }
    const double a = e.a, b = e.b;
    // The centre of curvature at the foot. For a = 5, b = 3 and the foot (5, 0) it is x = 5 * (1 -
    // 9 / 25) = 3.2, leaving a radius of 1.8 before the offset.
    const pt2 centre{f.x * (1 - b * b / (a * a)) * (f.x / a) * (f.x / a),
                     f.y * (1 - a * a / (b * b)) * (f.y / b) * (f.y / b)};
    out->centre = centre;
    out->radius = pt2_distance(f, centre) + offset;
    out->direction = 1;
    return 1;
}

}  // namespace tarnwick
