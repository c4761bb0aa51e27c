// Element intersections. The carrier curves are intersected first (the order of the raw points
// is fixed: smaller x first, or lower y first on a vertical line or a horizontal centre line),
// then each point is tested against the elements' extents and valid points are packed to the
// front of the output.
#include "pocket/kernel/elem_isect.h"

#include <cmath>

#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Finds where lines and arcs meet in two stages. The carrier functions solve for infinite lines
// and full circles and report 0, 1 or 2 raw points, or -1 for coinciding carriers where that can
// happen. The element functions then drop raw points outside the extents and turn a single contact
// or a shared carrier into the negative codes. Callers must therefore test the sign of a result
// before using it as a count.
constexpr double tol = pocket_eq_tol;
constexpr double flat_slope = 1e-5;

bool near(double a, double b) { return std::fabs(a - b) < tol; }

// Packs the valid ones of k raw points to the front of out; the number packed.
int pack(const pt2* raw, const bool* valid, int k, pt2* out) {
    // Survivors keep their raw order, so when just the second point is valid it lands in out[0].
    int m = 0;
    for (int i = 0; i < k; ++i) {
        if (valid[i]) out[m++] = raw[i];
    }
    return m;
}

// Counter-clockwise angle range of an arc: from its ccw start to its ccw end, end raised by 2 pi
// when below the start.
void ccw_range(const pocket_element& a, double* s, double* e) {
    // A clockwise arc is read backwards: one running from 90 to 0 degrees gives the range 0 to
    // pi/2.
    const pt2 cs = a.dir >= 0 ? elem_start(a) : elem_end(a);
    const pt2 ce = a.dir >= 0 ? elem_end(a) : elem_start(a);
    *s = vec_angle_2pi(cs.y - a.cy, cs.x - a.cx);
    *e = vec_angle_2pi(ce.y - a.cy, ce.x - a.cx);
    // An arc from 270 to 90 degrees crosses zero, so its end becomes 450 degrees and the range
    // still ascends.
    if (*e < *s) *e += pocket_two_pi;
}

// With need_arc false only the line's extent filters the points and the arc counts as a full
// circle.
int line_arc_common(const pocket_element* line, const pocket_element* arc, pt2* out,
                    bool need_arc) {
    if (line == nullptr || arc == nullptr || out == nullptr) return 0;
    pt2 raw[2]{};
    const int k = line_circle_intersection(line, arc, &raw[0], &raw[1]);
    if (k <= 0) return 0;
    bool valid[2]{};
    for (int i = 0; i < k; ++i) {
        valid[i] = pt_in_line_extent(raw[i], line) != 0 &&
                   (!need_arc || pt_in_arc_extent(raw[i], arc) != 0);
    }
    // One raw point means the line touches the circle, so the result is the touch code. A result
    // of 1 is thereby kept for a real crossing whose second point fell outside an extent.
    if (k == 1) {
        if (!valid[0]) return 0;
        out[0] = raw[0];
        return isect_overlap_or_touch;
    }
    return pack(raw, valid, k, out);
}

}  // namespace

