// The point sink: the single exit through which the linking code hands out tool positions. One
// global record holds the move callback, the two flush callbacks around runs of cutting moves,
// the event callbacks with their mask and the last position sent; the cycle driver registers
// the NC output layer's functions here and clears them at its end. Positions that repeat the
// last one are dropped. The drivers reset the last position at the start of each run.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// A position repeats the last one when every coordinate differs by less than this, times the
// output's length unit (nc_set_length_unit; 1 outside a rest run).
inline constexpr double sink_repeat_tol = 0.00001;
// Start values of the last position and flag: nothing has been sent yet.
inline constexpr vec3 sink_start_position{1234567.0, 1234567.0, -1234567.0};
inline constexpr int sink_nothing_sent = -1;
// Failure results.
inline constexpr int sink_move_failed = -3;
inline constexpr int sink_z_move_failed = -2;
// Move flags of the callers (the sink only tests for negative values).
inline constexpr int sink_flag_rapid = 0;
inline constexpr int sink_flag_cut = 1;

using sink_move_fn = int (*)(const vec3* position, int flag);
using sink_flush_fn = int (*)();
using sink_event_fn = int (*)(int event, double, double);

struct point_sink {
    sink_move_fn move;
    sink_flush_fn flush_b;  // a run of cutting moves starts
    sink_flush_fn flush_a;  // a run of cutting moves ends
    int event_mask;
    sink_event_fn event_a;
    sink_event_fn event_b;
    vec3 last_position;
    int last_flag;
};

// Stores the three callbacks (any may be null); returns the move callback.
sink_move_fn sink_callbacks_set(sink_move_fn move, sink_flush_fn flush_b, sink_flush_fn flush_a);
// Clears move, flush_b and flush_a; the event mask and callbacks stay.
void sink_callbacks_clear();
void sink_events_set(int mask, sink_event_fn event_a, sink_event_fn event_b);
// Last position and flag back to their start values (nothing sent); the callbacks stay.
void sink_reset();
// The record as it stands (for the drivers that restore a temporary move callback, and tests).
[[nodiscard]] const point_sink& sink_state();

// Sends the position unless it repeats the last one; 0, or sink_move_failed when the move
// callback answers with a negative value. A failed move still counts as sent.
int sink_move(const vec3* position, int flag);
// 1 when something has been sent, test is non-zero and the last position lies closer than
// distance to the position; otherwise 0.
[[nodiscard]] int sink_is_near_last(const vec3* position, double distance, int test);
// direct != 0: the target as a cutting move. Otherwise up (or down) to the clearance height,
// across at that height, down to min(target z + gap, clearance z) as rapids, then the target as
// a cutting move. The first leg is left out while nothing has been sent. 0, or
// sink_move_failed when a leg fails.
int sink_move_via_z(const vec3* target, double clearance_z, double gap, int direct);
// A rapid straight up or down to z; 0, or sink_z_move_failed. Nothing while nothing has been
// sent, since the position it would start from is unknown.
int sink_move_z(double z);
// The flush callbacks' results, 0 when none is registered.
int sink_flush_a();
int sink_flush_b();
// The event callbacks with (event, 0, 0) when event AND mask is non-zero.
void sink_event_a(int event);
void sink_event_b(int event);

}  // namespace tarnwick
