// Conversion between level contours and 3D profiles: the closed tool paths of a level arrive as
// ranges of one profile and become zPaths for the level contour file; after ordering, each
// zPath becomes a profile again for the level's paths. The per-segment contact data (contact
// point and two tags) is kept as per-point data of the zPath, and back; a zPath point stands
// for the end point of the profile segment that leads to it.
#pragma once

#include "curves/pkont3d.h"
#include "geom/zpath.h"

namespace tarnwick {

// A profile range shorter than this is converted without the collinear merge.
inline constexpr int zpath_profile_merge_min = 10;
// The range's last end point closes the contour within this distance (XY) of its first start.
inline constexpr double zpath_profile_close_tol = 0.1;
// Consecutive appended segments farther apart than this (3D) leave a gap in the profile.
inline constexpr double zpath_profile_gap_tol = 0.001;
// Bit of zpath_to_profile's options: keep edges that end at free points on islands.
inline constexpr int zpath_profile_keep_islands = 1;

// Appends segments first .. end-1 of the profile to the zPath (reset by the caller, its z set)
// and completes the header. 1, 0 for a null or empty profile or an empty or invalid range, -1
// for a null zPath or no memory.
int profile_to_zpath(zPath* zp, const pkont3d* profile, int first, int end);
// Appends the zPath's edges as segments at its z, skipping those that end at free points, and
// starts the appended run after its gap. 1, 0 for a null zPath or one of 2 points or fewer, -1
// for a null profile or no memory.
int zpath_to_profile(pkont3d* profile, const zPath* zp, int options);

}  // namespace tarnwick
