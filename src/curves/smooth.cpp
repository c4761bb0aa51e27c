// The smoothing fit by a primal-dual interior-point iteration, and the five-diagonal L D L^T
// factorisation it solves with.
//
// With g_i = Δmax / Δ_i (Δ_i = t_i - t_{i-1}), the weighted second difference at inner sample
// j is r_j = g_{j+1} (z_{j+1} - z_j) - g_j (z_j - z_{j-1}). The roughness Σ r_j² = zᵀ Q z with
// Q = Rᵀ R five-diagonal has the gradient 2 Q z; the Newton steps use 2 (I + Q) as Hessian (a
// proximal term keeps it regular) and stay in the band through the slacks s = z - l and
// p = u - z, whose duals w and v enter the diagonal as w / s + v / p.
#include "curves/smooth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"

namespace tarnwick {
namespace {

using vec = std::vector<double>;

// Five-diagonal symmetric matrix: a diagonal, b first and c second off-diagonal.
struct band {
    vec a, b, c;
    explicit band(std::size_t n) : a(n, 0.0), b(n, 0.0), c(n, 0.0) {}
};

// Q = Rᵀ R of the weighted second differences. From five samples on, the closed form of the
// entries; below that the rows of R are summed directly (the closed form assumes that every
// inner row has both neighbours).
band roughness(const double* t, std::size_t n) {
    band q(n);
    vec g(n, 0.0);
    double largest = 0.0;
    for (std::size_t i = 1; i < n; ++i) largest = std::max(largest, t[i] - t[i - 1]);
    for (std::size_t i = 1; i < n; ++i) g[i] = largest / (t[i] - t[i - 1]);
    if (n < 5) {
        for (std::size_t j = 1; j + 1 < n; ++j) {
            const double coef[3] = {g[j], -(g[j] + g[j + 1]), g[j + 1]};
            for (std::size_t r = 0; r < 3; ++r) {
                q.a[j - 1 + r] += coef[r] * coef[r];
                if (r < 2) q.b[j - 1 + r] += coef[r] * coef[r + 1];
            }
            q.c[j - 1] += coef[0] * coef[2];
        }
        return q;
    }
    q.a[0] = g[1] * g[1];
    q.a[1] = (g[1] + g[2]) * (g[1] + g[2]) + g[2] * g[2];
    for (std::size_t i = 2; i + 3 <= n; ++i)
        q.a[i] = 2.0 * (g[i] * g[i] + g[i] * g[i + 1] + g[i + 1] * g[i + 1]);
    q.a[n - 2] = (g[n - 2] + g[n - 1]) * (g[n - 2] + g[n - 1]) + g[n - 2] * g[n - 2];
    q.a[n - 1] = g[n - 1] * g[n - 1];
    q.b[0] = -g[1] * (g[1] + g[2]);
    for (std::size_t i = 1; i + 3 <= n; ++i) q.b[i] = -g[i + 1] * (g[i] + 2.0 * g[i + 1] + g[i + 2]);
    q.b[n - 2] = -g[n - 1] * (g[n - 2] + g[n - 1]);
    for (std::size_t i = 0; i + 2 < n; ++i) q.c[i] = g[i + 1] * g[i + 2];
    return q;
}

// out = M x for a five-diagonal symmetric M.
void band_product(const band& m, const vec& x, vec& out) {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
        double s = m.a[i] * x[i];
        if (i + 1 < n) s += m.b[i] * x[i + 1];
        if (i >= 1) s += m.b[i - 1] * x[i - 1];
        if (i + 2 < n) s += m.c[i] * x[i + 2];
        if (i >= 2) s += m.c[i - 2] * x[i - 2];
        out[i] = s;
    }
}

// Reciprocals; false when a value is below smooth_tiny in magnitude.
bool reciprocals(const vec& x, vec& out) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < smooth_tiny) return false;
        out[i] = 1.0 / x[i];
    }
    return true;
}

