// Level-group pocketing: the finishing branch of the level path generation walks the ordered
// level contours in groups of one height. This file holds the group search; the walk itself
// (zlevel_generate_toolpaths) is still a stand-in that generates nothing.
#pragma once

#include "curves/pkont3d.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "zlevel/zpath_list.h"

namespace tarnwick {

// Level contours whose z lies within this of the group's first one belong to the group.
inline constexpr double zlevel_group_tol = 1e-5;
// zlevel_point_polyline_distance for fewer than two points.
inline constexpr double zlevel_no_distance = 1e10;

// Stand-in: 0 without generating anything.
int zlevel_generate_toolpaths(const link_params* lp, model* m, zpath_list* list,
                              pkont3d* profile, kont2d_contour* boundary);

// The group of consecutive level contours from start whose z lies within zlevel_group_tol of
// items[start]'s: 1 with *first = start and *last its last index; -1 when start lies outside
// the list.
int zlevel_next_group(int start, const zpath_list* list, int* last, int* first);
// The trailing group with the last level contour's z: 1, or -1 for an empty list.
int zlevel_last_group(int* first, const zpath_list* list, int* last);
// Smallest distance from the point to the polyline's segments; zlevel_no_distance for fewer
// than two points.
[[nodiscard]] double zlevel_point_polyline_distance(pt2 p, const pt2* pts, int count);

}  // namespace tarnwick
