// The level loop of one boundary contour: levels, drop-height grids and level masks, the
// closed-path pass per level with its retries at shifted heights, and the level contours
// appended to the level contour file.
#pragma once

#include <cstdint>
#include <vector>

#include "curves/pkont3d.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "zlevel/finish/zfin_run.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {

// One closed-path attempt and its retries.
struct zfin_attempt {
    std::int32_t status;
    std::int32_t status2;
    double z;
    std::int32_t strategy;
    double precision;
    std::int32_t retries;
};

// The retry code: prepare the next attempt.
inline constexpr int zfin_retry_again = INT32_MIN;
inline constexpr int zfin_retry_max = 14;
inline constexpr double zfin_retry_shift = 0.001;
inline constexpr double zfin_retry_shift_mode2 = 0.005;
// Step boundaries within this of a level belong to it.
inline constexpr double zfin_group_tol = 0.01;
// The cut lies this far above the level (plus half the precision per tag), but never more than
// zfin_cut_lift_share of the precision: the level's contour is traced at the lifted height while
// the tool goes along it at the level, so the lift is a depth into a face that is not upright.
inline constexpr double zfin_cut_lift = 0.001;
inline constexpr double zfin_cut_lift_share = 0.25;

// The height above the level at which the contour of a level with the given tag is traced.
[[nodiscard]] double zfin_trace_lift(double precision, int tag);
inline constexpr std::int32_t zfin_level_capacity = 100;
inline constexpr std::int32_t zfin_undercut_capacity = 20;
inline constexpr std::int32_t zfin_seed_capacity = 100;

// Results of the retry state besides the retry code.
inline constexpr int zfin_err_finish = -5;
inline constexpr int zfin_err_incomplete = -43;
inline constexpr int zfin_err_compute = -1000;
inline constexpr int zfin_err_paths_after_end = -60;
inline constexpr int zfin_err_dropnet = -32;
inline constexpr int zfin_err_drop_heights = -33;
inline constexpr int zfin_err_boundary = -34;
inline constexpr int zfin_err_triangulation = -35;

int zfin_retry_state(zfin_attempt* a);
// The retry counter of the run (the Z-level run start clears it).
[[nodiscard]] long zfin_retry_count();

// The contours cut at level z with tag t: the run of step boundaries from the first within
// 0.01 of z, or c0 alone for tag 0; empty means the level is skipped.
std::vector<kont2d_contour*> zfin_level_group(kont2d_contour* steps, kont2d_contour* c0, double z,
                                              int tag);
// Appends the closed paths of the profile (path j from starts[j] to the next start) as level
// contours at z to the file; with copies and undercut non-null also to those lists (a failed
// undercut append drops the undercut list: *undercut_ok becomes false). 1 or -1.
int zfin_write_level_paths(const pkont3d* profile, const int_list* starts, double z,
                           bool secondary, const char* path, zPath* work, zpath_list* copies,
                           zpath_list* undercut, bool* undercut_ok);
// The level loop of c0; sets run->result on failure.
void zfin_level_loop(zfin_run* run, kont2d_contour* c0);

}  // namespace tarnwick
