// The holder collision tests of single points and the point-type work of the path checks:
// the drop of the tool's shaft and neck at a point, the body test of a path on the height grid
// or the collision trees, the widening and filling of marked zones, and the two point checks
// of the link code. The path checks that also steer the macro builders (holder_path_shank_check,
// holder_collision_check, holder_collision_check_avoid) live with the linking code in
// paths/holder_path_check.h. Marked points carry point type 10, breaks type 2; a run of a
// path is a maximal sequence of points of neither type.
#pragma once

#include <cmath>
#include <cstdint>

#include "geom/plist.h"
#include "geom/types.h"

namespace tarnwick {

struct model;
struct link_params;
struct height_grid;
struct holder_geom;
struct tool_shape;

// A colliding point.
inline constexpr pt_type holder_marked = pt_type::fixed;
// Results of the checks.
inline constexpr int holder_free = 1;
inline constexpr int holder_hit = -2;
// tool_drop_check: a contact this many radii of the dropped tool above the point collides (the
// shaft form keeps the cutter's radius, so does the neck form outside the earlier release).
// Relative to the tool, so that the same job at another unit scale gives the same answer; at
// the computation radius 10 of the Z-level hand-off it is the hundredth it always was.
inline constexpr double holder_drop_margin_factor = 1e-3;
// Tip lengths and corner radii below this many cutter radii count as zero, and so does a
// shaft that is not wider than twice the radius by more (the same zero as the margin's at
// radius 10). A cutter radius counts as zero below this many shaft radii.
inline constexpr double holder_zero_factor = 1e-6;
// Taper angles below this count as zero.
inline constexpr double holder_check_tol = 1e-5;

// The length below which a tip length, a corner radius or the shaft's extra width counts as
// zero for a cutter of the radius.
[[nodiscard]] inline double holder_zero_length(double radius) { return holder_zero_factor * std::fabs(radius); }
// True when a tool with the cutter radius and shaft diameter has a shaft no wider than the
// cutter (the shank tests have nothing to find above a cutter that is as wide as its shaft).
[[nodiscard]] inline bool holder_shaft_not_wider(double radius, double shaft_diameter) {
    return 2.0 * radius + holder_zero_length(radius) >= shaft_diameter;
}
// Check modes: 0 (1 counts as 0) cut before the collision, 2 mark the rest and stop the output,
// 3 mark every collision, 4 lift (or cut in the shank tests).
inline constexpr int holder_mode_cut = 0;
inline constexpr int holder_mode_cut_too = 1;
inline constexpr int holder_mode_stop = 2;
inline constexpr int holder_mode_mark = 3;
inline constexpr int holder_mode_lift = 4;

// -1 with the contact position in *out when the tool dropped at the point's x and y rests at
// or above the point's z + holder_drop_margin_factor times the tool's radius, else 1.
int tool_drop_check(model* m, const vec3& point, vec3* out);
// The tool's shaft form: the same shape as type 10; the neck form: a flat cutter of radius r.
[[nodiscard]] tool_shape holder_shaft_form(const tool_shape& tool);
[[nodiscard]] tool_shape holder_neck_form(const tool_shape& tool, double radius);
// 1 or -2.
int holder_point_shank_check(model* m, const vec3& point);
// The path's count and types after the test: 1 or -2 by the current mode.
int holder_path_body_check(point_list* path, const height_grid* grid, const holder_geom& g, int allow_tilt);
// Mark the points around marked zones up to the distance (3D length along the path); a distance
// that is zero for a cutter of the radius (holder_zero_length) leaves marked zones as they are.
void holder_zone_widen(point_list* path, double distance, double radius);
// Mark the runs shorter than the length that border a marked point, and every later short run.
void holder_zone_fill(point_list* path, double length);
// 1 free, -2 collision.
int link_point_holder_check(model* m, const link_params* lp, const vec3& point);
int link_point_collision_check(model* m, const link_params* lp, const vec3& point);

// Helpers shared with the path checks.
[[nodiscard]] inline bool holder_is_break(const point_list* p, int i) {
    return plist_type(p, i) == pt_type::break_point;
}
[[nodiscard]] inline bool holder_is_marked(const point_list* p, int i) { return plist_type(p, i) == holder_marked; }
// Marks point `from` and every later point that is not a break.
void holder_mark_rest(point_list* path, int from);
// Type 3 back to 0 on every point.
void holder_reset_deleted(point_list* path);

}  // namespace tarnwick
