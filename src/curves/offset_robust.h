// The robust contour offset: offsets a 2D segment chain (usually a closed boundary contour)
// by a distance to one side and does not give up easily. Inward offsets of closed contours
// take the polygon offset with loop tracing, everything else the segment-chain offset; a
// failing offset is split into two half-distance offsets, recursively, down to a thirty-second
// of the distance, and the whole offset is repeated 0.01 smaller when the result changed its
// closure or lost too many segments. On the 29th call of the process it writes its input to
// "problem.bnd" for inspection.
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct pt2_stack;

// The smallest step is the distance times this.
inline constexpr double robust_min_step_factor = 0.03125;
// Ends closer than this count as closed for the route choice.
inline constexpr double robust_closed_tol = 0.001;
// Leading segments whose summed length stays below this times the distance are dropped.
inline constexpr double robust_short_lead_factor = 0.3;
// A repeat when the input had more than this many times the result's segments.
inline constexpr double robust_lost_factor = 3.5;
inline constexpr double robust_retry_shrink = 0.01;
// Extra loops longer than this times the result fail a polygon step.
inline constexpr double robust_extra_loop_ratio = 0.4;
// Working copy: this many times the segment count.
inline constexpr int robust_room_factor = 4;
inline constexpr int robust_debug_call = 29;

// Segments written to out (> 0; out needs room for 4 n), or -1 when no offset was found. The
// chain is not changed.
int contour_offset_robust(const seg2* chain, int n, double dist, seg2* out, int side);
// Offsets work (room capacity) in place by dist, halving the step on failure: the new count
// (> 0) or -1.
int contour_offset_halving(seg2* work, int* m, int capacity, int side, double dist, double minstep);
// One offset of work in place: the new count (> 0) or -1 (work unchanged).
int contour_offset_step(seg2* work, int* m, int capacity, int side, double dist);
// The polygon route: segments written to out (room capacity), 0, -1, or -2 when the offset
// split the contour into pieces of comparable size.
int contour_offset_polygon_step(int m, const seg2* chain, double dist, seg2* out, int capacity, int side);
[[nodiscard]] int chain2_short_lead_count(int n, const seg2* chain, double dist);
// 1 when the arrays on the stack are together longer than 0.4 times the d-point result;
// empties the stack.
int offset_extra_loops_large(int d, const pt2* points, pt2_stack* stack);
void bnd_debug_write(int n, double dist, int side, const char* file_name, const seg2* chain);
// Calls of contour_offset_robust so far in this process.
[[nodiscard]] int contour_offset_robust_calls();

}  // namespace tarnwick
