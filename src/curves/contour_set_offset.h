// Offset of contour sets: a 2D contour with its islands offset by a signed distance (positive
// enlarges the material) into a new nested contour set; a lone open contour is offset on one
// side. The contours are scaled so that the distance becomes 10, seed points are placed at 1.1
// times the distance beside every segment, and from each seed a circle of the offset radius is
// moved onto the contours; where it touches, the 3D offset trace (kind 2) rolls the circle
// along the contour segments around the whole offset curve. Every traced curve removes the
// seeds it covers, until none is left. The Z-level code calls this for its level contours.
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct kont2d_contour;
struct stellist;
struct pkont3d;
struct offs3d_data;
struct offs3d_surface;
struct offs3d_params;
struct offs3d_result;

// Source text of the offset's error reports and its codes.
inline constexpr const char* offset2d_source = "Kvgex5\\offset2d";
inline constexpr int offset2d_err_open_in_set = -51;
inline constexpr int offset2d_err_check = -34;
inline constexpr int offset2d_err_no_seed = -23;
inline constexpr int offset2d_err_no_progress = -30;
inline constexpr int offset2d_err_no_segments = -5;
inline constexpr int offset2d_err_type = -20;

// Distances below this give no offset.
inline constexpr double offset2d_min_dist = 1e-5;
// The scaled offset distance.
inline constexpr double offset2d_scaled_dist = 10.0;
// A contour is open when its ends, or two consecutive segments, lie more than the root of this
// apart (squared distances).
inline constexpr double offset2d_open_gap_sq = 0.01;
// Seeds lie this many radii beside the segments; the frame this many beyond the segments' box.
inline constexpr double offset2d_seed_factor = 1.1;
inline constexpr double offset2d_frame_factor = 3.1111;
// Attempts, and the radius change per attempt as a share of the radius.
inline constexpr int offset2d_attempts = 10;
inline constexpr double offset2d_radius_step = 0.0001;
// The trace's step base.
inline constexpr double offset2d_step_base = 0.1;
// Segments shorter than this give no seed; seeds shorter than offset2d_seed_min are not moved;
// the seed path runs this share of the seed's length beyond the contour point.
inline constexpr double offset2d_segment_min = 1e-5;
inline constexpr double offset2d_seed_min = 0.001;
inline constexpr double offset2d_overshoot = 0.1;
// The seed filter keeps seeds this much closer than their own length to the contours.
inline constexpr double offset2d_filter_slack = 0.001;
// Covered seeds: box margin and the radius of the circles about the seed's ends.
inline constexpr double offset2d_cover_margin = 0.5;
inline constexpr double offset2d_cover_radius = 0.2;
inline constexpr int offset2d_initial_capacity = 100;
inline constexpr const char* offset2d_problem_file = "offset_problem.bnd";

// 0 with *out null for |dist| < 1e-5, a null set or a head without segments; a negative code
// on failure; otherwise the nesting's result with *out the head of the new set.
int offset2d_contours(kont2d_contour* set, double dist, kont2d_contour** out);
int offset2d_run(kont2d_contour* set, double dist, kont2d_contour** out);
// Seeds beside the segments of the scaled set on the side the type chooses (1 enlarge, 2
// shrink, 3 left, 4 right); 1, -1 (no memory), -20 (type outside 1..4).
int offset2d_seeds(offs3d_data* data, double radius, offs3d_params* params, offs3d_result* result,
                   const kont2d_contour* set, int type);
// Deletes the seeds that lie too close to the sorted segments.
void offset2d_filter_seeds(const kont2d_contour* sorted, stellist* seeds, double radius);
// Traces offset curves from the seeds until none is left: 1, or a negative code.
int offset2d_trace(offs3d_result* result, offs3d_data* data, offs3d_surface* surface, offs3d_params* params);
// Removes the seeds that the result's segments [first, end) cover; 1, or -1.
int offset2d_drop_covered_seeds(int first, stellist* seeds, const pkont3d* result, int end);
// 1 when a's first double is greater than b's, else -1 (never 0).
[[nodiscard]] int offset2d_cmp_x1(const void* a, const void* b);
// (x, y) becomes (y, -x); (x, y) becomes (-y, x).
pt2* vec2_turn_right(pt2* v);
pt2* vec2_turn_left(pt2* v);

}  // namespace tarnwick
