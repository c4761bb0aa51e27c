// Result codes and tolerances shared by the emitter, the connection moves and the macro checks.
// 1 or 0 mean success (1: something was sent); a negative result ends the path at once, and
// what was sent before stays sent.
#pragma once

#include <cmath>

#include "curves/link_curve.h"
#include "geom/model.h"

namespace tarnwick {

inline constexpr int link_sent = 1;
inline constexpr int link_nothing = 0;
inline constexpr int link_collision = -2;     // a collision in strict mode, or a macro that cannot be built
inline constexpr int link_sink_failed = -3;   // the point sink failed (or a straight lift search)
inline constexpr int link_lift_failed = -4;   // highest-contact lift search of the first connection
inline constexpr int link_start_blocked = -5; // the start point is in collision

// Lengths and differences in the linking code are zero below link_zero_factor times the cutter
// radius (a lift, a rise over a candidate, two link ends that coincide, the tool values that
// decide what the tool is tested as), so that a job gives the same answer at any unit scale (at
// the computation radius 10 it is link_zero_tol, curves/link_curve.h). Code with no tool at hand
// keeps link_zero_tol.
inline constexpr double link_zero_factor = 1e-6;
[[nodiscard]] inline double link_zero_length(double radius) { return link_zero_factor * std::fabs(radius); }
// The zero of the model's cutter, or link_zero_tol where the model has none.
[[nodiscard]] inline double link_model_zero(const model* m) {
    return m != nullptr && m->tool != nullptr && m->tool->radius > 0.0 ? link_zero_length(m->tool->radius)
                                                                        : link_zero_tol;
}
// A target closer to the known position than this many tool radii in every coordinate is
// reached already (the connection sends nothing and its freedom is not tested); without a tool
// radius only a target within link_zero_tol is.
inline constexpr double link_at_position_factor = 0.001;
// macros_always of a pending retract is dropped when the next run starts this close to it.
inline constexpr double link_same_start_tol = 0.0001;

// The model check of connections: the engine clearance clr is link_clr_factor x the tool radius
// (the 0.05 of the computation radius 10, and as deep relative to the cutter at any unit scale);
// where asked, lowered to the model's step_min when that is below link_clr_step_min_below and
// below clr.
inline constexpr double link_clr_factor = 0.005;
inline constexpr double link_clr_step_min_below = 0.01;
// A dropped link point more than this many tool radii above its straight line makes a direct
// link collide.
inline constexpr double link_rise_factor = 0.01;
// Dropped link paths get floor(length / step_min) + this many points of room, and a step_max
// above link_step_max_cut x step_min is cut to that on short curves.
inline constexpr int link_path_spare = 10;
inline constexpr double link_step_max_cut = 50.0;
// The earlier release's direct-link test drops a tool this much smaller.
inline constexpr double link_direct_reduce_earlier = 0.1;
// Room of the straight-line drop of the direct-link test.
inline constexpr int link_direct_test_points = 1000;
// The lift searches step at half the tool radius, refined down to this many tool radii.
inline constexpr double link_lift_step_factor = 0.001;
// The lift of tilted output frames climbs in steps of the tool radius, at least this.
inline constexpr double link_tilted_step_min = 1.0;
// A straight move is tested against the model at points this many tool radii apart along its
// length in space (not in plan, so a steep move past a rim is tested as densely as a flat one);
// a point where the tool dropped onto the model rests more than the engine clearance above it
// cuts the part. A tool of no radius is tested at link_sweep_step_min.
inline constexpr double link_sweep_step_factor = 1.0 / 16.0;
inline constexpr double link_sweep_step_min = 0.001;
// A dropped link path is made at the engine's step in plan; its moves longer in space than this
// many step_max (steep ones) are tested like a straight move.
inline constexpr double link_sweep_long_factor = 2.0;
// The moves of a dropped link path are refined until the cutter's rounding sags between two
// samples no deeper than this share of the engine clearance, and each sample rests no higher
// than the rest of it above the move; a move is halved at most link_sag_depth_max times, and the
// path grows by at most link_sag_points_factor times its points.
inline constexpr double link_sag_share = 0.25;
inline constexpr int link_sag_depth_max = 24;
inline constexpr int link_sag_points_factor = 8;
// Values of lift_mode and the avoiding holder check mode.
inline constexpr int link_lift_straight_mode = 1;
inline constexpr int link_lift_highest_mode = 2;
inline constexpr int link_holder_mode_avoid = 4;

inline constexpr int link_msg_level = 9;
inline constexpr int link_msg_collision = 5501;        // "* Collision error"
inline constexpr int link_msg_start_collision = 5502;  // "* Error startpoint in collision"
inline constexpr int link_msg_retract_failed = 761;
inline constexpr int link_msg_approach_failed = 762;

}  // namespace tarnwick