// min(start, x_i y_i) over all i.
double min_product(const vec& x, const vec& y, double start) {
    double m = start;
    for (std::size_t i = 0; i < x.size(); ++i) m = std::min(m, x[i] * y[i]);
    return m;
}

// Moves values outside [l, u] back in by the fraction of the band (0 puts them onto the
// bound); returns how many moved.
int push_into_band(vec& z, const vec& l, const vec& u, double fraction) {
    int moved = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        if (z[i] > u[i]) {
            z[i] = u[i] - fraction * (u[i] - l[i]);
            ++moved;
        } else if (z[i] < l[i]) {
            z[i] = l[i] + fraction * (u[i] - l[i]);
            ++moved;
        }
    }
    return moved;
}

// The interior-point iteration on z (starting at y) with the Hessian H = 2 (I + Q).
void iterate(const band& h, const vec& l, const vec& u, vec& z) {
    const std::size_t n = z.size();
    const int size = static_cast<int>(n);
    vec w(n, 1.0), v(n, 1.0), s(n), p(n), rs(n), rp(n), rw(n), rv(n), g(n), dz(n), dw(n), dv(n),
        minus_dz(n);
    band m(n);
    for (int iteration = 0; iteration < smooth_max_iterations; ++iteration) {
        if (push_into_band(z, l, u, smooth_band_push) > 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = z[i] - l[i];
            p[i] = u[i] - z[i];
        }
        if (!reciprocals(s, rs) || !reciprocals(p, rp)) break;
        // Gradient of the roughness: 2 Q z = H z - 2 z.
        band_product(h, z, g);
        for (std::size_t i = 0; i < n; ++i) {
            g[i] -= 2.0 * z[i];
            m.a[i] = h.a[i] + w[i] * rs[i] + v[i] * rp[i];
            dz[i] = -g[i];
        }
        m.b = h.b;
        m.c = h.c;
        if (band_system(0, size, m.a.data(), m.b.data(), m.c.data(), dz.data()) != 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            dw[i] = -w[i] * (1.0 + dz[i] * rs[i]);
            dv[i] = v[i] * (dz[i] * rp[i] - 1.0);
        }
        const auto [lo, hi] = std::minmax_element(dz.begin(), dz.end());
        if (std::fabs(*lo) < smooth_step_tol && std::fabs(*hi) < smooth_step_tol) break;
        if (!reciprocals(w, rw) || !reciprocals(v, rv)) break;
        for (std::size_t i = 0; i < n; ++i) minus_dz[i] = -dz[i];
        double step = min_product(dz, rs, 1000.0);
        step = min_product(minus_dz, rp, step);
        step = min_product(dw, rw, step);
        step = min_product(dv, rv, step);
        const double alpha = std::min(1.0, smooth_step_fraction / std::max(0.5, -step));
        for (std::size_t i = 0; i < n; ++i) {
            z[i] += alpha * dz[i];
            w[i] += alpha * dw[i];
            v[i] += alpha * dv[i];
        }
        if (std::fabs(alpha) < smooth_min_alpha) break;
        push_into_band(z, l, u, 0.0);
    }
}

}  // namespace