// Writes each line as a*x + b*y = c and solves the pair by Cramer's rule. For (0,0)-(2,0) and
// (1,-1)-(1,1) this gives det 1, nx 1 and ny 0, so the point (1, 0). Returns -1 for the same
// carrier and 0 for parallel ones; out is written only with result 1 and may be null.
int line_line_intersection(const pocket_element* l1, const pocket_element* l2, pt2* out) {
    if (l1 == nullptr || l2 == nullptr) return 0;
    const pt2 s1 = elem_start(*l1);
    const pt2 t1 = elem_end(*l1);
    const pt2 s2 = elem_start(*l2);
    const pt2 t2 = elem_end(*l2);
    const double len1 = pt2_dist(s1, t1);
    const double len2 = pt2_dist(s2, t2);
    // A line without length has no direction: it meets nothing as a carrier.
    if (len1 == 0.0 || len2 == 0.0) return 0;
    // Dividing by the length makes (a, b) a unit normal. det is then the sine of the angle between
    // the lines, so its tolerance does not depend on how long they are.
    const double a1 = (t1.y - s1.y) / len1;
    const double b1 = (s1.x - t1.x) / len1;
    const double c1 = a1 * s1.x + b1 * s1.y;
    const double a2 = (t2.y - s2.y) / len2;
    const double b2 = (s2.x - t2.x) / len2;
    const double c2 = a2 * s2.x + b2 * s2.y;
    const double det = a1 * b2 - a2 * b1;
    const double nx = b2 * c1 - b1 * c2;
    const double ny = a1 * c2 - a2 * c1;
    // For parallel lines nx and ny are the components of the offset between them; both near zero
    // means one common carrier.
    if (std::fabs(det) < tol) return std::fabs(nx) < tol && std::fabs(ny) < tol ? -1 : 0;
    if (out != nullptr) *out = {nx / det, ny / det};
    return 1;
}

// Returns the number of points on the full circle. With result 1 only p1 is meaningful.
int line_circle_intersection(const pocket_element* line, const pocket_element* arc, pt2* p1,
                             pt2* p2) {
    if (line == nullptr || arc == nullptr || p1 == nullptr || p2 == nullptr) return 0;
    const pt2 c{arc->cx, arc->cy};
    const double r = arc->r;
    const double a = pt_line_dist(c, line);
    if (a > r + tol) return 0;
    // Within the tolerance on either side of r the two roots nearly coincide or do not exist, so
    // the foot of the centre on the line serves as the single contact.
    if (std::fabs(a - r) < tol) {
        (void)line_foot_point(line, c, &p1->x, &p1->y);  // a short line gives its end point
        return 1;
    }
    const pt2 s = elem_start(*line);
    const pt2 t = elem_end(*line);
    // A vertical line has no finite slope, so y is solved directly. With radius 5 about the origin
    // and x = 3, k is 16 and the points are (3, -4) and (3, 4).
    if (std::fabs(s.x - t.x) < tol) {
        const double k = r * r - (s.x - c.x) * (s.x - c.x);
        if (k < 0.0) return 0;
        const double q = std::sqrt(k);
        *p1 = {s.x, c.y - q};
        *p2 = {t.x, c.y + q};
        return q < tol ? 1 : 2;
    }
    const double m = (t.y - s.y) / (t.x - s.x);
    // kk is the line's height at x = 0 relative to the centre. Putting y = m*x + kk into the
    // circle gives the quadratic in x. For y = x and radius 5 about the origin, qa is 2, qb 0 and
    // qc -25, so x is about -3.54 and 3.54.
    const double kk = s.y - m * s.x - c.y;
    const double qa = 1.0 + m * m;
    const double qb = 2.0 * (m * kk - c.x);
    const double qc = c.x * c.x + kk * kk - r * r;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) return 0;
    const double root = std::sqrt(disc);
    const double xa = (-qb - root) / (2.0 * qa);
    const double xb = (-qb + root) / (2.0 * qa);
    // On an almost flat line the division by m further down would blow up, so y is interpolated
    // between the line's ends. The weight u stays within 0 to 1, which keeps y between the two end
    // heights.
    if (std::fabs(m) < tol) {
        auto interp = [&](double x) {
            const double da = std::fabs(s.x - x);
            const double db = std::fabs(t.x - x);
            const double u = da + db > 0.0 ? da / (da + db) : 0.0;
            return (1.0 - u) * s.y + u * t.y;
        };
        *p1 = {xa, interp(xa)};
        *p2 = {xb, interp(xb)};
        return root < tol ? 1 : 2;
    }
    // y from the same line solved for x: x = u + y / m.
    const double w = 1.0 / m;
    const double u = s.x - s.y * w - c.x;
    const double ya_ = 1.0 + w * w;
    const double yb_ = 2.0 * (u * w - c.y);
    const double yc_ = u * u + c.y * c.y - r * r;
    // The x roots already exist here, so a slightly negative value can come from rounding; the
    // clamp keeps the square root from yielding NaN.
    const double ydisc = std::fmax(0.0, yb_ * yb_ - 4.0 * ya_ * yc_);
    const double yr = std::sqrt(ydisc);
    // The y roots come out sorted by height and must be matched to xa and xb: on a rising line the
    // smaller x has the lower y, on a falling line the higher one.
    const double ylo = (-yb_ - yr) / (2.0 * ya_);
    const double yhi = (-yb_ + yr) / (2.0 * ya_);
    *p1 = {xa, m > 0.0 ? ylo : yhi};
    *p2 = {xb, m > 0.0 ? yhi : ylo};
    return 2;
}

