// The profile sub-run: the Z-level boundary pocketing has one boundary (a temporary exchange
// file) pocketed by the pocket cycle in-process and gets the result back as profile curves,
// one per contour of the pocket path, optionally ordered, trimmed to the finishing part and
// reversed. Infeed corners of the path may be smoothed over a window around each infeed.
#pragma once

#include <cstdint>

#include "curves/pcurve.h"
#include "geom/types.h"

namespace tarnwick {

// Kind of the curves made here.
inline constexpr char pocket_profile_kind = 99;
inline constexpr std::int32_t point_buffer_initial = 1000;
// Returns closer than this are trimmed with *POCK_FINONLY.
inline constexpr double pocket_profile_return_distance = 0.2;

// Points of one contour read back: cumulative lengths (the first 0) and one flag per point
// (1 where an infeed starts). The arrays are owned.
struct point_buffer {
    std::int32_t capacity = 0;
    std::int32_t count = 0;
    pt2* points = nullptr;
    double* lengths = nullptr;
    std::uint8_t* flags = nullptr;
};

// A buffer with room for capacity points, or null when an array cannot be allocated.
[[nodiscard]] point_buffer* point_buffer_new(std::int32_t capacity);
void point_buffer_free(point_buffer* buffer);
// Appends a point (doubling the room when full): 0, or -1 without buffer or memory.
int point_buffer_add(point_buffer* buffer, pt2 p);
// Inserts a point before index at the given cumulative length: 0, or -1.
int point_buffer_insert_at_length(point_buffer* buffer, int index, pt2 p, double length);
// The index of the point at length L (an existing point within the tolerance, else one
// inserted on its segment, *inserted then 1); -1 for fewer than two points, a length beyond
// the end or a segment shorter than 1e-5.
int point_buffer_split_at(point_buffer* buffer, double length, double tolerance, int* inserted);
// Path length from the index to the next flagged point (direction > 0) or back to the
// previous one (direction < 0).
[[nodiscard]] double point_buffer_length_to_flag(const point_buffer* buffer, int index, int direction);
// Adds the points of the arc from the last point to the end, *STEP_MIN apart in chord height.
int point_buffer_add_arc(double bulge, point_buffer* buffer, vec3 end);
// Smooths the corner at each flagged point over a window of length d.
void point_buffer_smooth_infeeds(point_buffer* buffer, double d);
// A curve of kind 99 that takes over the points, scaled by the computation scale; the
// buffer's other arrays are freed and the buffer is emptied. Null when the curve cannot be
// made (the buffer then keeps its points).
[[nodiscard]] profile_curve* point_buffer_to_curve(point_buffer* buffer);

void curve_list_lengths(profile_curve* list);
[[nodiscard]] int curve_count_returns(const profile_curve* curve, double d);
[[nodiscard]] int curve_find_return(const profile_curve* curve, int n, double d);
// The index among [from, to] of the point nearest to p, and its distance; -1 when empty.
int points_nearest_before(const profile_curve* curve, int from, int to, pt2 p, double* distance);
void curve_list_trim_returns(profile_curve* list, double d);

// The circle through start and end by the bulge (as arc_from_bulge); -1 when they coincide.
int arc_from_bulge_2d(vec3 end, struct pocket_bulge_arc* out, vec3 start, double bulge);

// Pockets the boundary in the geometry file with tool radius a and offset b; the curves, or
// null on failure (messages 850, 854; 852 when the pocket cycle failed).
[[nodiscard]] profile_curve* pocket_profile(const char* geometry_path, double a, double b, int side,
                                            int invert);
// Writes the parameter file: 1, or -1 when it cannot be created or a path would not stand as
// one entry (a quote or line end in it).
int pocket_profile_write_pcf(double a, double b, int o, int invert, const char* pcf_path,
                             const char* pof_path, const char* geometry_path);
// Runs the pocket cycle on the parameter file: the run code, or 1 when the start failed.
int pocket_run_cycle(const char* path);

// The curves read back so far (the caller takes them over); the list is then empty.
[[nodiscard]] profile_curve* profile_result_take();

// Read-back hooks of the sub-run.
int profile_on_contour_start(const char* layer, int colour, vec3 start);
int profile_on_contour_end();
int profile_on_feed(const char* layer, int colour, vec3 end, double bulge);
int profile_on_move(const char* layer, int colour, vec3 p);
int profile_on_infeed(int on);

}  // namespace tarnwick