int smooth_fit(const double* t, const double* y, const double* dlo, const double* dhi, double* z,
               int n) {
    if (n < 2 || t == nullptr || y == nullptr || dlo == nullptr || dhi == nullptr || z == nullptr)
        return 0;
    for (int i = 1; i < n; ++i) {
        if (!(t[i] - t[i - 1] >= smooth_min_spacing)) return -1;
    }
    try {
        const auto count = static_cast<std::size_t>(n);
        vec zz(y, y + n), l(count), u(count);
        for (std::size_t i = 0; i < count; ++i) {
            l[i] = y[i] - dlo[i];
            u[i] = y[i] + dhi[i];
        }
        if (n >= 3) {
            band h = roughness(t, count);
            for (std::size_t i = 0; i < count; ++i) {
                h.a[i] = 2.0 * (1.0 + h.a[i]);
                h.b[i] *= 2.0;
                h.c[i] *= 2.0;
            }
            iterate(h, l, u, zz);
        }
        const int clamped = push_into_band(zz, l, u, 0.0);
        std::copy(zz.begin(), zz.end(), z);
        return clamped == 0 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

smooth_workspace* smooth_workspace_new(std::int32_t n) {
    if (n < 0 || n > std::numeric_limits<std::int32_t>::max() / 4) return nullptr;
    auto* w = static_cast<smooth_workspace*>(mem_alloc_zero(sizeof(smooth_workspace)));
    if (w == nullptr) return nullptr;
    w->capacity = 4 * n;
    w->count = n;
    w->x = capacity_alloc<double>(w->capacity);
    w->y = capacity_alloc<double>(w->capacity);
    w->lo = capacity_alloc<double>(w->capacity);
    w->hi = capacity_alloc<double>(w->capacity);
    w->flags = capacity_alloc<std::int32_t>(w->capacity);
    if (w->x == nullptr || w->y == nullptr || w->lo == nullptr || w->hi == nullptr ||
        w->flags == nullptr) {
        smooth_workspace_free(w);
        return nullptr;
    }
    return w;
}

void smooth_workspace_free(smooth_workspace* workspace) {
    if (workspace == nullptr) return;
    sys_free(workspace->x);
    sys_free(workspace->y);
    sys_free(workspace->lo);
    sys_free(workspace->hi);
    sys_free(workspace->flags);
    sys_free(workspace);
}

// Row i of L D Lᵀ: d_i = a_i - l1_{i-1}² d_{i-1} - l2_{i-2}² d_{i-2}, then the multipliers
// l1_i = (b_i - l2_{i-1} l1_{i-1} d_{i-1}) / d_i and l2_i = c_i / d_i.
int band_factor(int n, double* a, double* b, double* c) {
    if (n <= 2 || a == nullptr || b == nullptr || c == nullptr) return 1;
    if (a[0] == 0.0 && b[0] == 0.0 && c[0] == 0.0) return 3;
    if (std::fabs(a[0]) < band_pivot_tol * (std::fabs(a[0]) + std::fabs(b[0]) + std::fabs(c[0])))
        return 2;
    b[0] /= a[0];
    c[0] /= a[0];
    for (int i = 1; i < n; ++i) {
        const double t1 = b[i - 1] * b[i - 1] * a[i - 1];
        const double t2 = i >= 2 ? c[i - 2] * c[i - 2] * a[i - 2] : 0.0;
        const double d = a[i] - t1 - t2;
        if (!(std::fabs(d) >= band_pivot_tol * (std::fabs(a[i]) + std::fabs(t1) + std::fabs(t2))) ||
            d == 0.0)
            return 2;
        a[i] = d;
        if (i <= n - 2) b[i] = (b[i] - c[i - 1] * b[i - 1] * a[i - 1]) / d;
        if (i <= n - 3) c[i] /= d;
    }
    return 0;
}

int band_solve(int n, const double* a, const double* b, const double* c, double* r) {
    if (n <= 2 || a == nullptr || b == nullptr || c == nullptr || r == nullptr) return 1;
    r[1] -= b[0] * r[0];
    for (int i = 2; i < n; ++i) r[i] -= b[i - 1] * r[i - 1] + c[i - 2] * r[i - 2];
    for (int i = 0; i < n; ++i) {
        if (std::fabs(a[i]) < band_pivot_tol) return 2;
        r[i] /= a[i];
    }
    r[n - 2] -= b[n - 2] * r[n - 1];
    for (int i = n - 3; i >= 0; --i) r[i] -= b[i] * r[i + 1] + c[i] * r[i + 2];
    return 0;
}

int band_system(int mode, int n, double* a, double* b, double* c, double* r) {
    if (n < 3) return 1;
    if (mode < 0 || mode > 2) return 3;
    if (mode != 2) {
        const int f = band_factor(n, a, b, c);
        if (f != 0 || mode == 1) return f;
    }
    return band_solve(n, a, b, c, r);
}

}  // namespace tarnwick
