// 2D geometry primitives: points, lines, circles, arcs, triangles and the point-in-contour
// tests of the contour library.
#include "geom/geom2d.h"

#include <cmath>
#include <utility>

#include "geom/kont2d.h"

namespace tarnwick {
namespace {

// Exact zero has a sign of its own, so callers that compare two signs see a point on a limit as
// different from a point on either side of it.
int sign_of(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The value truncated toward zero to a multiple of unit (1 / scale).
double trunc_to(double value, double scale, double unit) {
    // Only the fraction is scaled, so the product stays below scale however large the value is.
    // modf gives both parts the sign of the value: -1.2345678 at scale 1000000 splits into -1 and
    // -0.2345678 and gives -1.234567.
    double whole = 0.0;
    const double fraction = std::modf(value, &whole);
    return whole + std::trunc(fraction * scale) * unit;
}

// Whether p lies between the segment's ends along the axis of its larger extent (given by the
// line normal a, b), end points included.
bool between_ends(pt2 p, const seg2& s, double a, double b) {
    // The signs differ when p lies between the ends or exactly on one. For x from 2 to 8, p.x = 8
    // gives 1 and 0, which is between; p.x = 9 gives 1 and 1, which is not. Taking the larger
    // extent keeps a vertical or horizontal segment from being tested on the axis where its ends
    // coincide.
    if (std::fabs(a) < std::fabs(b)) return sign_of(p.x - s.x1) != sign_of(p.x - s.x2);
    return sign_of(p.y - s.y1) != sign_of(p.y - s.y2);
}

// First step of the on-segment tests: near the line within the tolerance and between the ends.
// -1 when the segment has no line equation.
int on_segment_by_line(pt2 p, const seg2& s, double tolerance) {
    double a = 0, b = 0, c = 0;
    if (geocalc_line_equation(s, &a, &b, &c) == 0) return -1;
    // The normal has unit length, so this value is the distance from the line; a point at exactly
    // the tolerance still passes.
    if (std::fabs(a * p.x + b * p.y + c) > tolerance) return 0;
    return between_ends(p, s, a, b) ? 1 : 0;
}

bool near_an_end(pt2 p, const seg2& s, double tolerance) {
    return pt2_distance(p, pt2{s.x1, s.y1}) < tolerance ||
           pt2_distance(p, pt2{s.x2, s.y2}) < tolerance;
}

// The crossing rule over the polygon of the segment start points.
bool crossing_inside(pt2 p, const kont2d_contour& k) {
    // Each edge runs from the previous segment's start to this one's, and the first closes the
    // polygon from the last segment. The segments' end points are not read, so a gap between two
    // segments is bridged by a straight edge.
    bool inside = false;
    for (std::int32_t i = 0; i < k.count; ++i) {
        const seg2& prev = k.segments[i == 0 ? k.count - 1 : i - 1];
        if (kont2d_edge_flips(pt2{prev.x1, prev.y1}, pt2{k.segments[i].x1, k.segments[i].y1}, p)) inside = !inside;
    }
    return inside;
}

template <class Test>
int any_segment(const kont2d_contour* contour, Test test) {
    // Once set, found stops the inner loop and also keeps the loop of any later contour from
    // starting. The test is therefore not called again after its first hit, and a result it wrote
    // through a pointer stays that of the first hit.
    int found = 0;
    kont2d_for_each_with_islands(contour, [&](const kont2d_contour& k) {
        for (std::int32_t i = 0; found == 0 && i < k.count; ++i) {
            if (test(k.segments[i])) found = 1;
        }
        return found == 0;
    });
    return found;
}

}  // namespace

// The area is signed: positive when a, b, c run counter-clockwise, negative when clockwise. (0,0),
// (1,0), (0,1) gives 0.5.
double tri2_area(pt2 a, pt2 b, pt2 c) {
    return ((b.y - c.y) * (a.x - c.x) - (a.y - c.y) * (b.x - c.x)) / 2.0;
}

// A substitute for the angle that needs no trigonometry: it grows counter-clockwise from 0 to 8
// over a full turn, with 2 for each quarter. (1,1) gives 1, (0,1) gives 2, (-1,0) gives 4 and
// (0,-1) gives 6. Values order directions correctly but are not proportional to the angle within
// an eighth. The zero vector gives 0.
double pseudo_angle(double dx, double dy) {
    if (std::fabs(dy) < std::fabs(dx)) {
        const double q = dy / dx;
        if (dx < 0) return q + 4.0;
        return dy < 0 ? q + 8.0 : q;
    }
    if (dy != 0.0) {
        const double q = 2.0 - dx / dy;
        return dy < 0 ? q + 4.0 : q;
    }
    return 0.0;
}

double pseudo_angle_diff(double dx, double dy, double reference, int direction) {
    double g = pseudo_angle(dx, dy);
    // Mirrors the value for clockwise measuring; the reference is not mirrored, so it must already
    // be in the same sense.
    if (direction == -1) g = 8.0 - g;
    const double h = g - reference;
    // A direction a hair behind the reference counts as equal to it; without this the wrap below
    // would turn it into almost a full turn of 8. A real negative difference wraps: value 2
    // against reference 7 gives -5, then 3.
    if (std::fabs(h) < geom2d_angle_zero) return h < 0 ? 0.0 : h;
    return h < 0 ? h + 8.0 : h;
}

int value_trunc_micro(double* value) {
    *value = trunc_to(*value, 1000000.0, geom2d_micro);
    return 1;
}

int value_trunc_milli(double* value) {
    *value = trunc_to(*value, 1000.0, geom2d_milli);
    return 1;
}

int circle_through_3pts(pt2 a, pt2 b, pt2 c, arc2* out) {
    const pt2 m1{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2};
    const pt2 m2{b.x + (c.x - b.x) / 2, b.y + (c.y - b.y) / 2};
    // Each perpendicular bisector is a segment from the chord's midpoint, along the chord turned
    // by 90 degrees. It is as long as the chord, so coinciding points make it too short for a line
    // equation and the function returns 0.
    const seg2 bis1{m1.x, m1.y, m1.x - (b.y - a.y), m1.y + (b.x - a.x)};
    const seg2 bis2{m2.x, m2.y, m2.x - (c.y - b.y), m2.y + (c.x - b.x)};
    double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
    if (geocalc_line_equation(bis1, &a1, &b1, &c1) == 0) return 0;
    if (geocalc_line_equation(bis2, &a2, &b2, &c2) == 0) return 0;
    const double det = a1 * b2 - a2 * b1;
    // Both normals have unit length, so det is the sine of the angle between the chords and does
    // not depend on their size. Points nearly on one line are rejected here.
    if (std::fabs(det) < geom2d_circle_det_tol) return 0;
    // Cramer's rule on the two bisectors. For (0,0), (2,0), (2,2) they are x = 1 and y = 1, giving
    // centre (1,1). Only centre and radius of the arc are written.
    out->centre = pt2{(c2 * b1 - b2 * c1) / det, (a2 * c1 - c2 * a1) / det};
    out->radius = pt2_distance(out->centre, b);
    return 1;
}

// The coefficients form a unit normal, so a*x + b*y + c is the signed distance of a point,
// positive to the right of the direction of travel. For (0,0) to (4,0) the point (1,1) gives -1.
// Other functions here rely on that unit length for their tolerances.
int geocalc_line_equation(const seg2& s, double* a, double* b, double* c) {
    const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    if (len < geom2d_line_min_len) {
        *a = *b = *c = 0.0;
        return 0;
    }
    *a = (s.y2 - s.y1) / len;
    *b = (s.x1 - s.x2) / len;
    *c = -(*a * s.x1 + *b * s.y1);
    return 1;
}

int line_side(pt2 p, double a, double b, double c) { return sign_of(a * p.x + b * p.y + c); }

// Meets the infinite lines through the segments, so the point may lie beyond their ends. Only an
// exactly zero determinant counts as parallel; out is left alone on a 0 result.
int line_line_intersect(const seg2& s1, const seg2& s2, pt2* out) {
    double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
    if (geocalc_line_equation(s1, &a1, &b1, &c1) == 0) return 0;
    if (geocalc_line_equation(s2, &a2, &b2, &c2) == 0) return 0;
    const double det = a1 * b2 - a2 * b1;
    if (det == 0.0) return 0;
    *out = pt2{(c2 * b1 - b2 * c1) / det, (a2 * c1 - c2 * a1) / det};
    return 1;
}

int line_line_intersect_tol(const seg2& s1, const seg2& s2, double tolerance, pt2* out) {
    double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
    if (geocalc_line_equation(s1, &a1, &b1, &c1) == 0) return 0;
    if (geocalc_line_equation(s2, &a2, &b2, &c2) == 0) return 0;
    const double det = a1 * b2 - a2 * b1;
    // With unit normals this compares the sine of the angle between the lines: a tolerance of 0.01
    // rejects lines within about 0.57 degrees of parallel.
    if (std::fabs(det) <= tolerance) return 0;
    *out = pt2{(c2 * b1 - b2 * c1) / det, (a2 * c1 - c2 * a1) / det};
    return 1;
}

namespace {

// Puts the two points in the order in which the quadratic solver gives the roots of the
// eliminated coordinate (x when by_x): the one of larger magnitude first, of two opposite ones
// the positive first.
void solver_order(bool by_x, pt2* p1, pt2* p2) {
    // The centre has already been added to the points, so magnitudes are measured from the origin,
    // not from the circle. Points at x = -8 and -12 come out as -12, then -8.
    const double a = by_x ? p1->x : p1->y, b = by_x ? p2->x : p2->y;
    if (std::fabs(a) < std::fabs(b) || (std::fabs(a) == std::fabs(b) && a < b)) std::swap(*p1, *p2);
}

}  // namespace

// The coefficient divided by must not be zero: b when eliminate_y, else a. Callers pass the choice
// that divides by the larger one, which also keeps the slope within 1. The result is 2 or 0; a
// touching line gives 2 with the same point twice.
int geocalc_line_circle_centred(double a, double b, double k, const arc2& circle, bool eliminate_y, pt2* p1,
                                pt2* p2) {
    const double cx = circle.centre.x, cy = circle.centre.y, r = circle.radius;
    double r1 = 0, r2 = 0;
    if (eliminate_y) {
        // v = -(k + a u) / b put into u^2 + v^2 = r^2.
        const double l = a / b, o = k / b;
        // The leading coefficient is at least 1, so the solver cannot fall back to its linear
        // case. The line y = 3 (a = 0, b = 1, k = -3) with radius 5 about the origin gives u = 4
        // and -4, both at v = 3.
        if (solve_quadratic(l * l + 1, 2 * l * o, o * o - r * r, &r1, &r2) != 2) return 0;
        *p1 = pt2{cx + r1, cy - (k + a * r1) / b};
        *p2 = pt2{cx + r2, cy - (k + a * r2) / b};
    } else {
        const double l = b / a, o = k / a;
        if (solve_quadratic(l * l + 1, 2 * l * o, o * o - r * r, &r1, &r2) != 2) return 0;
        *p1 = pt2{cx - (k + b * r1) / a, cy + r1};
        *p2 = pt2{cx - (k + b * r2) / a, cy + r2};
    }
    solver_order(eliminate_y, p1, p2);
    return 2;
}

int geocalc_line_circle(double a, double b, double c, const arc2& circle, pt2* p1, pt2* p2) {
    // Without a direction there is no line; this is reported as -10, apart from the 0 for a line
    // that misses the circle.
    if (a == 0.0 && b == 0.0) return -10;
    // Solved about the circle's centre (k is the line's value there), so that a circle far from
    // the origin keeps the precision of its own size.
    const double k = c + a * circle.centre.x + b * circle.centre.y;
    return geocalc_line_circle_centred(a, b, k, circle, std::fabs(b) >= std::fabs(a), p1, p2);
}

int circle_circle_intersect(const arc2& c1, const arc2& c2, pt2* p1, pt2* p2) {
    // The radical line of the two circles (the difference of their equations), about c2's
    // centre: a u + b v + k = 0 with d the offset of c1's centre from c2's.
    const double dx = c1.centre.x - c2.centre.x, dy = c1.centre.y - c2.centre.y;
    const double a = -2 * dx, b = -2 * dy;
    // Concentric circles have no radical line, so identical circles give 0 as well.
    if (a == 0.0 && b == 0.0) return 0;
    // Centres (6,0) and (0,0) with both radii 5 give a = -12 and k = 36, so u = 3 and the points
    // (3,4) and (3,-4).
    const double k = c2.radius * c2.radius - c1.radius * c1.radius + dx * dx + dy * dy;
    return geocalc_line_circle_centred(a, b, k, c2, std::fabs(b) >= std::fabs(a), p1, p2) <= 0 ? 0 : 2;
}

int segment_circle_intersect(const seg2& s, const arc2& circle, pt2* p1, pt2* p2) {
    const double cx = circle.centre.x, cy = circle.centre.y, r = circle.radius;
    // A quick rejection by bounding boxes. The steps after it work on the whole line through the
    // segment, so the points found are not limited to its ends.
    if (std::fmin(s.x1, s.x2) > cx + r || std::fmax(s.x1, s.x2) < cx - r ||
        std::fmin(s.y1, s.y2) > cy + r || std::fmax(s.y1, s.y2) < cy - r)
        return 0;
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    // A segment whose ends coincide has no line to meet the circle.
    if (dx == 0.0 && dy == 0.0) return 0;
    // Solved about the circle's centre: (u, v) = (x - cx, y - cy).
    const double u1 = s.x1 - cx, v1 = s.y1 - cy;
    double t1 = 0, t2 = 0;
    // Dividing by the larger extent keeps the slope A within 1 and the divisor away from zero,
    // since the case of both extents zero has already returned.
    if (std::fabs(dx) <= std::fabs(dy)) {
        // u = A v - B along the segment's line.
        const double A = dx / dy, B = A * v1 - u1;
        if (solve_quadratic(A * A + 1, -2 * A * B, B * B - r * r, &t1, &t2) != 2) return 0;
        *p1 = pt2{cx + A * t1 - B, cy + t1};
        *p2 = pt2{cx + A * t2 - B, cy + t2};
        solver_order(false, p1, p2);
    } else {
        const double A = dy / dx, B = A * u1 - v1;
        if (solve_quadratic(A * A + 1, -2 * A * B, B * B - r * r, &t1, &t2) != 2) return 0;
        *p1 = pt2{cx + t1, cy + A * t1 - B};
        *p2 = pt2{cx + t2, cy + A * t2 - B};
        solver_order(true, p1, p2);
    }
    return 2;
}

int pt_project_on_circle(pt2 p, const arc2& circle, pt2* out) {
    const double dx = p.x - circle.centre.x, dy = p.y - circle.centre.y;
    const double len = std::hypot(dx, dy);
    if (len == 0.0) return 0;  // every point of the circle is as near: no answer
    *out = pt2{circle.centre.x + dx * circle.radius / len, circle.centre.y + dy * circle.radius / len};
    return 1;
}

// Tests the angle only, not the distance from the circle: for the quarter arc from (1,0) to (0,1)
// with direction 1, the point (5,5) measures 45 of 90 degrees and counts. The comparison is
// strict, so the arc's end is outside.
int arc2_within_sweep(pt2 p, const arc2& arc) {
    double to_point = 0, to_end = 0;
    (void)direction_angle(arc.start, arc.centre, p, arc.direction, &to_point);
    (void)direction_angle(arc.start, arc.centre, arc.end, arc.direction, &to_end);
    return to_point < to_end ? 1 : 0;
}

int direction_angle(pt2 u, pt2 centre, pt2 v, int direction, double* angle) {
    double ux = u.x - centre.x, uy = u.y - centre.y, vx = v.x - centre.x, vy = v.y - centre.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu < geom2d_angle_min_len || lv < geom2d_angle_min_len) {
        *angle = 0.0;
        return 0;
    }
    ux /= lu;
    uy /= lu;
    vx /= lv;
    vy /= lv;
    double cross = ux * vy - uy * vx;
    // Rounding in the cross product of opposite vectors could otherwise pick either of the two
    // branches around half a turn.
    if (std::fabs(cross) < geom2d_angle_cross_zero) cross = 0.0;
    const double dot = ux * vx + uy * vy;
    // The angle to the nearer half of u's line, from 0 to a quarter turn; the quadrant is settled
    // below. The shift guards against |dot| rounding past 1, outside the domain of acos, and the
    // outer fabs keeps the argument positive when |dot| is smaller than the shift.
    const double o = std::acos(std::fabs(std::fabs(dot) - geom2d_angle_acos_shift));
    double a = 0.0;
    // The tolerances put slightly negative values in the first quadrant, so that an angle of
    // almost 0 does not become almost a full turn. With u along +x, v towards (-1,1) has o at 45
    // degrees and gives 180 - 45 = 135; v towards (0,-1) gives 180 + 90 = 270.
    if (dot > -geom2d_angle_quadrant_tol && cross > -geom2d_angle_quadrant_tol) {
        a = o;
    } else if (dot > 0) {
        a = geom2d_two_pi - o;
    } else if (cross >= 0) {
        a = geom2d_pi - o;
    } else {
        a = geom2d_pi + o;
    }
    // The clockwise angle is the rest of the full turn: 45 becomes 315. An angle near 0 is kept,
    // as it would otherwise turn into a whole turn.
    if (direction == -1 && a >= geom2d_angle_zero) a = geom2d_two_pi - a;
    *angle = a;
    return 1;
}

double pt2_distance(pt2 a, pt2 b) { return std::sqrt(pt2_distance_sq(a, b)); }

double pt2_distance_sq(pt2 a, pt2 b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int pt2_equal_tol(pt2 a, pt2 b, double tolerance) {
    // Compared per axis, so the accepted region is a square: with tolerance 1, (0,0) and (1,1) are
    // equal although 1.41 apart.
    return (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance) ? 1 : 0;
}

double pt_line_distance(pt2 p, const seg2& s) {
    double a = 0, b = 0, c = 0;
    // A segment too short for a line counts as its start point.
    if (geocalc_line_equation(s, &a, &b, &c) == 0) return pt2_distance(p, pt2{s.x1, s.y1});
    return std::fabs(a * p.x + b * p.y + c);
}

int pt_foot_on_segment(pt2 p, const seg2& s, pt2* foot) {
    double a = 0, b = 0, c = 0;
    if (geocalc_line_equation(s, &a, &b, &c) == 0) return 0;
    // Steps back along the unit normal by the signed distance. For p (2,3) and the segment (0,0)
    // to (4,0) the normal is (0,-1) and d is 3, so the foot is (2,0). The foot is also written
    // when it lies outside the segment and the result is 0.
    const double d = -(a * p.x + b * p.y + c);
    *foot = pt2{p.x + d * a, p.y + d * b};
    return between_ends(*foot, s, a, b) ? 1 : 0;
}

double pt_segment_distance(pt2 p, const seg2& s) {
    pt2 foot{};
    if (pt_foot_on_segment(p, s, &foot) == 1) return pt_line_distance(p, s);
    return std::fmin(pt2_distance(p, pt2{s.x1, s.y1}), pt2_distance(p, pt2{s.x2, s.y2}));
}

double segment_segment_distance(const seg2& s1, const seg2& s2) {
    // Crossing segments must be caught first, as their ends can be far from each other. If they do
    // not meet, the shortest link starts at an end of one of them, so the four end distances
    // suffice.
    if (geocalc_segs_intersect(s1, s2) == 1) return 0.0;
    const double d1 = pt_segment_distance(pt2{s1.x1, s1.y1}, s2);
    const double d2 = pt_segment_distance(pt2{s1.x2, s1.y2}, s2);
    const double d3 = pt_segment_distance(pt2{s2.x1, s2.y1}, s1);
    const double d4 = pt_segment_distance(pt2{s2.x2, s2.y2}, s1);
    return std::fmin(std::fmin(d1, d2), std::fmin(d3, d4));
}

int segment_param(const seg2& s, pt2 p) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double len = std::hypot(dx, dy);
    if ((std::fabs(dx) < geom2d_param_min_delta && std::fabs(dy) < geom2d_param_min_delta) ||
        len < geom2d_param_min_len)
        return -3;
    // The position along the segment as a length, not a 0 to 1 parameter; both ends are included.
    const double t = ((p.x - s.x1) * dx + (p.y - s.y1) * dy) / len;
    return (t >= 0.0 && t <= len) ? 1 : 0;
}

int pt_on_segment(pt2 p, const seg2& s) {
    if (on_segment_by_line(p, s, geom2d_on_segment_tol) == 1) return 1;
    // The ends are tried even when the line test said no, so a point just past an end, within the
    // tolerance, is still on the segment.
    return near_an_end(p, s, geom2d_on_segment_tol) ? 1 : 0;
}

int pt_on_segment_coarse(pt2 p, const seg2& s) {
    const int by_line = on_segment_by_line(p, s, geom2d_on_segment_coarse_tol);
    // Unlike pt_on_segment, the line test's answer is final here; the ends count only for a
    // segment without a line equation.
    if (by_line >= 0) return by_line;
    return near_an_end(p, s, geom2d_on_segment_coarse_tol) ? 1 : 0;
}

int pt_on_kont2d(pt2 p, const kont2d_contour* contour) {
    return any_segment(contour, [&](const seg2& s) { return pt_on_segment(p, s) == 1; });
}

int pt_on_kont2d_coarse(pt2 p, const kont2d_contour* contour) {
    return any_segment(contour, [&](const seg2& s) { return pt_on_segment_coarse(p, s) == 1; });
}

// First means first in contour order, not nearest to the start of s. Overlapping parallel segments
// pass the first test but have no single crossing point, so the search goes on past them.
int seg_contour_first_intersection(const seg2& s, const kont2d_contour* contour, pt2* out) {
    return any_segment(contour, [&](const seg2& k) {
        return geocalc_segs_intersect(s, k) == 1 && line_line_intersect(s, k, out) == 1;
    });
}

int pt_in_kont2d(pt2 p, const kont2d_contour* contour) {
    if (contour == nullptr || contour->segments == nullptr || contour->count < 3) return 0;
    // The stored box must enclose the contour, since a point outside it is rejected without
    // looking at a segment. Islands are not considered.
    if (p.x < contour->xmin || p.x > contour->xmax || p.y < contour->ymin || p.y > contour->ymax)
        return 0;
    return crossing_inside(p, *contour) ? 1 : 0;
}

int pt_in_kont2d_tol(pt2 p, const kont2d_contour* contour, double tolerance) {
    if (contour == nullptr || contour->segments == nullptr) return 0;
    const double t = tolerance;
    // A positive tolerance grows the region and its box, a negative one shrinks both.
    if (p.x < contour->xmin - t || p.x > contour->xmax + t || p.y < contour->ymin - t ||
        p.y > contour->ymax + t)
        return 0;
    const bool inside = crossing_inside(p, *contour);
    const double band = std::fabs(t);
    if (band < geom2d_band_min) return inside ? 1 : 0;
    // Band state: 2 clear of the band, 1 on its edge, 0 within it.
    int state = 2;
    for (std::int32_t i = 0; i < contour->count; ++i) {
        const seg2& s = contour->segments[i];
        const double d = pt_line_distance(p, s);
        // An end of the segment is at least as far away as its line, so the end tests can be
        // skipped too.
        if (d > band) continue;
        // A degenerate segment gives -3, which counts as within below; its distance d was then
        // measured from the start point or from its line.
        const int param = segment_param(s, p);
        if (d == band && param != 0) {
            state = 1;
        } else if (param != 0) {
            state = 0;
            break;
        }
        // Covers points beyond the segment's ends, which rounds the band at the corners.
        const double d_start = pt2_distance(p, pt2{s.x1, s.y1});
        if (d_start == band) state = 1;
        if (d_start < band) {
            state = 0;
            break;
        }
        const double d_end = pt2_distance(p, pt2{s.x2, s.y2});
        if (d_end == band) state = 1;
        if (d_end < band) {
            state = 0;
            break;
        }
    }
    // For the square from (0,0) to (10,10) with tolerance 1, (10.5,5) is within the band and
    // accepted, while (11,5) is on its edge and rejected. With -1, (9,5) is on the edge and
    // rejected and (8.5,5) is accepted.
    if (t >= 0) return (inside || state == 0) ? 1 : 0;
    return (inside && state == 2) ? 1 : 0;
}

int solve_linear(double a, double b, double* x) {
    if (a != 0.0) {
        *x = -b / a;
        return 1;
    }
    *x = 0.0;
    // -1 says that every x solves the equation, 0 that none does.
    return b == 0.0 ? -1 : 0;
}

int solve_quadratic(double a, double b, double c, double* x1, double* x2) {
    if (a == 0.0) {
        *x2 = 0.0;
        // The result is then that of the linear equation, so callers can also see 1 or -1; only 2
        // means both roots are set.
        return solve_linear(b, c, x1);
    }
    const double d = b * b - 4 * a * c;
    if (d < 0) {
        *x1 = *x2 = 0.0;
        return 0;
    }
    const double root = std::sqrt(d);
    // Handled apart because with b and c both zero q would be 0 and c / q undefined. In the
    // general case x^2 - 5x + 6 gives root 1 and q = 3, hence 3 and 6 / 3 = 2.
    if (b == 0.0) {
        *x1 = 0.5 * root / a;
        *x2 = -0.5 * root / a;
        return 2;
    }
    // The root of larger magnitude first, the other from the product of the roots, so that
    // neither suffers cancellation.
    const double q = -0.5 * (b + (b > 0 ? root : -root));
    *x1 = q / a;
    *x2 = c / q;
    return 2;
}

int geocalc_ccw(pt2 p0, pt2 p1, pt2 p2) {
    const double d1x = p1.x - p0.x, d1y = p1.y - p0.y, d2x = p2.x - p0.x, d2y = p2.y - p0.y;
    if (d1x * d2y > d1y * d2x) return 1;
    if (d1x * d2y < d1y * d2x) return -1;
    // The three points are on one line from here on. For p0 (0,0) and p1 (4,0), a p2 behind p0
    // such as (-1,0) gives -1, one beyond p1 such as (6,0) gives 1, and one between them gives 0.
    // geocalc_segs_intersect needs this to recognise touching and overlapping segments.
    if (d1x * d2x < 0 || d1y * d2y < 0) return -1;
    if (d2x * d2x + d2y * d2y > d1x * d1x + d1y * d1y) return 1;
    return 0;
}

int geocalc_segs_intersect(const seg2& s1, const seg2& s2) {
    if (std::fmax(s1.x1, s1.x2) < std::fmin(s2.x1, s2.x2) ||
        std::fmax(s2.x1, s2.x2) < std::fmin(s1.x1, s1.x2) ||
        std::fmax(s1.y1, s1.y2) < std::fmin(s2.y1, s2.y2) ||
        std::fmax(s2.y1, s2.y2) < std::fmin(s1.y1, s1.y2))
        return 0;
    const pt2 a1{s1.x1, s1.y1}, a2{s1.x2, s1.y2}, b1{s2.x1, s2.y1}, b2{s2.x2, s2.y2};
    // A positive product means both ends of one segment lie on the same side of the other. Both
    // directions must be tested; a zero product is a touch and counts as meeting.
    if (geocalc_ccw(a1, a2, b1) * geocalc_ccw(a1, a2, b2) > 0) return 0;
    if (geocalc_ccw(b1, b2, a1) * geocalc_ccw(b1, b2, a2) > 0) return 0;
    return 1;
}

int tri2_barycentric(const tri2& t, pt2 p, double* u, double* v) {
    const pt2 A = t.v[0], B = t.v[1], C = t.v[2];
    const double D = (B.y - C.y) * (A.x - C.x) - (A.y - C.y) * (B.x - C.x);
    if (D == 0.0) {
        *u = *v = 0.0;
        return 0;
    }
    // u is the weight of C, v that of A, and 1 - u - v that of B. For A (0,0), B (1,0), C (0,1)
    // the point (0.25,0.25) gives u = 0.25 and v = 0.5.
    double nu = (p.x - B.x) * (A.y - B.y) - (p.y - B.y) * (A.x - B.x);
    double nv = (p.y - B.y) * (C.x - B.x) - (p.x - B.x) * (C.y - B.y);
    // Snapping lets a point on an edge pass the sign tests in pt_in_triangle. It acts before the
    // division, so the limit is on a doubled area, not on a weight.
    if (std::fabs(nu) < geom2d_bary_zero) nu = 0.0;
    if (std::fabs(nv) < geom2d_bary_zero) nv = 0.0;
    *u = nu / D;
    *v = nv / D;
    return 1;
}

int pt_in_triangle(pt2 p, const tri2& t) {
    double u = 0, v = 0;
    if (tri2_barycentric(t, p, &u, &v) == 0) return 0;
    // The division by D cancels the winding, so both orientations work. The third weight comes
    // from a subtraction and is not snapped, hence its small negative allowance.
    return (u >= 0 && v >= 0 && 1 - u - v > -geom2d_bary_zero) ? 1 : 0;
}

}  // namespace tarnwick
