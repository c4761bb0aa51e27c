// Clean-up of the middle pline of the flow strategy and the origins of its side plines. A
// pline that was brought into contact can run into a corner and back out; the path is split
// at its reversal corners, a short piece between two pieces that come close is dropped with
// the ends of its neighbours, pieces that overlap another in the XY plane are dropped, and the
// rest is joined again. With *RFLOW 1 the side plines get origins (second vectors) so that each
// pair of side points lies on a circle of the plines' offset radius.
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct curve3;

// Unit directions whose dot product lies below this turn back (more than 135 degrees).
inline constexpr double corner_back_cos = -0.7071;
// Steps and spans shorter than this are no direction.
inline constexpr double corner_tol = 0.00001;
// A loop piece goes together with this much of the neighbours' parameter at the cut.
inline constexpr double corner_loop_cut = 2.0;
// Overlap distance as a share of the reference radius.
inline constexpr double corner_overlap_share = 0.1;

// 1 when the unit directions from point i - 1 to i and from i to i + 1 turn back; 0 also for
// a zero-length step and for i without two neighbours.
[[nodiscard]] int corner_turns_back(const curve3* c, int i);
// Smallest distance between a segment of p (from its last segment backwards; the first of
// equal distances wins) and the polyline n, with the parameters on both where it occurs;
// curve3_no_distance when either has fewer than two points.
double curve3_closest_approach(const curve3* p, const curve3* n, double* out_tp, double* out_tn);
// 1 split and rebuilt, 0 no reversal corner (the curve unchanged), -1 no memory (the curve
// unchanged). d is the reference radius.
int polyline_split_corners(curve3* c, double d);
// The same on the live points of a point list; on 1 the list holds the rebuilt points, each at
// its parameter with kind 0 and the point itself as second vector.
int plist_split_corners(point_list* path, double d);

// The centre of the circle of radius r through a and b on the far side from m; 1, or 0 when a
// and b coincide, lie more than 2r apart, or lie on one line with m.
int circle_centre_through(double r, const vec3& b, const vec3& a, const vec3& m, vec3* out);
// Origins of the side plines a and b from the middle pline: 1, or -1 when a point cannot be
// evaluated or a circle cannot be built (the origins set so far stay).
int pline_pair_origins(const point_list* middle, point_list* side_a, point_list* side_b);

}  // namespace tarnwick
