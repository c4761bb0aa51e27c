// Rounding of arc paths about a common centre. A fillet arc is laid out from one centre: every
// point's second vector is that centre. Once the arc has been brought into contact with the
// model it can hold sharp inner corners; arc_path_round rolls a disc of the fillet radius
// along it from the centre's side (an offset towards the centre and back out again, in the
// arc's plane) and keeps, point by point, whichever of the given and the reworked position
// lies nearer to the centre. Corners narrower than the radius become arcs of that radius.
#pragma once

#include <cstdint>
#include <span>

#include "geom/types.h"
#include "rest/setup/rest_state.h"

namespace tarnwick {

struct point_list;

// All second vectors must share the first one's x and y within this.
inline constexpr double arc_round_centre_tol = 0.001;
inline constexpr double arc_round_tol = 0.00001;
// Rework angle (its default, arc_round_angle_default_deg, is a run-state value): the factor on
// the tolerance below the switch-over, with the smallest angle it may give (degrees).
inline constexpr double arc_round_angle_tol_switch = 0.00999;
inline constexpr double arc_round_angle_tol_factor = 500.0;
inline constexpr double arc_round_angle_min_deg = 0.5;
// The sampling step is this many tolerances, at most arc_round_step_max.
inline constexpr double arc_round_step_factor = 16.0;
inline constexpr double arc_round_step_max = 1.0;

// 1 reworked in place; 0 when the path is empty or comes closer than r - 0.00001 to the centre;
// -1 when the second vectors do not share one position or a step fails (also for a tolerance
// too small to sample with).
int arc_path_round(point_list* path, double r, double tol);

// The rework angle that the last call of arc_path_round set, in degrees (5 before any call).
[[nodiscard]] double arc_round_angle_deg();

// Offsets the path in its plane by r towards the centre (dir +1) or away from it (dir -1),
// sampled every 16 x tol and refined where it turns by more than the rework angle; 1, or -1.
int path_offset_towards(const point_list* path, const vec3* centre, double r, point_list* out,
                        int dir, double tol);

// The farthest position along the ray P + t u (2D, t >= 0) at which a disc of radius r still
// touches one of the segments; limit < 0 means none. 1.
int disc_reach(const pt2* p, const pt2* u, double r, std::span<const seg2> segments,
               double limit, pt2* out);

// 1 when the unit directions a -> b and b -> c of the path have a dot product of at most
// cos(rework angle); 0 for degenerate steps or indices outside the path.
[[nodiscard]] int path_turns_by(const point_list* path, int a, int b, int c);

// The smallest 3D distance from the points to the centre (0 for an empty path).
[[nodiscard]] double path_min_dist(const point_list* path, const vec3* centre);

}  // namespace tarnwick
