// Sync-point curves: two profile-curve kinds derived from a pair of guide curves whose points
// correspond through sync tables. The morph curve 'f' lies between the guides at a fraction of
// the way from the first to the second; the sync segment 'r' is the straight line from a point
// of the first guide to its corresponding point on the second. An offset moves such a curve
// along the common sync parameter by rebuilding it. The profile code calls the four offset and
// load entries by the curve's kind and frees the two guide curves with the record; the tables
// and records belong to the code that pairs the curves.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct profile_curve;
struct point_list;

// Kind data of a guide curve: arc-length parameters on that curve, entry i corresponding to
// entry i of the other guide's table; may run backwards.
struct sync_table {
    std::int32_t count;
    double* params;
};

struct sync_morph_rec {
    double offset;  // current offset
    double unused;
    profile_curve* first;
    profile_curve* second;
};

struct sync_segment_rec {
    double unused1;
    double offset;  // current offset
    double unused2;
    double extension;
    profile_curve* first;
    profile_curve* second;
};

// Positions, offsets, lengths and extensions closer than this count as zero.
inline constexpr double sync_tol = 0.00001;
// The morph curve is sampled every this much of the sync length.
inline constexpr double sync_sample_step = 2.0;
// Refinement halves intervals at least this long where the path turns.
inline constexpr double sync_refine_min = 0.20001;
// plist_turn_test: directions whose angle has a cosine up to this turn.
inline constexpr double sync_turn_cos = 0.985;
inline constexpr int sync_plist_capacity = 1000;
inline constexpr int sync_msg_class = 9;
inline constexpr int sync_msg_access = 684;
inline constexpr int sync_msg_insert = 685;

[[nodiscard]] double sync_length(const sync_table* a, const sync_table* b);
// 1 with the parameters on both guides at sync position s, or -1.
int sync_param_map(const sync_table* a, const sync_table* b, double s, double* out_ta, double* out_tb);
// 1 with the points of both guide curves at sync position s, or -1.
int sync_points_at(const profile_curve* a, const profile_curve* b, double s, pt2* out_a, pt2* out_b);
// Rebuilds a morph curve's points for the fraction that offset s gives: 0, or -1.
int sync_points_insert(profile_curve* curve, double s);
int sync_curve_offset(profile_curve* curve, double d);
int sync_curve_load(profile_curve* curve);
// Sets a sync segment's two points for sync position s: 0, or -1.
int sync_segment_at(profile_curve* curve, double s);
int sync_segment_offset(profile_curve* curve, double d);
int sync_segment_load(profile_curve* curve);
// 1 when the directions i -> j and j -> k of the list's points turn by an angle whose cosine
// is at most sync_turn_cos; 0 otherwise, for i or k outside the list, or a vector not longer
// than sync_tol.
[[nodiscard]] int plist_turn_test(const point_list* list, int i, int j, int k);

}  // namespace tarnwick
