// Exact orientation by expansion arithmetic: every difference and product is kept as a sum of
// non-overlapping doubles (two-sum and fused multiply-add give the rounding errors exactly), so
// the sign of the determinant is the sign of the expansion's largest component. A rounded
// evaluation with an error bound decides first when it is clear.
#include "testkit/exact_kit.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace region_test {

namespace {

using expansion = std::vector<double>;

// Finds pairs of segments that meet elsewhere than at shared end points, with orientation signs
// free of rounding. Differences and products of coordinates become expansions, lists of doubles
// from small to large whose exact sum is the value, and their signs decide on which side of a
// segment a point lies. The pair test turns four such signs, together with box and end point
// comparisons, into a description or an empty string, and the set test applies it to the pairs. No
// state is kept between calls.
void two_sum(double a, double b, double* x, double* y) {
    *x = a + b;
    const double bv = *x - a;
    const double av = *x - bv;
    *y = (a - av) + (b - bv);
}

// e + b for an expansion of increasing magnitude; the result keeps that form.
expansion grow(const expansion& e, double b) {
    expansion h;
    h.reserve(e.size() + 1);
    // The running sum q climbs through the components and leaves each rounding error behind as a
    // smaller one. Adding 2^53 to {1} gives {1, 2^53}, although the plain sum would lose the 1.
    // Zero errors are stored too, so each call lengthens the list by one.
    double q = b;
    for (double component : e) {
        double sum = 0.0;
        double err = 0.0;
        two_sum(q, component, &sum, &err);
        h.push_back(err);
        q = sum;
    }
    h.push_back(q);
    return h;
}

expansion difference(double a, double b) {
    double x = 0.0;
    double y = 0.0;
    two_sum(a, -b, &x, &y);
    // The error comes first because expansions run from small to large.
    return {y, x};
}

expansion product(const expansion& e, const expansion& f) {
    expansion h;
    for (double a : e) {
        for (double b : f) {
            const double x = a * b;
            // The fused operation rounds once, so y is exactly what x lost, provided the product
            // neither overflows nor underflows. Two differences of two components each give four
            // products and thus eight components.
            const double y = std::fma(a, b, -x);
            h = grow(grow(h, y), x);
        }
    }
    return h;
}

int sign_of(const expansion& e) {
    // Read from the large end, skipping stored zeros: the components do not overlap, so the
    // smaller ones together cannot outweigh the first nonzero one.
    for (auto it = e.rbegin(); it != e.rend(); ++it) {
        if (*it > 0.0) return 1;
        if (*it < 0.0) return -1;
    }
    return 0;
}

bool same_point(const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1]; }

// Borders count as inside. For a point already known to lie on the segment's line, this decides
// whether it lies on the segment itself.
bool in_box(const double* p, const exact_segment& s) {
    return std::min(s.a[0], s.b[0]) <= p[0] && p[0] <= std::max(s.a[0], s.b[0]) &&
           std::min(s.a[1], s.b[1]) <= p[1] && p[1] <= std::max(s.a[1], s.b[1]);
}

// Ordering by x and then y also ranks the ends of a vertical segment, where x alone would tie.
bool lex_less(const double* p, const double* q) {
    return p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]);
}

bool is_end(const double* p, const exact_segment& s) {
    return same_point(p, s.a) || same_point(p, s.b);
}

std::string describe(const char* what, const exact_segment& s, const exact_segment& t) {
    std::ostringstream os;
    // Seventeen significant digits are enough to read back the same double, so a reported pair can
    // be rebuilt exactly.
    os.precision(17);
    os << what << ": (" << s.a[0] << ", " << s.a[1] << ")-(" << s.b[0] << ", " << s.b[1]
       << ") and (" << t.a[0] << ", " << t.a[1] << ")-(" << t.b[0] << ", " << t.b[1] << ")";
    return os.str();
}

}  // namespace

int exact_orient(const double* a, const double* b, const double* c) {
    // Floating-point filter: the rounded determinant has the right sign when it exceeds the
    // error bound of its evaluation (about 3.3e-16 of the summed magnitudes; 1e-15 is safe).
    const double l = (b[0] - a[0]) * (c[1] - a[1]);
    const double r = (b[1] - a[1]) * (c[0] - a[0]);
    const double rounded = l - r;
    const double bound = 1e-15 * (std::fabs(l) + std::fabs(r));
    // Strict, so a zero result goes on to the exact path: for (0, 0), (1, 1), (2, 2) both products
    // are 2, the difference is 0 and the bound 4e-15.
    if (rounded > bound) return 1;
    if (-rounded > bound) return -1;
    const expansion left = product(difference(b[0], a[0]), difference(c[1], a[1]));
    const expansion right = product(difference(b[1], a[1]), difference(c[0], a[0]));
    expansion det = left;
    for (double component : right) det = grow(det, -component);
    return sign_of(det);
}