// Settles concentric, separate, touching and nested circles from the centre distance first, then
// intersects circle 1 with the line through both common points. Returns -1 for the same circle,
// otherwise the number of points.
int circle_circle_intersection(const pocket_element* a1, const pocket_element* a2, pt2* p1,
                               pt2* p2) {
    if (a1 == nullptr || a2 == nullptr || p1 == nullptr || p2 == nullptr) return 0;
    const pt2 c1{a1->cx, a1->cy};
    const pt2 c2{a2->cx, a2->cy};
    const double r1 = a1->r;
    const double r2 = a2->r;
    const double dx = c2.x - c1.x;
    const double dy = c2.y - c1.y;
    const double d2 = dx * dx + dy * dy;
    // The tolerance applies to the squared distance, so centres closer than 0.01 count as
    // concentric. This also keeps the later divisions by d away from zero.
    if (d2 < tol) return std::fabs(r2 - r1) < tol ? -1 : 0;
    const double d = std::sqrt(d2);
    if (d >= r1 + r2 + tol) return 0;
    // Outer touch: the contact lies r1 from the first centre towards the second. Radii 3 and 2 at
    // distance 5 touch 3 from the first centre.
    if (std::fabs(d - (r1 + r2)) < tol) {
        *p1 = {c1.x + r1 * dx / d, c1.y + r1 * dy / d};
        return 1;
    }
    if (d <= std::fabs(r2 - r1) - tol) return 0;
    // Inner touch with circle 1 the larger: the contact lies beyond the second centre. Radii 5 and
    // 2 at distance 3 touch 5 from the first centre.
    if (r1 >= r2 && std::fabs(r2 - r1 + d) < tol) {
        *p1 = {c1.x + r1 * dx / d, c1.y + r1 * dy / d};
        return 1;
    }
    // The mirrored case measures from the larger circle's centre back through the smaller one's.
    if (r2 > r1 && std::fabs(d - (r2 - r1)) < tol) {
        *p1 = {c2.x - r2 * dx / d, c2.y - r2 * dy / d};
        return 1;
    }
    // With level centres both points share one x. Radii 5 with centres at x = 0 and 6 give x = 3
    // and h = 4. The divisor cannot vanish, because concentric circles have already returned.
    if (std::fabs(dy) < tol) {
        const double x = (r2 * r2 - r1 * r1 + c1.x * c1.x - c2.x * c2.x) / (2.0 * (c1.x - c2.x));
        const double h2 = r1 * r1 - (x - c1.x) * (x - c1.x);
        if (h2 < 0.0) return 0;
        const double h = std::sqrt(h2);
        *p1 = {x, c1.y - h};
        *p2 = {x, c1.y + h};
        return h < tol ? 1 : 2;
    }
    // The common points lie on y = w*x + tt. For radii 5 and centres (0,0) and (0,6), w is 0 and
    // tt is 3, and the quadratic gives x = -4 and 4.
    const double w = -dx / dy;
    const double tt = (r1 * r1 - r2 * r2 + c2.x * c2.x - c1.x * c1.x + c2.y * c2.y - c1.y * c1.y) /
                      (2.0 * dy);
    const double k = tt - c1.y;
    const double qa = 1.0 + w * w;
    const double qb = 2.0 * (w * k - c1.x);
    const double qc = c1.x * c1.x + k * k - r1 * r1;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) return 0;
    const double root = std::sqrt(disc);
    const double xa = (-qb - root) / (2.0 * qa);
    const double xb = (-qb + root) / (2.0 * qa);
    // A nearly level line takes tt as the height of both points, since w may be zero and 1/w is
    // needed below.
    if (std::fabs(w) < flat_slope) {
        *p1 = {xa, tt};
        *p2 = {xb, tt};
        return root < tol ? 1 : 2;
    }
    // y on the radical line with x = (y - T) / w, put into circle 1.
    const double iw = 1.0 / w;
    const double u = -tt * iw - c1.x;
    const double ya_ = iw * iw + 1.0;
    const double yb_ = 2.0 * (u * iw - c1.y);
    const double yc_ = u * u + c1.y * c1.y - r1 * r1;
    const double ydisc = yb_ * yb_ - 4.0 * ya_ * yc_;
    if (ydisc < 0.0) return 0;
    const double yr = std::sqrt(ydisc);
    const double ylo = (-yb_ - yr) / (2.0 * ya_);
    const double yhi = (-yb_ + yr) / (2.0 * ya_);
    *p1 = {xa, w > 0.0 ? ylo : yhi};
    *p2 = {xb, w > 0.0 ? yhi : ylo};
    return yr < tol ? 1 : 2;
}

