// Cubic spline by chord length. For each coordinate the slopes m_k (derivatives by chord
// length at the kept points) solve the tridiagonal system of a C2 spline with natural ends:
//   2 m_0 + m_1 = 3 (P_1 - P_0) / h_1
//   lambda_k m_{k-1} + 2 m_k + mu_k m_{k+1} = 3 (lambda_k d_k + mu_k d_{k+1})
//   m_{N-2} + 2 m_{N-1} = 3 d_{N-1}
// with d_k = (P_k - P_{k-1}) / h_k, lambda_k = h_{k+1} / (h_k + h_{k+1}), mu_k = h_k / (..).
// Forward elimination keeps m_k = a_k m_{k+1} + b_k; back substitution then gives the slopes.
// The Hermite form of segment k in s = (t - t_k) / h over [0, 1] gives the coefficients
// c0 = P_k, c1 = h m_k, c2 = 3 (P_{k+1} - P_k) - h (2 m_k + m_{k+1}),
// c3 = 2 (P_k - P_{k+1}) + h (m_k + m_{k+1}).
#include "curves/spline2d.h"

#include <cmath>
#include <new>
#include <vector>

#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/capacity.h"

namespace tarnwick {
namespace {

constinit spline2d* g_spline_current = nullptr;

// Slopes of one coordinate (values v at the kept points, chords h[1..N-1]) into m.
void solve_slopes(const std::vector<double>& v, const std::vector<double>& h, std::vector<double>& a,
                  std::vector<double>& b, std::vector<double>& m) {
    const std::size_t n = v.size();
    a[0] = -0.5;
    b[0] = 1.5 * (v[1] - v[0]) / h[1];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        double lambda = 0.0;
        double mu = 0.0;
        const double sum = h[k] + h[k + 1];
        if (!(sum < spline_chord_sum_min)) {
            lambda = h[k + 1] / sum;
            mu = h[k] / sum;
        }
        const double r = lambda * (v[k] - v[k - 1]) / h[k] + mu * (v[k + 1] - v[k]) / h[k + 1];
        const double denom = lambda * a[k - 1] + 2.0;
        a[k] = -mu / denom;
        b[k] = (3.0 * r - lambda * b[k - 1]) / denom;
    }
    // Last row: lambda 1, mu 0.
    const std::size_t last = n - 1;
    const double r = (v[last] - v[last - 1]) / h[last];
    const double denom = a[last - 1] + 2.0;
    a[last] = 0.0;
    b[last] = (3.0 * r - b[last - 1]) / denom;
    m[last] = b[last];
    for (std::size_t k = last; k-- > 0;) m[k] = a[k] * m[k + 1] + b[k];
}

void fill_coefficients(double* c, double p0, double p1, double h, double m0, double m1) {
    c[0] = p0;
    c[1] = h * m0;
    c[2] = 3.0 * (p1 - p0) - h * (2.0 * m0 + m1);
    c[3] = 2.0 * (p0 - p1) + h * (m0 + m1);
}

// The record with its arrays, all zeroed; null (nothing left allocated) when memory runs out.
spline2d* spline_alloc(int segments) {
    auto* s = static_cast<spline2d*>(mem_alloc_zero(sizeof(spline2d)));
    if (s == nullptr) return nullptr;
    s->knots = capacity_alloc<double>(segments + 1);
    s->segments = capacity_alloc<spline_segment>(segments);
    if (s->knots == nullptr || s->segments == nullptr) {
        spline_free(s);
        return nullptr;
    }
    s->count = static_cast<std::int16_t>(segments);
    for (int k = 0; k < segments; ++k) {
        spline_segment& seg = s->segments[k];
        seg.order = spline_order;
        seg.x = capacity_alloc<double>(spline_order);
        seg.y = capacity_alloc<double>(spline_order);
        if (seg.x == nullptr || seg.y == nullptr) {
            spline_free(s);
            return nullptr;
        }
    }
    return s;
}

double horner(const double* c, double s) { return ((c[3] * s + c[2]) * s + c[1]) * s + c[0]; }
double horner_deriv(const double* c, double s) { return c[1] + 2.0 * c[2] * s + 3.0 * c[3] * s * s; }

}  // namespace

spline2d* spline_build(const pt2* points, int count) {
    if (points == nullptr || count < 2) return nullptr;
    std::vector<pt2> kept;
    std::vector<double> h, xs, ys, a, b, mx, my;
    try {
        if (!capacity_reserve(kept, static_cast<std::size_t>(count))) throw std::bad_alloc();
        kept.push_back(points[0]);
        for (int i = 1; i < count; ++i) {
            if (vec2_dist(&kept.back(), &points[i]) > spline_keep_dist) kept.push_back(points[i]);
        }
        const std::size_t n = kept.size();
        for (std::vector<double>* v : {&h, &xs, &ys, &a, &b, &mx, &my}) v->assign(n, 0.0);
    } catch (const std::bad_alloc&) {
        msg_double(spline_msg_class, spline_msg_no_memory, "* Fehler: Kein Speicher verfuegbar", 0.0);
        return nullptr;
    }
    const std::size_t n = kept.size();
    // The segment count is a 16-bit field.
    if (n < 2 || n > static_cast<std::size_t>(spline_max_points)) return nullptr;
    for (std::size_t k = 0; k < n; ++k) {
        xs[k] = kept[k].x;
        ys[k] = kept[k].y;
        if (k > 0) h[k] = vec2_dist(&kept[k - 1], &kept[k]);
    }
    solve_slopes(xs, h, a, b, mx);
    solve_slopes(ys, h, a, b, my);

    const int segments = static_cast<int>(n) - 1;
    spline2d* s = spline_alloc(segments);
    if (s == nullptr) return nullptr;
    s->knots[0] = 0.0;
    for (int k = 0; k < segments; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const double hk = h[i + 1];
        fill_coefficients(s->segments[k].x, xs[i], xs[i + 1], hk, mx[i], mx[i + 1]);
        fill_coefficients(s->segments[k].y, ys[i], ys[i + 1], hk, my[i], my[i + 1]);
        s->knots[k + 1] = s->knots[k] + hk;
    }
    g_spline_current = s;
    return s;
}