std::string exact_segments_conflict(const exact_segment& s, const exact_segment& t) {
    const bool boxes_meet = std::max(std::min(s.a[0], s.b[0]), std::min(t.a[0], t.b[0])) <=
                                std::min(std::max(s.a[0], s.b[0]), std::max(t.a[0], t.b[0])) &&
                            std::max(std::min(s.a[1], s.b[1]), std::min(t.a[1], t.b[1])) <=
                                std::min(std::max(s.a[1], s.b[1]), std::max(t.a[1], t.b[1]));
    if (!boxes_meet) return {};
    const bool s_point = same_point(s.a, s.b);
    const bool t_point = same_point(t.a, t.b);
    if (s_point || t_point) {
        const exact_segment& p = s_point ? s : t;
        const exact_segment& o = s_point ? t : s;
        // A point-like o needs its own comparison, since the orientation against two equal points
        // is 0 for every p. Two points therefore never conflict: they either differ or coincide at
        // an end.
        const bool on = (same_point(o.a, o.b) ? same_point(p.a, o.a)
                                              : exact_orient(o.a, o.b, p.a) == 0 && in_box(p.a, o));
        if (on && !is_end(p.a, o)) return describe("point inside a segment", s, t);
        return {};
    }
    const int o1 = exact_orient(s.a, s.b, t.a);
    const int o2 = exact_orient(s.a, s.b, t.b);
    if (o1 == 0 && o2 == 0) {
        // Collinear: the overlap of the two ranges in lexicographic order.
        const double* s_lo = lex_less(s.a, s.b) ? s.a : s.b;
        const double* s_hi = lex_less(s.a, s.b) ? s.b : s.a;
        const double* t_lo = lex_less(t.a, t.b) ? t.a : t.b;
        const double* t_hi = lex_less(t.a, t.b) ? t.b : t.a;
        const double* lo = lex_less(s_lo, t_lo) ? t_lo : s_lo;
        const double* hi = lex_less(s_hi, t_hi) ? s_hi : t_hi;
        // With (0, 0)-(4, 0) and (2, 0)-(6, 0), lo is (2, 0) and hi is (4, 0), an overlap. If the
        // second starts at (4, 0), lo equals hi and only an end point is shared.
        if (lex_less(hi, lo) || same_point(lo, hi)) return {};
        if (same_point(s_lo, t_lo) && same_point(s_hi, t_hi)) return {};  // coincident pieces
        return describe("collinear overlap", s, t);
    }
    const int o3 = exact_orient(t.a, t.b, s.a);
    const int o4 = exact_orient(t.a, t.b, s.b);
    // Negative products mean that each segment has the other's ends strictly on opposite sides; a
    // zero sign is left to the touch test below.
    if (o1 * o2 < 0 && o3 * o4 < 0) return describe("crossing", s, t);
    const std::pair<const double*, const exact_segment*> touches[4] = {
        {o1 == 0 ? t.a : nullptr, &s},
        {o2 == 0 ? t.b : nullptr, &s},
        {o3 == 0 ? s.a : nullptr, &t},
        {o4 == 0 ? s.b : nullptr, &t}};
    for (const auto& [p, on] : touches) {
        // A zero sign only puts the point on the line. For (0, 0)-(4, 0) and (2, 0)-(2, 3), o1 is
        // 0 and (2, 0) lies in the box but is no end, so the pair conflicts.
        if (p != nullptr && in_box(p, *on) && !is_end(p, *on)) {
            return describe("end point inside the other segment", s, t);
        }
    }
    return {};
}

std::vector<std::string> exact_conflicts(const std::vector<exact_segment>& segments,
                                         std::size_t limit) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < segments.size() && found.size() < limit; ++i) {
        // Starting at i + 1 takes each pair once; both loops check the limit, so a limit of 0
        // returns an empty list.
        for (std::size_t j = i + 1; j < segments.size() && found.size() < limit; ++j) {
            std::string c = exact_segments_conflict(segments[i], segments[j]);
            if (!c.empty()) found.push_back(std::move(c));
        }
    }
    return found;
}

}  // namespace region_test