// A crossing must lie within both lines. Lines on one carrier are compared as intervals: 1 with
// the point when they merely meet at an end, the overlap code with out unwritten when they share a
// stretch.
int elem_intersect_line_line(const pocket_element* l1, const pocket_element* l2, pt2* out) {
    if (l1 == nullptr || l2 == nullptr || out == nullptr) return 0;
    pt2 p{};
    const int raw = line_line_intersection(l1, l2, &p);
    if (raw == 0) return 0;
    if (raw == 1) {
        if (pt_in_line_extent(p, l1) == 0 || pt_in_line_extent(p, l2) == 0) return 0;
        *out = p;
        return 1;
    }
    const pt2 s1 = elem_start(*l1);
    const pt2 t1 = elem_end(*l1);
    const pt2 s2 = elem_start(*l2);
    const pt2 t2 = elem_end(*l2);
    // Comparing along the axis of greater extent keeps the ends distinguishable; on a vertical
    // line all x values would be equal.
    const bool use_y = std::fabs(s1.y - t1.y) > std::fabs(s1.x - t1.x);
    auto coord = [use_y](pt2 q) { return use_y ? q.y : q.x; };
    const pt2 lo1 = coord(s1) <= coord(t1) ? s1 : t1;
    const pt2 hi1 = coord(s1) <= coord(t1) ? t1 : s1;
    const pt2 lo2 = coord(s2) <= coord(t2) ? s2 : t2;
    const pt2 hi2 = coord(s2) <= coord(t2) ? t2 : s2;
    // End contact is tested before separation, so a gap below the tolerance still counts as a
    // touch: 0 to 5 and 5.00005 to 9 meet in one point.
    if (near(coord(hi2), coord(lo1))) {
        *out = lo1;
        return 1;
    }
    if (near(coord(lo2), coord(hi1))) {
        *out = lo2;
        return 1;
    }
    if (coord(lo1) > coord(hi2) || coord(lo2) > coord(hi1)) return 0;
    return isect_overlap_or_touch;
}

int elem_intersect_line_arc(const pocket_element* line, const pocket_element* arc, pt2* out) {
    return line_arc_common(line, arc, out, true);
}

int line_circle_count(const pocket_element* line, const pocket_element* circle, pt2* out) {
    return line_arc_common(line, circle, out, false);
}

