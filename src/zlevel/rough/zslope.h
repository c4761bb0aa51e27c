// Slope mode of the Z-level finishing: the stored level paths are split into steep runs, which
// the level paths machine, and flat gaps, which a pocketing pass over flat-area boundaries
// machines later. The slope angle of the surface under the tool comes from each point's
// contact; it is smoothed along the path, compared with *SLOPE_ANGLE, and the run ends are
// refined to the exact crossing. Short flat gaps between steep walls go back to the steep
// paths when the holder is free there; steep runs are shortened at their ends and can be
// extended by ramps along the level above.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"
#include "paths/path_run.h"
#include "paths/plist_chain.h"

namespace tarnwick {

struct boundary_rec;

inline constexpr double slope_zero_tol = 1e-5;
inline constexpr double slope_rad_to_deg = 57.29577951308232;
inline constexpr double slope_deg_to_rad = 0.017453292519943295;
// Band of the angle smoothing, degrees (half of it on each side).
inline constexpr double slope_smooth_band = 5.0;
// A path whose ends lie this close (3D) is closed.
inline constexpr double slope_closed_tol = 0.1;
// Directions whose cosine lies below this meet at a corner.
inline constexpr double slope_corner_cos = 0.866;
// A flat run longer than this many tool radii is never near the limit.
inline constexpr double slope_near_limit_radii = 100.0;
// *SLOPE_RANGE at or below this selects the level-neighbour test for short flat runs.
inline constexpr double slope_range_min = 0.001;
// Short flat runs and the neighbour search: multiples of *VERTZUSTEL.
inline constexpr double slope_short_run_steps = 2.0;
inline constexpr double slope_ramp_steps = 10.0;
// A run shorter (XY, end to end) than this many steps is neither extended nor trimmed.
inline constexpr double slope_min_run_steps = 1.1;
// Trimming: parameter tolerance of the inserted points, and the distance from a boundary
// within which a path end keeps its run.
inline constexpr double slope_trim_insert_tol = 0.001;
inline constexpr double slope_boundary_tol = 0.1;

// Angle in radians, 0 flat .. pi/2 vertical: acos(|point z - contact z| / b), b by tool type.
[[nodiscard]] double slope_contact_angle(const vec3& contact, const vec3& point,
                                         const tool_shape& tool);

// Types the points by the angle held in the z of their second vectors: at most limit (degrees)
// is flat (type 2); a steeper point is held back (type 10) when its predecessor or, failing
// that, its successor is held back, else steep (type 0). A list without second vectors is
// left alone.
void slope_mark_by_angle(double limit_degrees, point_list* path);

// The paths of the next level above (direction -1) or below (+1) path i in a set kept in level
// order: 1 with the inclusive index range, -1 when there is no such level. Levels are told
// apart by the z of their first points (within slope_zero_tol).
[[nodiscard]] int slope_adjacent_level_range(const plist_set* set, int i, int direction,
                                             int* first, int* last);

// Classification of a whole set (second vectors hold the contacts on entry, the angles as
// (0, 0, angle) afterwards; *SLOPE_ANGLE and *SLOPE_RANGE from the Z-level settings): 1, or 0
// for a null set.
int slope_classify_paths(plist_set* set, double step, model* m, const link_params* lp);

// Ramps along the level above at the ends of the steep run first..last of path i, added to
// target: 1 when the run was extended at one end or both, else 0.
int slope_extend_run(point_list* target, const plist_set* set, int i, int first, int last,
                     model* m, double step);

// Shortens every run of every path by x at both ends (the ends turned into flat gaps), except
// at a path end that lies on a boundary of the *BOUNDARY file: 1.
int slope_mark_flat_runs(plist_set* set, double x);

// The steps of the classification, callable on their own.
void slope_angles_from_contacts(point_list* path, const tool_shape& tool);
void slope_angles_fill_gaps(point_list* path);
// 1 when the smoothed angles replaced the angles, else 0.
int slope_angles_smooth(double band, point_list* path);
void slope_refine_run_ends(plist_set* set, double limit_radians);
// 1 when a point was inserted at the crossing of the limit beside index, else 0.
int slope_insert_crossing(double limit_radians, int direction, point_list* path, int index);
[[nodiscard]] int slope_is_corner(int index, const point_list* path);
void slope_rotate_closed_to_flat(plist_set* set);
// Runs of type-2 points (flat) and of other points (steep) from start on, as path_next_run.
int slope_next_flat_run(int start, const point_list* path, int* first, int* last);
int slope_next_steep_run(int start, const point_list* path, int* first, int* last);
[[nodiscard]] int slope_run_near_limit(const tool_shape& tool, int f, const point_list* path, int l,
                                       double limit_degrees, double range_degrees);
void slope_run_holder_retest(int f, int l, point_list* path, model* m, const link_params* lp);
// 1 with the steep run s1..s2 through the nearest segment (XY, within limit) and the length
// parameter at the nearest place; 0 when too far or the segment touches a flat point.
int slope_nearest_on_run(double limit, int direction, const vec3& point, const point_list* path,
                         int* s1, int* s2, double* param);
// The ramp from start along the path away from param, projected onto the model; null when
// none (no memory, or a backward ramp that rises above the path's height there).
[[nodiscard]] point_list* slope_ramp_along(model* m, int s1, int s2, double param, double length,
                                           int direction, const vec3& start, const point_list* path);
// The tool dropped along the list's polyline: 1, or 0 when a point rose above z + the
// model's contact tolerance (the list then ends before it); -1 when the drop fails.
int slope_drop_path(double z, point_list* list, model* m);
int slope_append_forward(const point_list* ramp, point_list* target);
int slope_prepend_reverse(const point_list* ramp, point_list* target);
// The number of points inserted (0 to 2).
int slope_trim_run_ends(int l, double x, const boundary_rec* boundaries, int f, point_list* path);
[[nodiscard]] int slope_point_on_boundary(const vec3& p, const boundary_rec* boundaries);

}  // namespace tarnwick
