// The smoothing fit and the five-diagonal factorisation it is built on, with a dense solver
// as the oracle for the factorisation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "curves/smooth.h"

namespace {

using namespace tarnwick;

// Gaussian elimination with row exchange, then back substitution. Both arguments are taken by
// value, so the caller's matrix and right side survive. A singular matrix is not detected and
// would divide by zero.
std::vector<double> dense_solve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Picks the largest remaining entry in the column as pivot, which keeps the factors at
        // most 1 in size and rounding errors small.
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    // Testing before the decrement lets the unsigned index run n-1 down to 0 without wrapping
    // round.
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

TEST(BandSystem, MatchesADenseSolve) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    // 3 is the smallest size tried because the band routines refuse 2, as ErrorCodes shows.
    for (int n : {3, 4, 5, 12, 40}) {
        std::vector<double> a(n), b(n, 0.0), c(n, 0.0), r(n);
        std::vector<std::vector<double>> m(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i) {
            // b[i] couples rows i and i+1, c[i] rows i and i+2. The entries that would reach past
            // the last row stay 0.
            if (i + 1 < n) b[i] = u(rng);
            if (i + 2 < n) c[i] = u(rng);
            r[i] = u(rng);
        }
        for (int i = 0; i < n; ++i) {
            // A row has at most four other entries, each at most 1 in size, so their sum cannot
            // exceed 4, and the diagonal is at least 4.
            a[i] = 5 + u(rng);  // diagonally dominant, positive definite
            m[i][i] = a[i];
            if (i + 1 < n) m[i][i + 1] = m[i + 1][i] = b[i];
            if (i + 2 < n) m[i][i + 2] = m[i + 2][i] = c[i];
        }
        // Must come before band_system, which replaces r with the solution.
        const std::vector<double> expected = dense_solve(m, r);
        ASSERT_EQ(band_system(0, n, a.data(), b.data(), c.data(), r.data()), 0) << n;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(r[i], expected[i], 1e-12) << n << " " << i;
    }
}

// Code 1 stands for fewer than three rows or a null array, 3 for the leading zero in a, and 2 for
// a zero pivot met further on.
TEST(BandSystem, ErrorCodes) {
    std::vector<double> a{0, 1, 1, 1}, b{0, 0, 0, 0}, c{0, 0, 0, 0}, r{1, 1, 1, 1};
    EXPECT_EQ(band_factor(2, a.data(), b.data(), c.data()), 1);
    EXPECT_EQ(band_factor(4, nullptr, b.data(), c.data()), 1);
    EXPECT_EQ(band_factor(4, a.data(), b.data(), c.data()), 3);
    std::vector<double> singular{1, 1, 1, 1}, ones{1, 1, 1, 1}, zero{0, 0, 0, 0};
    // Eliminating the first row leaves 1 - 1 * 1 / 1 = 0 as the second pivot.
    EXPECT_EQ(band_factor(4, singular.data(), ones.data(), zero.data()), 2);  // second pivot 0
    EXPECT_EQ(band_system(1, 2, a.data(), b.data(), c.data(), r.data()), 1);
    EXPECT_EQ(band_system(7, 4, a.data(), b.data(), c.data(), r.data()), 3);
    // Here the zero is already in the factored diagonal, so the solve step has to find it by
    // itself.
    std::vector<double> pivots{1, 0, 1, 1};
    EXPECT_EQ(band_solve(4, pivots.data(), zero.data(), zero.data(), r.data()), 2);
    EXPECT_EQ(band_solve(2, pivots.data(), zero.data(), zero.data(), r.data()), 1);
}

// Assumes unit spacing, as in the zigzag test. The values 0, 1, 0 give -2, and fewer than three
// values give an empty list.
std::vector<double> second_differences(const std::vector<double>& z) {
    std::vector<double> d;
    for (std::size_t i = 1; i + 1 < z.size(); ++i) d.push_back(z[i + 1] - 2 * z[i] + z[i - 1]);
    return d;
}