// Different circles deliver the points inside both arcs. Arcs on one circle are compared as angle
// ranges, and the overlap codes -2 and -4 come without points.
int elem_intersect_arc_arc(const pocket_element* a1, const pocket_element* a2, pt2* out) {
    if (a1 == nullptr || a2 == nullptr || out == nullptr) return 0;
    pt2 raw[2]{};
    const int k = circle_circle_intersection(a1, a2, &raw[0], &raw[1]);
    if (k == 0) return 0;
    if (k > 0) {
        bool valid[2]{};
        for (int i = 0; i < k; ++i) {
            valid[i] = pt_in_arc_extent(raw[i], a1) != 0 && pt_in_arc_extent(raw[i], a2) != 0;
        }
        if (k == 1) {
            if (!valid[0]) return 0;
            out[0] = raw[0];
            return isect_overlap_or_touch;
        }
        return pack(raw, valid, k, out);
    }
    double s1 = 0.0;
    double e1 = 0.0;
    double s2 = 0.0;
    double e2 = 0.0;
    ccw_range(*a1, &s1, &e1);
    ccw_range(*a2, &s2, &e2);
    // Moves arc 2 so that it starts at or after arc 1. It can then meet arc 1 at e1, or one turn
    // after s1, which is the value in full.
    if (s2 < s1) {
        s2 += pocket_two_pi;
        e2 += pocket_two_pi;
    }
    const double full = s1 + pocket_two_pi;
    int count = 0;
    // The first test is for arc 2 starting at arc 1's end, the second for it ending at arc 1's
    // start. Both together mean the arcs close the circle, giving two points.
    if (near(s2, e1)) out[count++] = a2->dir >= 0 ? elem_start(*a2) : elem_end(*a2);
    if (near(e2, full)) out[count++] = a2->dir >= 0 ? elem_end(*a2) : elem_start(*a2);
    if (count == 2) return 2;
    if (count == 1) {
        // One end touches while the other overlaps: arcs 0 to 180 and 90 to 360 degrees meet at 0
        // and share 90 to 180.
        return s2 < e1 - g_pocket_state.pocket_epsilon || e2 > full + g_pocket_state.pocket_epsilon
                   ? isect_arc_touch_overlap
                   : 1;
    }
    // Arcs 0 to 180 and 90 to 405 degrees share 90 to 180 and 0 to 45, hence overlap at both ends.
    // With 90 to 270 instead only one stretch is shared.
    if (s2 < e1 && e2 > full) return isect_arc_overlap_both;
    if (s2 <= e1 || e2 >= full) return isect_arc_overlap;
    return 0;
}

// Only the arc's extent limits the points; the second element counts as a full circle. An arc
// lying on that circle gives isect_arc_overlap without points.
int arc_circle_intersection(const pocket_element* arc, const pocket_element* circle, pt2* out) {
    if (arc == nullptr || circle == nullptr || out == nullptr) return 0;
    pt2 raw[2]{};
    const int k = circle_circle_intersection(arc, circle, &raw[0], &raw[1]);
    if (k == 0) return 0;
    if (k < 0) return isect_arc_overlap;
    double a = 0.0;
    double b = 0.0;
    ccw_range(*arc, &a, &b);
    bool valid[2]{};
    for (int i = 0; i < k; ++i) valid[i] = pt_in_angle_range(raw[i], arc, a, b) != 0;
    if (k == 1) {
        auto close_to = [&](pt2 q) {
            return std::fabs(raw[0].x - q.x) < arc_contact_end_tol &&
                   std::fabs(raw[0].y - q.y) < arc_contact_end_tol;
        };
        // A single contact just outside the arc is still accepted when both its coordinates are
        // within arc_contact_end_tol of an arc end.
        if (!valid[0] && !close_to(elem_start(*arc)) && !close_to(elem_end(*arc))) return 0;
        out[0] = raw[0];
        return isect_overlap_or_touch;
    }
    if (valid[0] && valid[1] &&
        std::fabs(pt2_dist({arc->cx, arc->cy}, {circle->cx, circle->cy}) - (arc->r + circle->r)) <
            tol) {
        out[0] = {(raw[0].x + raw[1].x) * 0.5, (raw[0].y + raw[1].y) * 0.5};
        return isect_overlap_or_touch;
    }
    return pack(raw, valid, k, out);
}

}  // namespace tarnwick
