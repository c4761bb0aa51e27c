// The smoothing fit: the smoothest sequence z_i (least weighted second differences) that stays
// within a band y_i - dlo_i <= z_i <= y_i + dhi_i around sampled values y_i at increasing
// positions t_i, found by a primal-dual interior-point iteration whose systems are symmetric
// five-diagonal. The banded L D L^T factorisation is public because the iteration's callers
// in the tool-axis and Z-level code reuse it; the workspace holds their sample arrays.
#pragma once

#include <cstdint>

namespace tarnwick {

// Positions closer than this make the roughness undefined.
inline constexpr double smooth_min_spacing = 1e-12;
// Reciprocals and dual values below this in magnitude end the iteration.
inline constexpr double smooth_tiny = 1e-16;
// Steps whose components all lie within this of 0 end the iteration.
inline constexpr double smooth_step_tol = 1e-5;
// Step lengths below this end the iteration.
inline constexpr double smooth_min_alpha = 0.001;
inline constexpr double smooth_step_fraction = 0.85;
// Fraction of the band by which values outside it are pushed back in before an iteration.
inline constexpr double smooth_band_push = 0.1;
inline constexpr int smooth_max_iterations = 50;
// A band pivot below this times the magnitude of its row's entries is singular.
inline constexpr double band_pivot_tol = 1e-15;

// Sample arrays of a caller: capacity 4n, count n, five arrays of 4n entries (the first n
// zeroed).
struct smooth_workspace {
    std::int32_t capacity;
    std::int32_t count;
    double* x;
    double* y;
    double* lo;
    double* hi;
    std::int32_t* flags;
};

// 1 when z holds the smoothed values; 0 when n < 2 or when the result had to be clamped into
// the band (z then holds the clamped values); -1 when two consecutive positions differ by less
// than 1e-12. Two to four samples are smoothed with the exact roughness of their second
// differences (none for two samples, so z = y).
int smooth_fit(const double* t, const double* y, const double* dlo, const double* dhi, double* z,
               int n);

[[nodiscard]] smooth_workspace* smooth_workspace_new(std::int32_t n);
void smooth_workspace_free(smooth_workspace* workspace);

// The symmetric five-diagonal matrix of order n: diagonal a (n), first off-diagonal b (n - 1
// used), second off-diagonal c (n - 2 used).
// Factorises in place (a the pivots, b and c the multipliers): 0; 1 for n <= 2 or a missing
// array; 3 for an all-zero first row; 2 for a vanishing pivot.
int band_factor(int n, double* a, double* b, double* c);
// Solves with the factors in place of r: 0; 1 for n <= 2 or a missing array; 2 for a pivot
// below 1e-15 in magnitude.
int band_solve(int n, const double* a, const double* b, const double* c, double* r);
// n < 3: 1; mode 0 factor and solve, 1 factor, 2 solve, other modes 3; else the first
// failing code or 0.
int band_system(int mode, int n, double* a, double* b, double* c, double* r);

}  // namespace tarnwick
