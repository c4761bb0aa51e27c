// Guide-curve contact paths. Engine b traces a 2D guide curve over a triangle-list model: it
// samples the guide, drops the tool at every station (contact_point_b), refines where the path
// bends, changes state or meets a boundary interval, and writes the tool positions with their
// contact points into a point list. Without a path the trace only tests whether the tool can
// follow a guide that carries its own heights. Engine a (curve_contact_path_a) is its twin for
// facet-array models, with its own installed model (contact_a.h).
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct model;
struct tool_shape;
struct profile_curve;
struct boundary_rec;

// Station states (high byte of a path point's kind word).
inline constexpr int station_plain = 0;
inline constexpr int station_window_face = 1;
inline constexpr int station_break = 2;
inline constexpr int station_outside = 4;

inline constexpr double trace_tol = 1e-5;
// Heights of a station are compared with the guide, the window top and the clearance test's
// result to this fraction of the trace tool's radius: a fixed length can be as long as a step
// of a cutter in metres and miss a station that stands a step below the guide.
inline constexpr double trace_height_rel = 1e-5;
// Parameters along the guide (where the main sampling ends, its first and last steps, the
// smallest gap that the refinement splits, a station's evaluation at the guide's ends) are
// compared to this fraction of the trace tool's radius: 1e-5 at radius 10, where the cycles
// compute. A fixed 1e-5 was a hundredth of a cutter in metres, and stations ran that far past
// the guide's end.
inline constexpr double trace_param_rel = 1e-6;
// The bend angle in degrees, and below which step_min it follows step_min. Engine b measures
// step_min as on a tool of radius trace_bend_radius (step_min x trace_bend_radius / radius), so
// that a fine trace bends alike at every unit scale: a step_min of two hundredths of a cutter
// in metres lay below trace_fine_step and refined to a tenth of the angle of the same trace in
// millimetres.
inline constexpr double trace_bend_deg = 5.0;
inline constexpr double trace_fine_step = 0.00999;
inline constexpr double trace_bend_per_step = 500.0;
inline constexpr double trace_bend_min_deg = 0.5;
inline constexpr double trace_bend_radius = 10.0;
// Refinement factors of the default refine callback.
inline constexpr double trace_factor = 5.0;
inline constexpr double trace_factor_flat = 1.5;
inline constexpr double trace_factor_torus = 3.0;
// A guide point is a corner when the turn's cosine is at most this.
inline constexpr double trace_corner_cos = 0.985;
inline constexpr double trace_jitter_unit = 0.001;
inline constexpr int trace_jitter_range = 1000;
inline constexpr double trace_ratio_keep = 0.9;
inline constexpr double gap_fill_straight = 0.99999;
// Engine a: below this step_min the later phases step at most sqrt(0.08 radius) (at least
// 0.25); below trace_a_bend_step the bend angle is 500 step_min degrees, at least 1; tools
// smaller than trace_a_small_radius refine with factor 3; the cancel poll runs at every
// station past this many since the last poll.
inline constexpr double trace_a_fine_step = 0.00728;
inline constexpr double trace_a_reduce_factor = 0.08;
inline constexpr double trace_a_reduce_min = 0.25;
inline constexpr double trace_a_bend_step = 0.00499;
inline constexpr double trace_a_bend_min_deg = 1.0;
inline constexpr double trace_a_small_radius = 5.0;
inline constexpr int trace_a_poll_stations = 10000;
// Engine a's trace result when the cancel poll asked to stop.
inline constexpr int trace_cancelled = -3;
// One trace computes at most this many stations; past it the trace fails like a point list
// that cannot grow (-2), so that a line across a model with a far-away point, or a line so
// long that its parameter no longer advances, ends instead of filling the memory. Engine b
// polls the cancel request at every station of a trace past its first trace_b_poll_stations,
// so that one long line can be stopped while ordinary lines are left to their callers' polls
// (engine a polls every trace_a_poll_stations stations across traces).
inline constexpr std::int64_t trace_max_stations = std::int64_t{1} << 22;
inline constexpr std::int64_t trace_b_poll_stations = 4096;

inline constexpr int trace_msg_point_main = 327;
inline constexpr int trace_msg_point_refine = 328;
inline constexpr int trace_msg_no_memory = 331;
inline constexpr int trace_msg_level = 9;
inline constexpr int trace_msg_level_warning = 2;

using refine_callback_fn = int (*)(const point_list* path, const tool_shape* tool, double step,
                                   int i0, int i1, int i2, double factor);

// 1 done, 0 stopped (the test failed or the ratio fell below the limit), -2 inserting a point
// failed or the line needs more than trace_max_stations stations, -3 the cancel poll asked to
// stop (trace_cancelled; the stations computed so far are in the path), -1 for a null model,
// tool or guide. Without the append switch the path is emptied first; a null path only tests.
int curve_contact_path_b(model* m, point_list* path);
// Engine a: the same results, and -3 when the cancel poll asked to stop (the stations
// computed so far are in the path). Normalises the model's tool (a ball's corner becomes its
// radius, a flat cutter's 0) and may shorten the model's step_max (trace_a_fine_step).
int curve_contact_path_a(model* m, point_list* path);
// Engine a's station counter (stations since the last cancel poll, across traces).
[[nodiscard]] int contact_a_station_counter();
// The bend angle (radians) and its cosines of the current trace, for the refine callbacks.
struct trace_bend_values {
    double bend, cos_2a, cos_a;
};
[[nodiscard]] trace_bend_values trace_bend_get();

void contact_b_append_set(int on);
// The trace switches (append, corners, all vertices, clearance, tool mode, flag, bend) as at
// load (a run's start).
void curve_contact_run_start();
int contact_corners_set(int on);
void contact_b_all_vertices_set(int on);
void contact_b_clearance_set(double clearance);
// While mode is non-zero, stations use the stored copy of shape (when one was given) in place
// of the model's and the parts' shapes.
int contact_tool_set_b(int mode, const tool_shape* shape);
int contact_tool_get_b(tool_shape* buffer);
int contact_b_flag_set(int flag);
[[nodiscard]] int contact_b_flag_get();
void refine_callback_set(refine_callback_fn fn);
void refine_callback_default();

int pline_gap_fill(const point_list* path, const tool_shape* tool, double step, int i0, int i1,
                   int i2, double factor);
[[nodiscard]] int guide_corner_test(int i, const profile_curve* guide);
// Ascending indices of the installed triangles near the guide (free with sys_free), or null
// with count 0.
[[nodiscard]] std::int32_t* guide_candidates_b(const profile_curve* guide, double radius,
                                               std::int32_t* count, const boundary_rec* boundary,
                                               double sample_step);
int guide_contact_ratio(const profile_curve* guide, double t, const vec3* position,
                        const vec3* contact, double* ratio);
[[nodiscard]] int contact_in_boundary(const boundary_rec* boundary, const tool_shape* tool,
                                      const vec3* contact, const vec3* position, double t,
                                      const profile_curve* guide);
[[nodiscard]] int plist_param_near(const point_list* path, double t, double tolerance);
[[nodiscard]] int path_segment_marked(const point_list* path, int i);

}  // namespace tarnwick
