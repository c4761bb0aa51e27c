// A profile curve against a list of 3D curves: the nearest curve point in XY to a point, and,
// for a guide cut by a boundary, the heights of the curves next to the ends of the guide's
// pieces inside the boundary. The guide-curve contact engines use them to relate a guide to
// curves traced earlier.
#pragma once

#include <cstdint>

#include "geom/boundary_rec.h"
#include "geom/types.h"

namespace tarnwick {

struct curve3_list;
struct profile_curve;

// One result of pcurve_near_intervals: a guide parameter and the height of the nearest curve
// point there.
struct near_curve_pair {
    double t;
    double z;
};

// The record pcurve_near_intervals works on. The caller sets boundary and curves (neither is
// owned); results belong to the record, are replaced on each call and released with
// near_curve_query_clear.
struct near_curve_query {
    boundary_rec* boundary;
    curve3_list* curves;
    near_curve_pair* results;
    std::int32_t count;
};

// Results of pcurve_near_intervals.
inline constexpr int near_curve_done = 1;
inline constexpr int near_curve_no_interval = 0;
inline constexpr int near_curve_failed = -1;

// The smallest XY distance from p to the curves of the list (null curves and curves without
// points are passed over) with the nearest curve point in *nearest; the first curve, and every
// later one strictly nearer, decides. 0 with *nearest untouched for an empty list.
double curves_nearest(const vec3& p, const curve3_list* first, vec3* nearest);

// Cuts the guide with q's boundary (boundary_cut_intervals) and, for both ends of every
// interval in order, evaluates the guide there and appends (parameter, z of the nearest curve
// point) when that point lies within distance in XY. near_curve_done; near_curve_no_interval
// when the guide has no piece inside the boundary (or there is no boundary);
// near_curve_failed when the cut fails or memory runs out (no results then).
int pcurve_near_intervals(near_curve_query* q, const profile_curve* guide, double distance);

// Releases q's results and sets the count to 0.
void near_curve_query_clear(near_curve_query* q);

}  // namespace tarnwick
