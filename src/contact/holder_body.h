// The holder body test on the cycle's height grid: the holder and head of holder_geom as a
// solid of revolution about the tool axis, tested against single model points and against the
// material columns under the grid nodes; the search for an axis tilt that clears a node; the
// lift that clears the holder when the check only raises the tool; and the machine-position
// check that asks the host whether a tool axis can be reached. The path checks
// (contact/holder_check.h) call this when the collision trees are not prepared. Heights run
// along the tool axis from the tool tip; the extra lift, the stored collision position and the
// reported flag are those of contact/holder_state.h.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct holder_geom;
struct height_grid;

// Open ends of a parameter interval.
inline constexpr double holder_open_end = 100001.0;
// Lengths, slopes, band thicknesses and discriminants below this count as zero.
inline constexpr double holder_body_tol = 1e-5;
// The tilt searches stop bisecting when the angles differ by no more than this (radians).
inline constexpr double holder_tilt_bisect_tol = 0.001;
// Message of the grid check when it tilted the axis, once per run (reported flag).
inline constexpr int holder_msg_try_avoid = 6011;
inline constexpr const char* holder_msg_try_avoid_text = "*Collision detected - try to avoid";
inline constexpr int holder_body_msg_level = 9;
// Results of the tilt search and the grid check.
inline constexpr int holder_body_free = 0;
inline constexpr int holder_body_collision = -2;
// The grid check's tilt direction could not be made (second cross product too short).
inline constexpr int holder_body_no_direction = -1;
// Results of machine_position_check.
inline constexpr int machine_unbound = -1;
inline constexpr int machine_bad_axis = -2;

// A parameter interval of a line; from > to is empty, +-holder_open_end are open ends.
struct t_interval {
    double from;
    double to;
};

// 1 when the point lies inside the holder body placed at the position along the axis.
[[nodiscard]] int holder_body_contains(const vec3& position, const vec3& axis, const holder_geom& g,
                                       const vec3& point);
// Raises the extra lift to what the holder needs to clear the point; 0.
int holder_lift_needed(const vec3& position, const vec3& axis, const holder_geom& g, const vec3& point);
// 1 when the holder body meets the vertical material column from the position's height up to
// the grid point.
[[nodiscard]] int holder_column_hits_body(const vec3& position, const vec3& axis, const holder_geom& g,
                                          const vec3& grid_point);
// The intervals of t where a t^2 + b t + c <= 0 into out; their count (0, 1 or 2).
int quad_inside_intervals(double a, double b, double c, t_interval out[2]);
// The interval becomes its intersection with the bound.
void interval_clip(t_interval* interval, const t_interval& bound);
// out = (sin a tx, sin a ty, cos a).
void vec_from_angle(vec3* out, const pt2& tilt_direction, double angle);
// 0 when the holder at *angle clears the node, -2 when the collision stands, else the state
// (1 toward the vertical, 2 away from it) with the free angle in *angle.
int holder_tilt_search(const vec3& grid_point, const pt2& tilt_direction, const holder_geom& g,
                       const vec3& position, double* angle, int allow_tilt, int state);
// -2 on a collision, else 0 with the axis unchanged or the state with which it was tilted
// (-1 when the tilt direction cannot be made). Without a grid the position is free.
int holder_grid_check(const vec3& position, const height_grid* grid, const holder_geom& g, vec3* axis,
                      int allow_tilt, int state);

// The host function that answers whether the machine reaches a position with a tool axis:
// x, y, z, axis x, y, z, a value and an out value (0 on entry); 1 reachable, 0 not, negative
// on error.
using machine_position_fn = int (*)(double, double, double, double, double, double, double, double*);
// Binds the host function (null unbinds it). The module itself never binds one, so the check
// answers machine_unbound; tests and hosts may bind a stand-in.
void machine_position_bind(machine_position_fn fn);
// The host's answer for the position and axis mapped from frame A to frame B; -1 when no host
// function is bound, -2 when the mapped axis is shorter than holder_body_tol.
int machine_position_check(const vec3& position, const vec3& axis, double value, double* out);
// 1 with the axis moved to the nearest valid tilt (or left when valid), 0 when no tilt is
// valid, negative when the check fails.
int machine_valid_axis(const vec3& position, vec3* axis, double value);

}  // namespace tarnwick
