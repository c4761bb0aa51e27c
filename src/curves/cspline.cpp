// Chain spline fit, its two NC text writers, the point collector and the value stack.
//
// The fit is the classic C1 cubic Hermite spline whose slopes m_k solve the continuity of the
// second derivative at every inner point (a tridiagonal system, cyclic for a closed chain).
// With increments h_k and slopes δ_k = (P_k - P_{k-1}) / h_k, row k reads
//     λ_k m_{k-1} + 2 m_k + μ_k m_{k+1} = 3 (λ_k δ_k + μ_k δ_{k+1}),
//     λ_k = h_{k+1} / (h_k + h_{k+1}),  μ_k = h_k / (h_k + h_{k+1}).
// An open chain ends with 2 m_0 + m_1 = 1.5 δ_1 and m_{N-2} + 2 m_{N-1} = 3 δ_{N-1}; the first
// row keeps its factor 1.5, which makes a two-point chain start with slope 0.
#include "curves/cspline.h"

#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/capacity.h"

namespace tarnwick {
namespace {

// Turns a chain of points into cubic segments and writes them as NC program text in one of two
// forms. Points are gathered in a collector, spline_fit_chain drops near duplicates, solves the
// slopes axis by axis and stores four coefficients per segment for a local parameter from 0 to 1,
// and a writer prints them before the spline is freed. The D_SPLINE form also needs the parameter
// as a function of arc length, which is fitted per segment. The value stack is separate from all
// this and lives in file-wide state.
struct value_entry {
    std::int32_t code;
    double value;
};

constinit std::array<value_entry, value_stack_size> g_value_stack{};
// Index of the top entry, so -1 means empty and the stack is full at value_stack_size - 1.
constinit int g_value_stack_top = -1;
constinit value_entry g_value_stack_default{};

// The number of coefficients per axis, not the degree.
constexpr int cubic_order = 4;
constexpr int msg_class_error = 9;
constexpr int msg_class_info = 3;

double dist3(const vec3& a, const vec3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double coord(const vec3& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// Thomas algorithm without pivoting: sub[i] couples row i with i - 1, super[i] with i + 1.
// False when a pivot vanishes.
bool tridiagonal_solve(const std::vector<double>& sub, const std::vector<double>& diag,
                       const std::vector<double>& super, const std::vector<double>& rhs,
                       std::vector<double>& x, std::vector<double>& work) {
    const std::size_t n = diag.size();
    double pivot = diag[0];
    if (pivot == 0.0) return false;
    x[0] = rhs[0] / pivot;
    for (std::size_t j = 1; j < n; ++j) {
        // work[j] keeps the reduced upper entry of row j - 1 for the back substitution; the input
        // vectors stay unchanged and can be used for a second solve.
        work[j] = super[j - 1] / pivot;
        pivot = diag[j] - sub[j] * work[j];
        if (pivot == 0.0) return false;
        x[j] = (rhs[j] - sub[j] * x[j - 1]) / pivot;
    }
    // The decrement in the condition makes the unsigned index run from n - 2 down to 0 and skips
    // the loop for a single row.
    for (std::size_t j = n - 1; j-- > 0;) x[j] -= work[j + 1] * x[j + 1];
    return true;
}

// A tridiagonal system with the two corner entries top_right (row 0, column n - 1) and
// bottom_left (row n - 1, column 0), n >= 3, by the Sherman-Morrison correction of the
// tridiagonal solution.
bool cyclic_solve(const std::vector<double>& sub, std::vector<double> diag,
                  const std::vector<double>& super, double top_right, double bottom_left,
                  const std::vector<double>& rhs, std::vector<double>& x) {
    const std::size_t n = diag.size();
    std::vector<double> work(n, 0.0), z(n, 0.0), u(n, 0.0);
    // The opposite sign to diag[0] makes the changed first entry twice the old one instead of
    // cancelling it. With diagonal 2 and both corners 0.5, gamma is -2, the first entry becomes 4
    // and the last 2.125.
    const double gamma = -diag[0];
    diag[0] -= gamma;
    diag[n - 1] -= bottom_left * top_right / gamma;
    if (!tridiagonal_solve(sub, diag, super, rhs, x, work)) return false;
    // The corners are written as the product of the column (gamma, 0, ..., bottom_left) and the
    // row (1, 0, ..., top_right / gamma). The diagonal changes above subtract that product's
    // share, so the plain tridiagonal solver can do both solves.
    u[0] = gamma;
    u[n - 1] = bottom_left;
    if (!tridiagonal_solve(sub, diag, super, u, z, work)) return false;
    const double denominator = 1.0 + z[0] + top_right * z[n - 1] / gamma;
    // A zero here means the full cyclic matrix is singular although the tridiagonal part could be
    // solved.
    if (denominator == 0.0) return false;
    const double factor = (x[0] + top_right * x[n - 1] / gamma) / denominator;
    for (std::size_t i = 0; i < n; ++i) x[i] -= factor * z[i];
    return true;
}

// Gauss-Jordan elimination with full pivoting of an n x n system (n <= 3) in place; the
// solution ends in rhs. False when a pivot falls below tol.
template <std::size_t N>
bool gauss_jordan(std::array<std::array<double, N>, N>& a, std::array<double, N>& rhs,
                  std::size_t n, double tol) {
    // Records which unknown each column stands for, because the column swaps below change their
    // order.
    std::array<std::size_t, N> column{};
    for (std::size_t i = 0; i < n; ++i) column[i] = i;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pr = k, pc = k;
        for (std::size_t i = k; i < n; ++i) {
            for (std::size_t j = k; j < n; ++j) {
                if (std::fabs(a[i][j]) > std::fabs(a[pr][pc])) {
                    pr = i;
                    pc = j;
                }
            }
        }
        // The largest remaining entry is already too small, so the system counts as singular. The
        // matrix and rhs have been overwritten by then and hold no usable result.
        if (std::fabs(a[pr][pc]) < tol) return false;
        std::swap(a[k], a[pr]);
        std::swap(rhs[k], rhs[pr]);
        for (std::size_t i = 0; i < n; ++i) std::swap(a[i][k], a[i][pc]);
        std::swap(column[k], column[pc]);
        const double p = a[k][k];
        for (std::size_t j = 0; j < n; ++j) a[k][j] /= p;
        rhs[k] /= p;
        for (std::size_t i = 0; i < n; ++i) {
            // Rows above the pivot are cleared as well as those below, so no back substitution is
            // needed.
            if (i == k) continue;
            const double f = a[i][k];
            if (f == 0.0) continue;
            for (std::size_t j = 0; j < n; ++j) a[i][j] -= f * a[k][j];
            rhs[i] -= f * rhs[k];
        }
    }
    std::array<double, N> out{};
    // Puts the values back in the original order: if columns 0 and 2 were swapped, column[0] is 2
    // and rhs[0] belongs to unknown 2.
    for (std::size_t i = 0; i < n; ++i) out[column[i]] = rhs[i];
    rhs = out;
    return true;
}

// The slope equations of one axis. Kept points K[0..N-1], increments h[1..N-1].
struct slope_system {
    // Both vectors are borrowed and have to outlive the system. h[0] is a placeholder, so h[k]
    // belongs to the piece from K[k - 1] to K[k].
    const std::vector<vec3>& K;
    const std::vector<double>& h;
    bool closed;

    // The shorter neighbour gets the larger weight: with increments 1 and 3, lambda is 0.75 for
    // the slope over 1 and mu is 0.25 for the slope over 3. A vanishing sum gives 0 instead of a
    // division by almost nothing.
    double lambda(double hk, double hk1) const {
        const double s = hk + hk1;
        return s < cspline_weight_tol ? 0.0 : hk1 / s;
    }
    double mu(double hk, double hk1) const {
        const double s = hk + hk1;
        return s < cspline_weight_tol ? 0.0 : hk / s;
    }
    // Needs k >= 1. The division holds because points too close to their predecessor are dropped
    // before the increments are formed.
    double delta(int axis, std::size_t k) const {
        return (coord(K[k], axis) - coord(K[k - 1], axis)) / h[k];
    }

    // Slopes m[0..N-1] of the axis; false when the system cannot be solved.
    bool solve(int axis, std::vector<double>& m) const {
        const std::size_t N = K.size();
        return closed ? solve_closed(axis, m, N) : solve_open(axis, m, N);
    }

    bool solve_open(int axis, std::vector<double>& m, std::size_t N) const {
        std::vector<double> sub(N, 0.0), diag(N, 2.0), super(N, 0.0), rhs(N, 0.0), work(N, 0.0);
        super[0] = 1.0;
        // For two points one unit apart with increment 1, the rows are 2 m0 + m1 = 1.5 and m0 + 2
        // m1 = 3, which gives m0 = 0 and m1 = 1.5.
        rhs[0] = 1.5 * delta(axis, 1);
        // Empty for two points, where the two end rows are the whole system.
        for (std::size_t k = 1; k + 1 < N; ++k) {
            const double l = lambda(h[k], h[k + 1]);
            const double u = mu(h[k], h[k + 1]);
            sub[k] = l;
            super[k] = u;
            rhs[k] = 3.0 * (l * delta(axis, k) + u * delta(axis, k + 1));
        }
        sub[N - 1] = 1.0;
        rhs[N - 1] = 3.0 * delta(axis, N - 1);
        return tridiagonal_solve(sub, diag, super, rhs, m, work);
    }

    // Unknowns m_1 .. m_{N-1} (index j - 1), m_0 = m_{N-1}.
    bool solve_closed(int axis, std::vector<double>& m, std::size_t N) const {
        const std::size_t n = N - 1;
        std::vector<double> sub(n, 0.0), diag(n, 2.0), super(n, 0.0), rhs(n, 0.0), x(n, 0.0);
        double top_right = 0.0, bottom_left = 0.0;
        for (std::size_t k = 1; k + 1 < N; ++k) {
            const double l = lambda(h[k], h[k + 1]);
            const double u = mu(h[k], h[k + 1]);
            if (k == 1) {
                // Row 1 refers to m_0, which is the same unknown as m_{N-1}, so its weight belongs
                // in the last column.
                top_right = l;
            } else {
                sub[k - 1] = l;
            }
            super[k - 1] = u;
            rhs[k - 1] = 3.0 * (l * delta(axis, k) + u * delta(axis, k + 1));
        }
        // Row N - 1 wraps to m_1 with the increments h_{N-1} and h_1.
        const double hl = h[N - 1], h1 = h[1];
        const double l = lambda(hl, h1);
        const double u = mu(hl, h1);
        if (N >= 3) sub[n - 1] = l;
        bottom_left = u;
        // The piece after the last point leads to K[1], since K[0] and K[N - 1] are the same place
        // up to the closing tolerance.
        rhs[n - 1] = 3.0 * (l * delta(axis, N - 1) +
                            u * (coord(K[1], axis) - coord(K[N - 1], axis)) / h1);
        if (n >= 3) {
            if (!cyclic_solve(sub, diag, super, top_right, bottom_left, rhs, x)) return false;
        } else {
            // One or two unknowns: the corner entries fall onto the ordinary ones.
            std::array<std::array<double, 2>, 2> a{};
            std::array<double, 2> r{};
            for (std::size_t i = 0; i < n; ++i) {
                a[i][i] += diag[i];
                r[i] = rhs[i];
            }
            if (n == 1) {
                a[0][0] += l + u;  // m_0 and m_1 are both the one unknown
            } else {
                // With two unknowns, the neighbours before and after a point are the same one, so
                // both weights add up. Equal increments give 0.5 + 0.5 = 1 off the diagonal.
                a[0][1] += super[0] + top_right;
                a[1][0] += sub[1] + bottom_left;
            }
            // The tolerance is the smallest normal double, so practically only a zero pivot is
            // refused.
            if (!gauss_jordan(a, r, n, std::numeric_limits<double>::min())) return false;
            for (std::size_t i = 0; i < n; ++i) x[i] = r[i];
        }
        for (std::size_t j = 1; j < N; ++j) m[j] = x[j - 1];
        // The shared slope at both ends makes the closed curve pass its joint smoothly.
        m[0] = m[N - 1];
        return true;
    }
};

void no_memory() { (void)msg_printf_double(msg_class_error, "*** ERROR : NO MEMORY", 0.0); }

// Returns a complete spline or null. The zeroed struct lets cubic_segments_free clean up after a
// failure at any stage, and there is one knot more than there are segments.
cubic3d* cubic_alloc(std::int32_t count) {
    auto* s = static_cast<cubic3d*>(mem_alloc_zero(sizeof(cubic3d)));
    if (s == nullptr) return nullptr;
    s->knots = capacity_alloc<double>(count + 1);
    s->segments = capacity_alloc<cubic_segment>(count);
    if (s->knots == nullptr || s->segments == nullptr) {
        cubic_segments_free(s);
        return nullptr;
    }
    // Set only once the segment array exists, because cubic_segments_free walks this many entries.
    // After a failure in the loop it also visits segments not yet filled, so their pointers have
    // to be null.
    s->count = count;
    for (std::int32_t i = 0; i < count; ++i) {
        cubic_segment& seg = s->segments[i];
        seg.order = cubic_order;
        seg.x = capacity_alloc<double>(cubic_order);
        seg.y = capacity_alloc<double>(cubic_order);
        seg.z = capacity_alloc<double>(cubic_order);
        if (seg.x == nullptr || seg.y == nullptr || seg.z == nullptr) {
            cubic_segments_free(s);
            return nullptr;
        }
    }
    return s;
}

// Evaluates by Horner's rule for s from 0 to 1: s = 0 gives c[0], and s = 1 gives the sum of the
// coefficients.
double segment_eval(const double* c, double s) { return ((c[3] * s + c[2]) * s + c[1]) * s + c[0]; }

std::string fixed(double v, int decimals, int width = 0) {
    char text[num_fixed_size];
    num_fixed(text, sizeof text, v, decimals, width);
    return text;
}

std::string coefficient_line(double a, double b, double c, double d) {
    return fixed(a, 4) + " " + fixed(b, 4) + " " + fixed(c, 4) + " " + fixed(d, 4);
}

void text_line(const std::string& line) { (void)nc_text_line(line.c_str()); }

void number_line(int n) { text_line(std::to_string(n)); }

// Writes the end value, then the quadratic and cubic coefficients. The linear one follows from
// these and the start point: for (1, 2, 3, -1) the text holds 5, 3 and -1, and 5 - 1 - 3 + 1 gives
// back 2.
std::string poly_axis(const char* name, const double* c) {
    return std::string("PO[") + name + "]=(" + fixed(c[0] + c[1] + c[2] + c[3], 4, 7) + "," +
           fixed(c[2], 4, 7) + "," + fixed(c[3], 4, 7) + ")";
}

bool collector_usable(const point_collector* c) { return c != nullptr && c->points != nullptr; }

}  // namespace

// Moves only the top index; both arguments are ignored and old entries are overwritten by later
// pushes.
void value_stack_reset(double, int) { g_value_stack_top = -1; }

int value_stack_push(double value, int code) {
    // A full stack refuses the value and stays unchanged.
    if (g_value_stack_top + 1 >= value_stack_size) return -1;
    ++g_value_stack_top;
    g_value_stack[static_cast<std::size_t>(g_value_stack_top)] = value_entry{code, value};
    return 1;
}

// Either output may be null when the caller does not need it; the entry is removed all the same.
// On an empty stack the outputs are left untouched.
int value_stack_pop(double* value, int* code) {
    if (g_value_stack_top < 0) return -1;
    const value_entry& e = g_value_stack[static_cast<std::size_t>(g_value_stack_top)];
    if (value != nullptr) *value = e.value;
    if (code != nullptr) *code = e.code;
    --g_value_stack_top;
    return 1;
}

void value_stack_default_set(double value, int code) { g_value_stack_default = value_entry{code, value}; }

point_collector* point_collector_new(std::int32_t capacity) {
    auto* c = static_cast<point_collector*>(mem_alloc_zero(sizeof(point_collector)));
    if (c == nullptr) return nullptr;
    // Zero and negative capacities become 1, so that the points array exists and the collector
    // passes collector_usable.
    if (capacity < 1) capacity = 1;
    c->points = capacity_alloc<vec3>(capacity);
    if (c->points == nullptr) {
        sys_free(c);
        return nullptr;
    }
    c->capacity = capacity;
    return c;
}

void point_collector_free(point_collector* collector) {
    if (collector == nullptr) return;
    sys_free(collector->points);
    sys_free(collector);
}

int point_collector_add(point_collector* collector, const vec3& point) {
    if (!collector_usable(collector)) return -1;
    if (collector->count >= collector->capacity) {
        // Keeps the addition below from overflowing the 32-bit count.
        if (collector->capacity > std::numeric_limits<std::int32_t>::max() - point_collector_growth)
            return -1;
        const std::int32_t grown = collector->capacity + point_collector_growth;
        if (!capacity_realloc(&collector->points, grown)) return -1;
        // Updated only after the reallocation has succeeded, so capacity does not claim more room
        // than there is.
        collector->capacity = grown;
    }
    collector->points[collector->count++] = point;
    return 1;
}

// Fits with chord length increments. Fewer than two distinct points, or no memory, leave the fit
// null; nothing is written then and the result is still 1.
int point_collector_spline(const point_collector* collector, double feed) {
    if (!collector_usable(collector)) return -1;
    cubic3d* s = spline_fit_chain(collector->points, collector->count, 1);
    if (s != nullptr) (void)cspline_write_dspline(s, feed);
    cubic_segments_free(s);
    return 1;
}

// The same path as point_collector_spline, but the POLY text carries no feed, so that argument is
// ignored.
int point_collector_poly(const point_collector* collector, double) {
    if (!collector_usable(collector)) return -1;
    cubic3d* s = spline_fit_chain(collector->points, collector->count, 1);
    if (s != nullptr) (void)cspline_write_poly(s);
    cubic_segments_free(s);
    return 1;
}

cubic3d* spline_fit_chain(const vec3* points, std::int32_t count, int mode) {
    if (points == nullptr || count < 2) return nullptr;
    try {
        // Judged on the raw first and last points, before near duplicates are dropped.
        const bool closed = dist3(points[0], points[count - 1]) < cspline_closed_tol;
        std::vector<vec3> kept;
        std::vector<double> h;
        kept.reserve(static_cast<std::size_t>(count));
        h.reserve(static_cast<std::size_t>(count));
        kept.push_back(points[0]);
        // Placeholder that keeps h and kept at the same index.
        h.push_back(0.0);
        for (std::int32_t i = 1; i < count; ++i) {
            // Measured from the last kept point, not from the previous input point, so a run of
            // tiny steps still yields a point once it has moved far enough.
            const double d = dist3(kept.back(), points[i]);
            if (d <= cspline_keep_tol) continue;
            kept.push_back(points[i]);
            // Mode 0 spaces the parameter evenly, mode 2 by the root of the chord and any other
            // mode by the chord itself: a chord of 4 gives 1, 2 or 4.
            h.push_back(mode == 0 ? 1.0 : (mode == 2 ? std::sqrt(d) : d));
        }
        const std::size_t N = kept.size();
        if (N < 2) return nullptr;
        const slope_system system{kept, h, closed};
        std::array<std::vector<double>, 3> m;
        // The axes share the increments but are solved independently, so an unsolvable axis does
        // not affect the other two.
        for (int axis = 0; axis < 3; ++axis) {
            m[static_cast<std::size_t>(axis)].assign(N, 0.0);
            // An unsolvable system keeps the slopes 0 (straight pieces with eased ends).
            if (!system.solve(axis, m[static_cast<std::size_t>(axis)]))
                m[static_cast<std::size_t>(axis)].assign(N, 0.0);
        }
        cubic3d* s = cubic_alloc(static_cast<std::int32_t>(N - 1));
        if (s == nullptr) {
            no_memory();
            return nullptr;
        }
        s->knots[0] = 0.0;
        for (std::size_t k = 0; k + 1 < N; ++k) {
            const double hk = h[k + 1];
            s->knots[k + 1] = s->knots[k] + hk;
            cubic_segment& seg = s->segments[k];
            double* c[3] = {seg.x, seg.y, seg.z};
            for (std::size_t a = 0; a < 3; ++a) {
                const double p0 = coord(kept[k], static_cast<int>(a));
                const double p1 = coord(kept[k + 1], static_cast<int>(a));
                const double m0 = m[a][k], m1 = m[a][k + 1];
                c[a][0] = p0;
                c[a][1] = hk * m0;
                // The slope refers to the increment hk while the segment runs from 0 to 1, hence
                // the factor hk. With p0 = 0, p1 = 1, hk = 1 and slopes 0 and 1.5, the
                // coefficients are 0, 0, 1.5 and -0.5, whose sum is the end value 1.
                c[a][2] = 3.0 * (p1 - p0) - hk * (2.0 * m0 + m1);
                c[a][3] = 2.0 * (p0 - p1) + hk * (m0 + m1);
            }
        }
        return s;
    } catch (const std::bad_alloc&) {
        // The spline is allocated after the vectors have been filled and nothing throws beyond
        // that point, so no spline is lost here.
        no_memory();
        return nullptr;
    }
}

// Accepts null and half-built splines. The coefficient arrays go first because their pointers are
// stored in the segment array.
void cubic_segments_free(cubic3d* spline) {
    if (spline == nullptr) return;
    if (spline->segments != nullptr) {
        for (std::int32_t i = 0; i < spline->count; ++i) {
            sys_free(spline->segments[i].x);
            sys_free(spline->segments[i].y);
            sys_free(spline->segments[i].z);
        }
    }
    sys_free(spline->segments);
    sys_free(spline->knots);
    sys_free(spline);
}

void cspline_reparametrise(const cubic_segment& segment, double* sl, double reparam[4]) {
    constexpr int last = cspline_arc_samples - 1;
    std::array<double, cspline_arc_samples> s{}, t{};
    vec3 previous{segment.x[0], segment.y[0], segment.z[0]};
    for (int i = 1; i <= last; ++i) {
        const double ti = static_cast<double>(i) / last;
        const vec3 p{segment_eval(segment.x, ti), segment_eval(segment.y, ti),
                     segment_eval(segment.z, ti)};
        t[static_cast<std::size_t>(i)] = ti;
        // The arc length is the running sum of chords between the samples, so it comes out
        // slightly short on a curved segment.
        s[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i - 1)] + dist3(previous, p);
        previous = p;
    }
    const double length = s[last];
    *sl = length;
    (void)msg_printf_double(msg_class_info, "* sl = %lf", length);
    // Sums S_j of s^j (j = 3 .. 6) and T_j of t s^j (j = 2, 3).
    std::array<double, 7> S{};
    double T2 = 0.0, T3 = 0.0;
    for (std::size_t i = 0; i <= last; ++i) {
        double power = 1.0;
        for (std::size_t j = 0; j <= 6; ++j) {
            S[j] += power;
            if (j == 2) T2 += t[i] * power;
            if (j == 3) T3 += t[i] * power;
            power *= s[i];
        }
    }
    // Fits t = a s + b s^2 + c s^3. The first row forces t = 1 at the full length, so consecutive
    // segments join without a jump; the other two are the least squares conditions for b and c.
    std::array<std::array<double, 3>, 3> a{{{length, length * length, length * length * length},
                                            {S[3], S[4], S[5]},
                                            {S[4], S[5], S[6]}}};
    std::array<double, 3> rhs{1.0, T2, T3};
    reparam[0] = 0.0;
    // If the fit is singular, t grows in proportion to the length: 0.5 per unit for a length of 2.
    // A segment without length gets zeros.
    if (gauss_jordan(a, rhs, 3, cspline_pivot_tol)) {
        reparam[1] = rhs[0];
        reparam[2] = rhs[1];
        reparam[3] = rhs[2];
    } else {
        reparam[1] = length > 0.0 ? 1.0 / length : 0.0;
        reparam[2] = reparam[3] = 0.0;
    }
}

int cspline_write_dspline(const cubic3d* spline, double feed) {
    if (spline == nullptr) return 1;
    // All number pairs are listed before any data. Segment i owns the numbers 2i and 2i + 1, so
    // segment 3 has 6 and 7.
    for (std::int32_t i = 0; i < spline->count; ++i)
        text_line("#D_SPLINE[" + std::to_string(2 * i) + "," + std::to_string(2 * i + 1) + "]");
    text_line("(------ DATA -----)");
    for (std::int32_t i = 0; i < spline->count; ++i) {
        const cubic_segment& seg = spline->segments[i];
        // The later code reads four coefficients per axis, so any other order stops the output.
        // The lines written so far remain.
        if (seg.order != cubic_order) {
            (void)msg_printf_int(msg_class_error, "Spline ist nicht kubisch : %d", seg.order);
            return 1;
        }
        double sl = 0.0;
        double reparam[4];
        cspline_reparametrise(seg, &sl, reparam);
        number_line(2 * i);
        text_line("t" + fixed(0.0, 4));
        for (const double* c : {seg.x, seg.y, seg.z}) text_line(coefficient_line(c[0], c[1], c[2], c[3]));
        text_line("t" + fixed(1.0, 4));
        // The order of the lines is fixed: arc length, then the polynomial from arc length to
        // parameter, then the feed.
        text_line(fixed(sl, 4));
        text_line(coefficient_line(reparam[0], reparam[1], reparam[2], reparam[3]));
        text_line("F" + fixed(feed, 4));
        // The second block of the pair is constant: its three components are 0, 0 and 1 along the
        // whole segment.
        number_line(2 * i + 1);
        text_line(coefficient_line(0, 0, 0, 0));
        text_line(coefficient_line(0, 0, 0, 0));
        text_line(coefficient_line(1, 0, 0, 0));
    }
    return 1;
}

int cspline_write_poly(const cubic3d* spline) {
    if (spline == nullptr || spline->count < 1) return 1;
    const cubic_segment& first = spline->segments[0];
    // A POLY block gives no start point, so the tool is first moved to the start of the first
    // segment. The order check makes sure that a constant coefficient exists.
    if (first.order >= 1) {
        text_line("G1 X" + fixed(first.x[0], 3) + " Y" + fixed(first.y[0], 3) + " Z" +
                  fixed(first.z[0], 3));
    }
    for (std::int32_t i = 0; i < spline->count; ++i) {
        const cubic_segment& seg = spline->segments[i];
        if (seg.order != cubic_order) {
            (void)msg_printf_int(msg_class_error, "Spline ist nicht kubisch : %d", seg.order);
            return 1;
        }
        // POLY is modal, so the first line switches it on and the later ones need just their
        // coefficients. Each segment starts where the previous one ended.
        text_line((i == 0 ? "POLY " : "") + poly_axis("X", seg.x) + poly_axis("Y", seg.y) +
                  poly_axis("Z", seg.z));
    }
    return 1;
}

}  // namespace tarnwick
