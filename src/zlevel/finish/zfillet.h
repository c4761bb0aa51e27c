// Corner fillets of level contours: every level contour is offset towards its free side by 0.99
// of the radius and back by the whole radius; where the result lies on the free side of the
// input, its stretches are the fillet arcs that replace the sharp corners there. The rest of the
// contour keeps its points and contact data. Contours that the radius cannot pass are dropped.
#pragma once

#include "geom/kont2d.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {

// Share of the radius of the first offset.
inline constexpr double zfillet_first_share = 0.99;
// Radii below this leave the list unchanged.
inline constexpr double zfillet_min_radius = 1e-6;
// A point lies on a contour within zfillet_on_tol; it is located on an edge within
// zfillet_locate_tol; a parameter search stops at an edge nearer than zfillet_on_tol.
inline constexpr double zfillet_on_tol = 0.001;
inline constexpr double zfillet_locate_tol = 0.01;
// Capacity of the work zPath and the piece contour.
inline constexpr int zfillet_work_capacity = 1000;
// Numbered messages: progress and a contour dropped.
inline constexpr int zfillet_msg_level = 3009;
inline constexpr int zfillet_msg_skipped = 1186;
// Codes: a piece end not found on its contour; an odd number of transitions.
inline constexpr int zfillet_err_not_located = -202;
inline constexpr int zfillet_err_odd = -28;

// 0 for a null or empty list or a radius of 0 or less; otherwise the result of
// zpath_offset_levels over the boundary's first contour with its islands, the contour
// library's exact read and no-check switches and the chain option on for the pass.
int zpath_offset_levels_run(zpath_list* list, kont2d_contour* boundary, double radius);
// 1 (also at once for |radius| < 1e-6), or a negative code with the list as it was.
int zpath_offset_levels(zpath_list* list, kont2d_contour* boundary, double radius);

// Parameter (edge index plus fraction) of the point on the closed contour.
[[nodiscard]] double zpath_param_of_point(const zPath* zp, pt2 p);
// 1 with the crossing of the segment's line with the first contour edge it meets, searching
// from where the last search stopped; 0 when none meets it or the lines are parallel.
int zpath_segment_crossing(const seg2& s, const zPath* zp, pt2* out);
// Start (prev) or end (next) index of the first edge within 0.01 of the point; -1 when none.
[[nodiscard]] int zpath_locate_prev(pt2 p, const zPath* zp);
[[nodiscard]] int zpath_locate_next(pt2 p, const zPath* zp);
// 1 when the point lies within 0.001 of an edge, the closing edge included.
[[nodiscard]] int zpath_point_on(pt2 p, const zPath* zp);
// Rotates the segment array so that segment i comes first; 1, or 0 for i outside it.
int kont2d_rotate(kont2d_contour* contour, int i);

}  // namespace tarnwick
