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

struct profile_curve;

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

// --- Model-checked connections (link_facet_check.cpp) -------------------------------------

// Dropped link paths on facet models have their step_max cut to this many step_min.
inline constexpr double facet_step_max_cut = 40.0;
// The lift searches step at half the tool radius; a radius this small gives this step.
inline constexpr double facet_lift_tiny_radius = 1e-5;
inline constexpr double facet_lift_tiny_step = 0.001;
// The tilted-frame lift climbs by the tool radius, at least this much.
inline constexpr double facet_tilted_lift_min_step = 1.0;
// A missing approach projection is replaced by a vertical of the approach length (this when the
// length is about 0).
inline constexpr double facet_fallback_length = 0.1;

// The projection of a macro: the step along the macro is the distance of its first two points,
// at least this (this other for a macro of one point).
inline constexpr double facet_min_macro_step = 0.1;
inline constexpr double facet_single_point_step = 1.0;

// The macro laid onto the model with engine a (in the order of the move): cut where it rises
// (rise_cut), raised by macro_z_lift where it lies above the macro, reduced, deleted points
// removed. Null when something cannot be made.
[[nodiscard]] point_list* facet_macro_project(const model* m, const link_macro* mac,
                                              const link_params* lp);
// The tool dropped along copy's guide with engine a (its extra pass off for the call). With
// |lift| >= 1e-5 and more than one point, each point is raised by lift x t, t going from 0 at
// the first parameter to 1 at the middle one and back to 0 at the last. The engine's result.
int facet_drop_along_guide(model* copy, double lift, point_list* path);
// Lowers every point lying above the guide's height at its parameter to that height.
void cap_to_guide(point_list* path, const profile_curve* guide);
// Cuts the path (taken backwards for an approach, type 1) before the first point from the
// second on that lies more than tol + 1e-5 above the guide's height at its parameter.
void projection_cut_rise(int type, const profile_curve* guide, double tol, point_list* path);
// The slot's projection becomes the macro's first point raised by length (0.1 for about 0),
// then the first point itself. 1, 0 without a macro, -1 when the list cannot be made.
int approach_fallback_points(double length, macro_slot* slot);
// How far p must climb (in steps of the tool radius) before the tool can go straight up from
// it to the clearance height: 1 lifted, 0 not, link_lift_failed when a drop fails.
int facet_tilted_lift_at(vec3 p, model* copy, const link_params* lp, double* lift);
// The safety-plane height of a lifted move from a to b with the shaft-wide tool (0 or -4);
// with an empty model the drop is capped at the line's height.
int facet_link_lift_straight(vec3 a, vec3 b, const link_params* lp, model* m, double* z);
// How far the tool dropped along a-b at the clearance height less the safety distance rises
// above it (never negative): 1 lifted, 0 not, link_lift_failed.
int facet_link_lift_highest(vec3 a, vec3 b, const link_params* lp, model* m, double* lift);
// The tool dropped along the link curve and sent at the link feed: 1 sent (on a holder
// collision through the safety plane to the path's end), 0 when the drop fails, -1 when the
// list cannot be made, -3 when a point cannot be sent.
int facet_link_path(const link_params* lp, const profile_curve* curve, const model* m, int dir);

// 1 when a run or marked run was sent, 0 when none, else a negative link code.
int link_path_moves(point_list* path, const link_params* lp, const model* m);
// The pending retract and the move to the clearance height; 0 or a negative link code.
int facet_job_end_retract(const link_params* lp, const model* m);
// facet_job_end_retract, then the position and the pending retract are forgotten. 0 or the
// negative result.
int link_finish(const link_params* lp, const model* m);

}  // namespace tarnwick
