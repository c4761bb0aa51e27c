// Segment arithmetic of the arrangement. Interpolation weights the nearer end by a division and
// takes the other weight as its complement, so that a height computed inside a segment's
// x range stays inside its y range (and is clamped there where rounding would push it out);
// stored coordinates are returned unchanged wherever an end or an axis-parallel segment gives
// the answer exactly.
#include "regions/segment_arith.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "regions/graph_prim.h"

namespace tarnwick {

namespace {

std::uint32_t direction_class(std::uint32_t code) { return code & edge_class_mask; }

bool general_class(std::uint32_t c) { return c == edge_rising || c == edge_falling; }

// Interpolates along the axis k (0: height at an abscissa, 1: abscissa at a height) between the
// ends ordered by that axis; the other axis is the result.
int interpolate(const double* p, const double* q, double t, int k, double* out) {
    const int o = 1 - k;
    if (same_bits(t, p[k])) {
        *out = p[o];
        return 0;
    }
    if (same_bits(t, q[k])) {
        *out = q[o];
        return 0;
    }
    const double* l = p;
    const double* r = q;
    if (p[k] > q[k]) std::swap(l, r);
    const double d = r[k] - l[k];
    if (d == 0.0) return 1;
    if (same_bits(l[o], r[o])) {
        *out = l[o];
        return 0;
    }
    const double a = t - l[k];
    const double b = r[k] - t;
    double wl = 0.0;
    double wr = 0.0;
    if (b > a) {
        wl = b / d;
        wr = 1.0 - wl;
    } else {
        wr = a / d;
        wl = 1.0 - wr;
    }
    double v = wr * r[o] + wl * l[o];
    if (l[k] < t && t < r[k]) v = std::clamp(v, std::min(l[o], r[o]), std::max(l[o], r[o]));
    *out = v;
    return 0;
}

// The axis-parallel case of the status forms: 0 when both ends lie strictly on one side.
int parallel_status(double e1, double e2, double t) {
    return (e1 < t && e2 < t) || (e1 > t && e2 > t) ? 0 : -1;
}

// |dy/dx| of b above that of a: b is the steeper of two general segments.
bool steeper(const double* a1, const double* a2, const double* b1, const double* b2) {
    return std::fabs((b2[1] - b1[1]) / (b2[0] - b1[0])) >
           std::fabs((a2[1] - a1[1]) / (a2[0] - a1[0]));
}

}  // namespace

std::uint32_t segment_direction_code(const double* a, const double* b) {
    if (a[0] < b[0]) {
        if (a[1] < b[1]) return edge_rising;
        return a[1] > b[1] ? edge_falling : edge_horizontal;
    }
    if (a[0] > b[0]) {
        if (a[1] > b[1]) return edge_rising | edge_right_to_left;
        return a[1] < b[1] ? edge_falling | edge_right_to_left
                           : edge_horizontal | edge_right_to_left;
    }
    if (a[1] < b[1]) return edge_vertical;
    return a[1] > b[1] ? edge_vertical | edge_right_to_left : edge_zero_length;
}

void edge_set_direction(graph_edge* e) {
    if (e == nullptr || e->from == nullptr || e->to == nullptr) return;
    e->flags = (e->flags & ~(edge_class_mask | edge_right_to_left)) |
               segment_direction_code(e->from->coords, e->to->coords);
}

int segment_y_at_x(const double* p, const double* q, const double* x, double* out) {
    return interpolate(p, q, x[0], 0, out);
}

int segment_x_at_y(const double* p, const double* q, double y, double* out) {
    return interpolate(p, q, y, 1, out);
}

int segment_y_at_x_status(const double* p, const double* q, const double* x, double* out) {
    if (p[0] == q[0]) return parallel_status(p[0], q[0], x[0]);
    return segment_y_at_x(p, q, x, out) == 0 ? 1 : -1;
}

int segment_x_at_y_status(const double* p, const double* q, double y, double* out) {
    if (p[1] == q[1]) return parallel_status(p[1], q[1], y);
    return segment_x_at_y(p, q, y, out) == 0 ? 1 : -1;
}

int segment_point_side(const double* p, const double* q, std::uint32_t code, double tolerance,
                       const double* x) {
    if (x[1] < p[1] && x[1] < q[1]) return -1;
    if (x[1] > p[1] && x[1] > q[1]) return 1;
    if ((code & (edge_horizontal | edge_vertical)) != 0) return 0;
    const double cross = (p[0] - x[0]) * (q[1] - x[1]) - (q[0] - x[0]) * (p[1] - x[1]);
    const double dx = q[0] - p[0];
    const double dy = q[1] - p[1];
    // Within the tolerance of the line: |cross| / |pq| <= tolerance.
    if ((tolerance * tolerance) * (dx * dx + dy * dy) >= cross * cross) return 0;
    const double s = cross * dx;
    double y = 0.0;
    if (segment_y_at_x(p, q, x, &y) != 0) return -2;
    // The cross product and the interpolated height must agree; otherwise undecided.
    if ((x[1] - y) * s > 0.0) return s < 0.0 ? -1 : 1;
    return 0;
}

double segment_vertical_offset(const double* l, const double* r, std::uint32_t code,
                               const double* x, int* error) {
    *error = 0;
    if ((code & (edge_horizontal | edge_vertical)) != 0) {
        const double lo = std::min(l[1], r[1]);
        const double hi = std::max(l[1], r[1]);
        if (x[1] < lo) return x[1] - lo;
        if (x[1] > hi) return x[1] - hi;
        return 0.0;
    }
    double y = 0.0;
    if (segment_y_at_x(l, r, x, &y) != 0) {
        *error = 1;
        return 0.0;
    }
    return x[1] - y;
}

int point_bits_equal(const double* a, const double* b) {
    return same_bits(a[0], b[0]) && same_bits(a[1], b[1]) ? 1 : 0;
}

int segments_window(const double* a1, const double* a2, const double* b1, const double* b2,
                    seg_window* out) {
    const double* lows[2] = {};
    const double* highs[2] = {};
    for (int k = 0; k < 2; ++k) {
        const double* alo = a2[k] < a1[k] ? &a2[k] : &a1[k];
        const double* ahi = a2[k] < a1[k] ? &a1[k] : &a2[k];
        const double* blo = b2[k] < b1[k] ? &b2[k] : &b1[k];
        const double* bhi = b2[k] < b1[k] ? &b1[k] : &b2[k];
        if (*ahi < *blo || *alo > *bhi) return 0;
        lows[k] = *blo > *alo ? blo : alo;
        highs[k] = *bhi < *ahi ? bhi : ahi;
    }
    out->min_x = lows[0];
    out->min_y = lows[1];
    out->max_x = highs[0];
    out->max_y = highs[1];
    return 1;
}

int cross_solve_x(const double* x0, const double* x1, const double* a1, const double* a2,
                  const double* b1, const double* b2, double* out_x) {
    double ha0 = 0.0;
    double hb0 = 0.0;
    double ha1 = 0.0;
    double hb1 = 0.0;
    if (segment_y_at_x(a1, a2, x0, &ha0) != 0 || segment_y_at_x(b1, b2, x0, &hb0) != 0 ||
        segment_y_at_x(a1, a2, x1, &ha1) != 0 || segment_y_at_x(b1, b2, x1, &hb1) != 0) {
        return -2;
    }
    // The difference of the two heights as a segment over [x0, x1]; its zero is the crossing.
    const double p0[2] = {*x0, hb0 - ha0};
    const double p1[2] = {*x1, hb1 - ha1};
    return segment_x_at_y_status(p0, p1, 0.0, out_x);
}

int cross_solve_y(const double* y0, const double* y1, const double* a1, const double* a2,
                  const double* b1, const double* b2, double* out_y) {
    double xa0 = 0.0;
    double xb0 = 0.0;
    double xa1 = 0.0;
    double xb1 = 0.0;
    if (segment_x_at_y(a1, a2, *y0, &xa0) != 0 || segment_x_at_y(b1, b2, *y0, &xb0) != 0 ||
        segment_x_at_y(a1, a2, *y1, &xa1) != 0 || segment_x_at_y(b1, b2, *y1, &xb1) != 0) {
        return -2;
    }
    const double p0[2] = {xb0 - xa0, *y0};
    const double p1[2] = {xb1 - xa1, *y1};
    const double zero[2] = {0.0, 0.0};
    return segment_y_at_x_status(p0, p1, zero, out_y);
}

int cross_general_pair(const double* a1, const double* a2, const double* b1, const double* b2,
                       const seg_window* window, double* out) {
    const double cx = std::min(std::fabs(a2[0] - a1[0]), std::fabs(b2[0] - b1[0]));
    const double cy = std::min(std::fabs(a2[1] - a1[1]), std::fabs(b2[1] - b1[1]));
    auto along_x = [&]() {
        const int r = cross_solve_x(window->min_x, window->max_x, a1, a2, b1, b2, &out[0]);
        if (r != 1) return r;
        // The height is taken on the flatter segment, where it depends least on x.
        const bool b_steeper = steeper(a1, a2, b1, b2);
        const double* f1 = b_steeper ? a1 : b1;
        const double* f2 = b_steeper ? a2 : b2;
        return segment_y_at_x(f1, f2, out, &out[1]) != 0 ? -2 : 1;
    };
    auto along_y = [&]() {
        const int r = cross_solve_y(window->min_y, window->max_y, a1, a2, b1, b2, &out[1]);
        if (r != 1) return r;
        const bool a_steeper = steeper(b1, b2, a1, a2);
        const double* s1 = a_steeper ? a1 : b1;
        const double* s2 = a_steeper ? a2 : b2;
        return segment_x_at_y(s1, s2, out[1], &out[0]) != 0 ? -2 : 1;
    };
    const bool y_first = cx < cy;
    const int first = y_first ? along_y() : along_x();
    if (first < -1) return -2;
    if (first == 1) return 1;
    const int second = y_first ? along_x() : along_y();
    if (second < -1) return -2;
    if (first == second) return first;
    return first < 0 || second < 0 ? -1 : 1;
}

int cross_general_horizontal(const double* a1, const double* a2, const double* h1, const double* h2,
                             const double* x0, const double* x1, double* out) {
    const int r = cross_solve_x(x0, x1, a1, a2, h1, h2, &out[0]);
    if (r == 1) out[1] = h1[1];
    return r;
}

int cross_general_vertical(const double* a1, const double* a2, const double* v1, const double* v2,
                           const double* y0, const double* y1, double* out) {
    const int r = cross_solve_y(y0, y1, a1, a2, v1, v2, &out[1]);
    if (r == 1) out[0] = v1[0];
    return r;
}

int segments_cross_point(const double* a1, const double* a2, const double* b1, const double* b2,
                         const seg_window* window, double* out) {
    const std::uint32_t ca = direction_class(segment_direction_code(a1, a2));
    const std::uint32_t cb = direction_class(segment_direction_code(b1, b2));
    if (general_class(ca) && general_class(cb)) {
        return cross_general_pair(a1, a2, b1, b2, window, out);
    }
    // A point meeting a segment has no single crossing.
    if (ca == edge_zero_length || cb == edge_zero_length) return -1;
    if (general_class(ca) && cb == edge_horizontal) {
        return cross_general_horizontal(a1, a2, b1, b2, window->min_x, window->max_x, out);
    }
    if (ca == edge_horizontal && general_class(cb)) {
        return cross_general_horizontal(b1, b2, a1, a2, window->min_x, window->max_x, out);
    }
    if (general_class(ca) && cb == edge_vertical) {
        return cross_general_vertical(a1, a2, b1, b2, window->min_y, window->max_y, out);
    }
    if (ca == edge_vertical && general_class(cb)) {
        return cross_general_vertical(b1, b2, a1, a2, window->min_y, window->max_y, out);
    }
    if (ca == cb) return -1;  // collinear horizontals or verticals
    // A horizontal and a vertical meet at their corner.
    out[0] = ca == edge_vertical ? a1[0] : b1[0];
    out[1] = ca == edge_horizontal ? a1[1] : b1[1];
    return 1;
}

}  // namespace tarnwick
