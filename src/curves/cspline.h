// Chain splines for the NC output: a point collector that gathers a run of tool positions, a
// chord-length parametrised 3D cubic spline through them (open, or periodic when the run ends
// where it began), and two writers that send the spline as NC text lines through the current
// output cycle ("#D_SPLINE" data blocks with an arc-length reparametrisation of every segment
// and the feed rate, or "POLY" blocks). The value stack on which the NC output layer saves
// feed rates lives here too.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

// Two given end points closer than this (3D) make the chain closed.
inline constexpr double cspline_closed_tol = 1e-6;
// A point is kept only when it lies farther than this (3D) from the last kept point.
inline constexpr double cspline_keep_tol = 1e-5;
// Parameter-increment sums below this give zero weights in the slope equations.
inline constexpr double cspline_weight_tol = 1e-7;
// Pivot magnitude below which the reparametrisation system counts as singular.
inline constexpr double cspline_pivot_tol = 1e-8;
// Samples along a segment for its arc length and reparametrisation.
inline constexpr int cspline_arc_samples = 21;

inline constexpr int value_stack_size = 100;
inline constexpr std::int32_t point_collector_growth = 1000;

// Value stack: 100 (value, code) entries, module-wide.
void value_stack_reset(double value, int code);
// 1, or -1 when 100 entries are held (the stack is unchanged).
int value_stack_push(double value, int code);
// 1, or -1 when the stack is empty (the outputs are untouched).
int value_stack_pop(double* value, int* code);
// Records a pair beside the stack; nothing reads it.
void value_stack_default_set(double value, int code);

struct point_collector {
    std::int32_t capacity;
    std::int32_t count;
    vec3* points;
};

// Room for capacity points (at least one), none held; null when memory runs out.
[[nodiscard]] point_collector* point_collector_new(std::int32_t capacity);
// Frees the points and the record; accepts null.
void point_collector_free(point_collector* collector);
using point_collector_owner = owner<point_collector, point_collector_free>;
// 1; -1 for a null collector, one without points, or when it cannot grow by 1000 points
// (it then keeps the points it holds).
int point_collector_add(point_collector* collector, const vec3& point);
// Fits a chain spline through the held points and writes it as "#D_SPLINE" blocks with the
// feed rate; 1, or -1 for a null collector or one without points.
int point_collector_spline(const point_collector* collector, double feed);
// The same spline as "POLY" blocks (the feed is not written); 1 or -1.
int point_collector_poly(const point_collector* collector, double feed);

// One polynomial piece: order coefficients per axis, lowest power first, in the local
// parameter s from 0 to 1.
struct cubic_segment {
    std::int16_t order;
    double* x;
    double* y;
    double* z;
};

// A 3D cubic spline: count segments and count + 1 knots (0, then the cumulative parameter
// increments). The count is a full int32 so that a long collected run cannot overflow it.
struct cubic3d {
    std::int32_t count;
    double* knots;
    cubic_segment* segments;
};

// The spline through the points, open or closed. mode: 0 uniform increments, 2 the square
// root of the distance, any other value the distance. Null with fewer than two kept points,
// or when memory runs out (then after the message "*** ERROR : NO MEMORY").
[[nodiscard]] cubic3d* spline_fit_chain(const vec3* points, std::int32_t count, int mode);
// Frees the knots, the coefficients, the segments and the record; accepts null.
void cubic_segments_free(cubic3d* spline);
using cubic_segments_owner = owner<cubic3d, cubic_segments_free>;

// The writers of the two NC text forms; 1.
int cspline_write_dspline(const cubic3d* spline, double feed);
int cspline_write_poly(const cubic3d* spline);

// The arc length sl of a segment over 21 samples and the cubic t(s) = a1 s + a2 s^2 + a3 s^3
// with t(sl) = 1 that fits the samples best; reparam holds 0, a1, a2, a3. A singular system
// gives t(s) = s / sl (or 0 for a segment of no length).
void cspline_reparametrise(const cubic_segment& segment, double* sl, double reparam[4]);

}  // namespace tarnwick
