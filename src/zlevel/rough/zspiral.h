// Spirals between levels and the collision tests of finished roughing paths. The roughing of a
// level asks spiral_contours_compatible whether the level may be entered by a spiral from the
// contour above, and tests its paths and straight moves with path_collision_check and
// segment_collision_check. Also the contour helpers of the spiral logic: closed copies,
// closing tests, gaps, and starting a closed contour at a given point.
#pragma once

#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"

namespace tarnwick {

// Ends of a closed contour lie closer than this (3D).
inline constexpr double spiral_closed_tol = 0.01;
// A spiral may enter a contour whose ends lie within this in XY.
inline constexpr double spiral_open_tol = 0.1;
// Contours of a spiral lie within this many level steps of each other.
inline constexpr double spiral_band_factor = 15.0;
inline constexpr double spiral_zero_tol = 1e-5;
// The spiral scratch lists stop growing beyond this and beyond ten times the entered contour.
inline constexpr int spiral_point_limit = 10000;
inline constexpr int spiral_point_factor = 10;

// 1 a spiral may join the new contour a to the held contour b one level above; 0 not.
int spiral_contours_compatible(const point_list* a, const point_list* b, double step, int chains);
// 1 built; 0 when a contour is not closed (work untouched); -1 failure or too many points.
int spiral_between_levels(model* m, const point_list* current, point_list* held, point_list* work,
                          const vec3* last, double ramp);
// 1 free, 0 some position collides ("Koll:" lines in the error log), 2 stopped by the user break.
int path_collision_check(const point_list* path, const model* m, double tolerance);
// 1 free, 0 the point collides.
int point_collision_check(vec3* point, model* copy, double tolerance);
// 1 free, 0 collides, -1 out of memory.
int segment_collision_check(const vec3* a, const vec3* b, const model* m, double tolerance);
// The model refinement's result after moving the path off the model along its contact
// directions; 0 for a path without second vectors.
int path_offset_by_normals(point_list* path, const model* m);
// Copies the points and sets length parameters; 1 target closed, 0 not, -1 null or failure.
int path_copy_closed(const point_list* source, point_list* target);
[[nodiscard]] int path_is_closed(const point_list* path);
int contour_start_at_nearest(point_list* contour, const vec3* p);
[[nodiscard]] int path_has_gaps(const point_list* path);
void plist_drop_first(point_list* path, int n);
int plist_remove_repeats(point_list* path);
// The collision markers (a tool point per colliding position); 1 at load.
void spiral_markers_set(int on);
[[nodiscard]] int spiral_markers();

}  // namespace tarnwick
