// Linking of paths on models that are not triangle lists (facet models). link_path_moves is the
// facet twin of emit_path_with_macros and link_finish the twin of emit_job_end; they keep a
// second link state of their own (g_facet_link_state), independent of the triangle-list one
// except for axes_tilted, which both read from g_link_state. Differences from the twins: the
// previous position moves on at 0.001 (not 0.01), a connection ends at once when the tool is
// within 0.001 of its target, a pending tool change of the NC layer forbids direct links and is
// sent at the next safety-plane connection, and link_mode 0 still links the first run of a call
// directly when it starts within 3 x facet_link_step of the last position.
#pragma once

#include <cstdint>

#include "geom/link_macro.h"
#include "geom/link_params.h"
#include "geom/macro_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"
#include "paths/link_state.h"
#include "paths/macro.h"

namespace tarnwick {

// A new position is kept as the previous one only when it moved at least this far in some
// coordinate; a connection whose target lies this close in every coordinate is empty.
inline constexpr double facet_position_tol = 0.001;
// With link_mode 0 the first run of a call is linked directly within this many facet_link_step.
inline constexpr double facet_direct_step_factor = 3.0;

// One prepared macro: the check and failed flags, the projection (null while the macro is sent
// as built) and the macro.
struct macro_slot {
    std::int32_t check = 0;
    std::int32_t failed = 0;
    plist_owner projection;
    link_macro_owner macro;
};

extern link_state g_facet_link_state;

// The facet state and its two macro slots back to the load values (start of a run).
void facet_link_run_start();

// Copies the last position; returns position_known.
int facet_last_position(vec3* out);
// no_direct_link, area_mark and connection_mark of the facet state = 1.
void facet_link_flags_force();
void facet_macro_params_set(const macro_params* mp);
// Sends p less offset in z, in the output frame, and makes p the last position; 0 or -3.
int facet_emit_position(int flag, double offset, vec3 p);
// The move through the plane clear_z (straight with direct set and the position known); a
// pending tool change is sent at the safety plane before the traverse. 0 or link_sink_failed.
int facet_link_move_via_clearance(vec3 p, double clear_z, double safety, int direct,
                                  double offset, const link_params* lp);
// Moves the tool to p, q being the point after it. 0 or a negative link code.
int link_start_point(vec3 p, vec3 q, int direct, const link_params* lp, const model* m);
// The points of a link path from the second on, deleted ones left out; 0 or -3.
int facet_link_points_emit(double offset, point_list* path);
// Approach: from the second-to-last point down to the first; retract: from the second on.
int facet_macro_points_emit(double offset, int flag, const link_macro* mac);
// Takes the macro into the slot and sets its flags. 0.
int facet_macro_prepare(link_macro_owner mac, macro_slot* slot, const link_params* lp,
                        const model* m);
// Sends the slot's macro, connecting to its start first when direct >= 0 and moving on to the
// target when one is given. 0 or a negative link code (also when the last connection fails).
int facet_macro_emit(int direct, macro_slot* slot, const link_params* lp, const model* m,
                     const vec3* target);
// out = the point at index, or the first later one that differs from p by 0.001 or more in
// some coordinate: 1; 0 when there is none (out unchanged).
int next_distinct_point(const point_list* path, int index, vec3* out, vec3 p);

// 1 when a run or marked run was sent, 0 when none, else a negative link code.
int link_path_moves(point_list* path, const link_params* lp, const model* m);
// The pending retract and the move to the clearance height; 0 or a negative link code.
int facet_job_end_retract(const link_params* lp, const model* m);
// facet_job_end_retract, then the position and the pending retract are forgotten. 0 or the
// negative result.
int link_finish(const link_params* lp, const model* m);

}  // namespace tarnwick