double max_abs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST(SmoothFit, CollinearSamplesAreKept) {
    for (int n : {2, 3, 4, 5, 9}) {
        std::vector<double> t, y, lo(n, 0.3), hi(n, 0.3), z(n, -1);
        for (int i = 0; i < n; ++i) {
            // Gives 0, 1.5, 4, 7.5 and so on: strictly rising, as the fit requires, with growing
            // steps.
            t.push_back(i * i * 0.5 + i);  // uneven spacing
            y.push_back(2 - 0.25 * t.back());
        }
        EXPECT_EQ(smooth_fit(t.data(), y.data(), lo.data(), hi.data(), z.data(), n), 1) << n;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(z[i], y[i], 1e-9) << n << " " << i;
    }
}

TEST(SmoothFit, ZigzagIsSmoothedWithinTheBand) {
    for (int n : {3, 4, 6, 25}) {
        std::vector<double> t, y, lo(n, 0.5), hi(n, 0.5), z(n);
        for (int i = 0; i < n; ++i) {
            t.push_back(i);
            y.push_back(i % 2 == 0 ? 0.0 : 1.0);
        }
        const int result = smooth_fit(t.data(), y.data(), lo.data(), hi.data(), z.data(), n);
        EXPECT_GE(result, 0) << n;
        // The bands are -0.5 to 0.5 around 0 and 0.5 to 1.5 around 1. They meet at 0.5, so even a
        // constant line fits.
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(z[i], y[i] - 0.5 - 1e-12) << n;
            EXPECT_LE(z[i], y[i] + 0.5 + 1e-12) << n;
        }
        // The zigzag's second differences are 2 in size, so the fitted ones must stay below 1.
        // This needs n of at least 3, since otherwise both sides would be 0.
        EXPECT_LT(max_abs(second_differences(z)), 0.5 * max_abs(second_differences(y))) << n;
    }
}

TEST(SmoothFit, ZeroBandEqualPositionsAndOddInput) {
    const std::vector<double> t{0, 1, 2, 3, 4, 5}, y{0, 3, -1, 4, 0, 2}, zero(6, 0.0);
    std::vector<double> z(6);
    // With no room to move, the samples themselves are the only answer, and they must come back
    // exactly.
    EXPECT_EQ(smooth_fit(t.data(), y.data(), zero.data(), zero.data(), z.data(), 6), 1);
    EXPECT_EQ(z, y);
    const std::vector<double> same{0, 1, 1, 2, 3, 4};
    // Positions must strictly increase: an equal pair and a falling one are both refused with -1.
    EXPECT_EQ(smooth_fit(same.data(), y.data(), zero.data(), zero.data(), z.data(), 6), -1);
    const std::vector<double> falling{0, 1, 0.5, 2, 3, 4};
    EXPECT_EQ(smooth_fit(falling.data(), y.data(), zero.data(), zero.data(), z.data(), 6), -1);
    EXPECT_EQ(smooth_fit(t.data(), y.data(), zero.data(), zero.data(), z.data(), 1), 0);
    // A band whose lower bound lies above its upper one: clamped values and result 0.
    const std::vector<double> negative(6, -0.5);
    // Each band runs from y + 0.5 down to y - 0.5, so no value can satisfy both bounds. The test
    // asks only for finite values.
    EXPECT_EQ(smooth_fit(t.data(), y.data(), negative.data(), negative.data(), z.data(), 6), 0);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(z[i]));
}

TEST(SmoothWorkspace, SizesAndZeroes) {
    smooth_workspace* w = smooth_workspace_new(5);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->capacity, 20);
    EXPECT_EQ(w->count, 5);
    // Checks the full capacity of 20, not just the 5 requested, so the spare room must be zeroed
    // too.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(w->x[i], 0.0);
        EXPECT_EQ(w->flags[i], 0);
    }
    smooth_workspace_free(w);
    smooth_workspace_free(nullptr);
    EXPECT_EQ(smooth_workspace_new(-1), nullptr);
}

}  // namespace