void spline_free(spline2d* spline) {
    if (spline == nullptr) return;
    if (g_spline_current == spline) g_spline_current = nullptr;
    if (spline->segments != nullptr) {
        for (int k = 0; k < spline->count; ++k) {
            sys_free(spline->segments[k].x);
            sys_free(spline->segments[k].y);
        }
    }
    sys_free(spline->segments);
    sys_free(spline->knots);
    sys_free(spline);
}

const spline2d* spline_current() { return g_spline_current; }
void spline_current_clear() { g_spline_current = nullptr; }

void spline_segment_point(const spline_segment* segment, double s, pt2* out) {
    *out = pt2{horner(segment->x, s), horner(segment->y, s)};
}

void spline_segment_tangent(const spline_segment* segment, double s, pt2* out) {
    *out = pt2{horner_deriv(segment->x, s), horner_deriv(segment->y, s)};
}

int spline_eval(const spline2d* spline, double t, pt2* out_point, pt2* out_deriv) {
    if (spline == nullptr || spline->count < 1) return -1;
    // Past the last knot the last segment stands (never read beyond the segment array).
    int i = 0;
    while (i < spline->count - 1 && !(t <= spline->knots[i + 1])) ++i;
    const double s = (t - spline->knots[i]) / (spline->knots[i + 1] - spline->knots[i]);
    if (!(s >= 0.0)) return -1;
    spline_segment_point(&spline->segments[i], s, out_point);
    spline_segment_tangent(&spline->segments[i], s, out_deriv);
    return 1;
}

int spline_current_eval(double t, pt2* out_point, pt2* out_tangent) {
    *out_point = pt2{0, 0};
    *out_tangent = pt2{0, 0};
    if (g_spline_current == nullptr) {
        msg_printf_double(spline_msg_trace_class, "* Create Spline first", 0.0);
        return -1;
    }
    pt2 deriv{0, 0};
    if (spline_eval(g_spline_current, t, out_point, &deriv) != 1) return -1;
    const double len = std::hypot(deriv.x, deriv.y);
    if (!(len >= spline_tangent_min)) return -1;
    *out_tangent = pt2{deriv.x / len, deriv.y / len};
    return 1;
}

int curve_spline_line(const profile_curve* curve, double t, pt2* out_a, pt2* out_b) {
    if (curve == nullptr || curve->kind_data == nullptr) return -1;
    const auto* data = static_cast<const normal_line_data*>(curve->kind_data);
    const profile_curve* base = data->base;
    if (base == nullptr) return -1;
    pt2 p{0, 0};
    pt2 tangent{0, 0};
    if (spline_current_eval(t, &p, &tangent) != 1) return -1;
    const pt2 normal{-tangent.y, tangent.x};
    pt2 q{0, 0};
    if (pcurve_eval(base, t, &q, nullptr) < 0) return -1;
    const double a = vec2_dist(&q, &p);
    const double from = base->offset_start - a;
    const double to = base->offset_end + a;
    *out_a = pt2{p.x + from * normal.x, p.y + from * normal.y};
    *out_b = pt2{p.x + to * normal.x, p.y + to * normal.y};
    return 0;
}

namespace {

// Puts the normal line at t into the curve's two points; -1 leaves the curve unchanged.
int place_normal_line(profile_curve* curve, double t) {
    pt2 a{0, 0};
    pt2 b{0, 0};
    if (curve_spline_line(curve, t, &a, &b) != 0) return -1;
    if (curve->points == nullptr || curve->lengths == nullptr || curve->count < 2) return -1;
    curve->points[0] = a;
    curve->points[1] = b;
    const double len = vec2_dist(&a, &b);
    curve->lengths[0] = 0.0;
    curve->lengths[1] = len;
    curve->start = 0.0;
    curve->end = len;
    return 0;
}

}  // namespace

int curve_spline_advance(profile_curve* curve, double d) {
    if (curve == nullptr || !(std::fabs(d) >= spline_advance_min) || curve->kind_data == nullptr) return -1;
    auto* data = static_cast<normal_line_data*>(curve->kind_data);
    if (place_normal_line(curve, data->param + d) != 0) return -1;
    data->param += d;
    return 0;
}

int curve_spline_reset(profile_curve* curve) {
    if (curve == nullptr || curve->kind_data == nullptr) return -1;
    auto* data = static_cast<normal_line_data*>(curve->kind_data);
    if (data->base == nullptr) return -1;
    const double t = data->base->start;
    if (place_normal_line(curve, t) != 0) return -1;
    data->param = t;
    return 0;
}

}  // namespace tarnwick
