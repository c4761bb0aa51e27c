// The NC output layer: the interface through which the machining computations hand out tool
// paths without knowing about cycles, channels or record types. Parts, link blocks and motion
// marks become job records; single tool positions become modal move records that carry only
// the axes that changed; feed points can be collected and written as a spline or polyline
// (cycle/base/nc_state.h holds the state). With no current output cycle every operation sends
// nothing and returns 0. The feed-rate side is in cycle/nc_feed.h.
#pragma once

#include <cstdint>

#include "curves/arcpts.h"
#include "cycle/base/nc_state.h"
#include "geom/geom2d.h"
#include "geom/types.h"

namespace tarnwick {

// Axis changes smaller than these (times the job's length unit, nc_set_length_unit) do not flag
// the axis in modal state 2.
inline constexpr double nc_xy_change_tol = 0.00001;
inline constexpr double nc_z_change_tol = 0.0000001;
// A Z offset smaller than this in magnitude is not applied.
inline constexpr double nc_z_offset_min = 0.00001;
inline constexpr std::int32_t nc_point_buffer_capacity = 1000;
// Part kinds of nc_begin_part / nc_end_part.
inline constexpr int nc_part_3d_path = 1;
inline constexpr int nc_part_link = 64;
inline constexpr int nc_part_link_block = 128;
// Messages for point buffers that cannot be created or extended.
inline constexpr int nc_msg_buffer_create = 6000;
inline constexpr int nc_msg_buffer_append = 6001;

// Resets the per-path state (last point, move count, link and pending flags, the feed-rate
// state) and the number format to 6 decimals; the modal state, the current cycle, points off
// and the buffering mode stay. 0.
int nc_reset();
// The layer as at load: no current output cycle, no point buffer, no buffering mode, the
// positioning steps and feed state of an earlier run forgotten.
void nc_output_run_start();
// The output layer's part of a run's start: the NC layer, the arc filter, the exchange-format
// writer and the POF reader. The POF writer keeps its object counter (object numbers rise
// over the jobs of a process), its job levels and its stream, which every job's begin and end
// records set.
void cycle_output_run_start();
void nc_enable_points(int flag);
void nc_set_z_offset(double offset);
// The output length of one millimetre-sized unit of the job (see nc_state::length_unit): axis
// changes below the thresholds above times this are not flagged, and feed moves shorter than
// nc_move_min times this are left out. Values that are not finite and positive set 1.
void nc_set_length_unit(double unit);
// The length unit in force (1 outside a rest run).
[[nodiscard]] double nc_length_unit();
// Decimals of the coordinates a run writes to its work files (boundaries handed on to a later
// stage): six for millimetre-sized units, three more for each thousandfold smaller length unit
// (a job in metres writes nine) and three fewer for each thousandfold larger one (none from a
// millionfold), so that the files keep a millimetre job's resolution and the same job at
// another scale writes the same digits.
[[nodiscard]] int nc_work_file_decimals();

// Kind 1: "3dPath" context (usage "poly"); 64: "link" context, only for the first link of a
// reset period (afterwards 1 and nothing sent); 128: the link block that holds back rapids.
// Other kinds: kind - 128.
int nc_begin_part(int kind);
int nc_end_part(int kind);
int nc_begin_rmat_part(const char* data);
int nc_end_rmat_part(const char* data);

int nc_mark_rapid_up();
int nc_mark_rapid_down();
int nc_mark_rapid_xy();
int nc_mark_rapid_area();
int nc_mark_approach();
int nc_mark_retract();
int nc_mark_smooth();
int nc_mark_path();
int nc_mark_infeed();
int nc_mark_connection();

// An auxiliary contour on channel 41, its points mapped from frame A to frame B.
int nc_output_contour(const vec3* points, int count, const char* name, const char* comment,
                      const char* usage);
// The point, mapped from A to B, as a point mark on channel 42.
int nc_output_point(vec3 point);
// Record 3113 (marked) or 3103 on channel 36 unless points are off.
int nc_output_marked_point(vec3 point, int marked);
// The arc (end point and centre) through path_arc_xy; clockwise flag 1 when its direction
// is not above 0.
int nc_output_arc(const arc2& arc);
// The modal output of one position (mode 0 rapid, 1 feed). The Z offset is added to the
// caller's point.
int nc_point_output(vec3* point, int mode);
// Sends every buffered point as a channel-32 feed record with all axes.
int nc_flush_points();
// Point buffering around a block of moves.
int nc_mode_literal_begin();
int nc_mode_literal_end();
// Sends a held rapid inside "link" contexts, ends the job part ppJobID and clears all parts.
int nc_link_move();

}  // namespace tarnwick
