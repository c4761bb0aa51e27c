// Break marking on tool path polylines for the Z-level and pencil code: rotating a closed path
// to start after a run of breaks, marking points whose contact slope leaves a band of angles as
// breaks, and clearing runs of breaks that are too short. Points carry their contact point as
// second vector and mark 1 when they have one.
#pragma once

#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;

// Ends this close make a path closed for the rotation and the gap clearing.
inline constexpr double plist_break_closed_tol = 0.01;
inline constexpr double plist_break_zero_tol = 0.00001;

// 1 rotated, 0 nothing to do, -1 no memory.
int plist_rotate_closed_start(point_list* p);
// 1 when the slope of p-q lies inside the band of angles a and b (degrees; b below 1e-5 means
// no upper bound), -1 outside, 0 for tools without a round part.
int tool_segment_slope_test(const tool_shape* t, vec3 p, vec3 q, double a, double b);
// Marks points whose contact slope fails the test as breaks; 1, or -1 when not applicable.
int plist_mark_by_slope(const tool_shape* t, point_list* p, double angle, int mode);
// Clears runs of breaks shorter than min_length (not one found at index 0); 1, or -1.
int plist_close_short_gaps(point_list* p, double min_length);

// The first and last index of the run of breaks holding start; a closed list's run continues
// across its ends. 1, or -1 when start is not a break.
int break_run_bounds(const point_list* p, int start, int* first, int* last, int closed);
// The length of the segments from first to last, across the end when last < first.
[[nodiscard]] double plist_length_between(const point_list* p, int first, int last);
// 1 unless every component is below 1e-5 in magnitude.
[[nodiscard]] int vec3_nonzero(const vec3& v);
// The slope test of a point against its contact point; 1 passes.
[[nodiscard]] int contact_slope_ok(const vec3& point, const vec3& contact, int mode, double d,
                                   double k);
// The nearest index from start in steps of dir (-1 or +1) whose point has a contact, or -1.
[[nodiscard]] int nearest_contact_point(const point_list* p, int start, int dir);

}  // namespace tarnwick
