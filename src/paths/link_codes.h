// Result codes and tolerances shared by the emitter, the connection moves and the macro checks.
// 1 or 0 mean success (1: something was sent); a negative result ends the path at once, and
// what was sent before stays sent.
#pragma once

namespace tarnwick {

inline constexpr int link_sent = 1;
inline constexpr int link_nothing = 0;
inline constexpr int link_collision = -2;     // a collision in strict mode, or a macro that cannot be built
inline constexpr int link_sink_failed = -3;   // the point sink failed (or a straight lift search)
inline constexpr int link_lift_failed = -4;   // highest-contact lift search of the first connection
inline constexpr int link_start_blocked = -5; // the start point is in collision

// Lengths and differences below this are zero throughout the linking code.
inline constexpr double link_zero_tol = 0.00001;
// A target this close to the known position in every coordinate is reached already.
inline constexpr double link_at_position_tol = 0.01;
// macros_always of a pending retract is dropped when the next run starts this close to it.
inline constexpr double link_same_start_tol = 0.0001;

inline constexpr int link_msg_level = 9;
inline constexpr int link_msg_retract_failed = 761;
inline constexpr int link_msg_approach_failed = 762;

}  // namespace tarnwick
