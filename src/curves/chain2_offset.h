// Offset of a chain of 2D line segments, open or closed, by a distance to one side, with
// removal of the loops that the offset forms where the distance exceeds the local curvature.
// Four stages: a raw offset that moves every segment along its normal and joins neighbours at
// their corners; a search for the self-crossings of the raw offset; a marking of each crossing
// as an entry into the part to keep or not; and a walk that copies the pieces between kept
// crossings into a new chain. The driver checks each result against the source chain and
// retries with a slightly larger distance after cleaning the source chain. Also the crossing
// searches (self-crossings, crossings of two chains), the circle tests and the chain
// clean-ups that other offsets use on their own. The crossing table, the corner tolerance and
// the failure flag are module state: one offset at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "cycle/base/owner.h"
#include "geom/box_tree.h"
#include "geom/isect_rec.h"
#include "geom/seg2geom.h"
#include "geom/types.h"

namespace tarnwick {

struct circle2;

// Growable array of crossing records; the owner frees items and record with sys_free.
struct isect_list {
    std::int32_t capacity;
    std::int32_t count;
    isect_rec* items;
};

inline constexpr int xrun_max_runs = 30;

struct xrun_run {
    std::int16_t used;
    std::int16_t first;
    std::int16_t last;
    std::int16_t direction;  // +1 before the peak, -1 after it
    double min;
    double max;
};

struct xrun_extent {
    double min;
    double max;
};

// Candidate filter of the crossing searches: the chain split into runs along x with the
// running x extents of each run, forwards and backwards.
struct xrun_index {
    std::int16_t count;      // segments
    std::int16_t run_count;
    std::int16_t axis;       // 0 = x
    xrun_run runs[xrun_max_runs];
    xrun_extent* forward;    // per segment: extent from its run's first segment up to it
    xrun_extent* backward;   // per segment: extent from it to its run's last segment
};

// Chain ends closer than this (in x and in y) make a closed chain; also the gap test.
inline constexpr double chain2_closed_tol = 0.00001;
// Records of the crossing table; one slot stays free for the start record.
inline constexpr int chain2_table_size = 4000;
// The working copy holds max(3 n, this) segments.
inline constexpr int chain2_work_min = 1000;
inline constexpr double chain2_corner_tol_default = 0.02;
// Raw offset: source segments shorter than this fail it; an inside corner whose offsets miss
// each other by less than this (in x and in y) is joined, a wider gap marks the result.
inline constexpr double chain2_min_seg = 1e-7;
inline constexpr double chain2_inside_gap = 0.06;
// Output segments shorter than this in x and y are dropped; also the small-gap closing.
inline constexpr double chain2_degenerate = 0.0001;
// Driver retries.
inline constexpr int chain2_retries = 20;
inline constexpr double chain2_retry_grow = 0.0006;
inline constexpr double chain2_clean_len = 0.01;
inline constexpr double chain2_clean_len_large = 0.02;
inline constexpr double chain2_clean_dist_large = 15.0;
inline constexpr double chain2_clean_dist_late = 10.0;
inline constexpr int chain2_clean_late_retries = 10;
inline constexpr int chain2_merge_min_count = 50;
inline constexpr double chain2_merge_len = 1.0;
// A start record goes in front when the first crossing lies this far from the start.
inline constexpr double chain2_start_gap = 0.005;
// Gaps of at least this length are not bridged.
inline constexpr double chain2_bridge_max = 0.4;
// Marking: test radius dist - offset, or 0 below the minimum distance; look-ahead weight.
inline constexpr double chain2_mark_radius_offset = 0.001;
inline constexpr double chain2_mark_min_dist = 0.1;
inline constexpr double chain2_mark_blend = 0.9;
// The walk gives up beyond this many segments.
inline constexpr int chain2_walk_limit = 5000;
// The next point is snapped onto a copied segment it lies this close to.
inline constexpr double chain2_snap_dist = 0.01;
// Last two segments pointing against each other below this dot product: the last is dropped.
inline constexpr double chain2_reversal_dot = -0.999;
// Angle comparisons of the crossing classification.
inline constexpr double chain2_angle_tol = 0.0001;

// Offset of the chain by dist to side (1 left, -1 right): the result's segment count in out
// (> 0), 0 when no usable offset was found, -1 on failure (also for out_capacity below
// 2 n + 1). The chain is cleaned in place on retries. A rebuilt chain that does not fit into
// out_capacity counts as unusable.
int chain2_offset(seg2* chain, int n, double dist, seg2* out, int side, int out_capacity);
// One attempt; sets the failure flag when the result is unusable.
int chain2_offset_once(seg2* chain, int n, double dist, seg2* out, int side, int out_capacity);
// 0 failed, -1 an inside corner left a gap wider than chain2_inside_gap, 1 otherwise; the
// segment count in *count. out needs room for 2 n segments.
int chain2_offset_raw(double dist, const seg2* chain, int n, seg2* out, int* count, int side);
// Outside-corner join of the offsets of a and b (overwritten with the trimmed offsets): -1,
// 1 with a chamfer segment in j, 2 for a mitre (j of zero length).
int offset_corner_join(seg2* a, seg2* b, double dist, seg2* j, int side);

// The corner tolerance (initially 0.02): an outside corner whose unit directions have a dot
// product above 1 - tolerance is mitred. Returns the previous value.
double offset_corner_tol_set(double tolerance);
[[nodiscard]] double offset_corner_tol();
// 1 when the last attempt marked its result unusable.
[[nodiscard]] int chain2_offset_failed();
// The crossing table of the offset (chain2_table_size records).
[[nodiscard]] isect_rec* chain2_cut_table();

int chain2_drop_degenerate(seg2* chain, int n);
int chain2_drop_short(seg2* chain, int n, double minlen);
int chain2_merge_short(seg2* chain, int n, double maxlen);

// Self-crossings of the chain into the table (at most chain2_table_size - 1 records) or the
// list (emptied first): the number of records, or -1. status -1 switches on the gap rules.
int chain2_collect_cuts_fixed(const seg2* chain, int n, isect_rec* table, int status);
int chain2_collect_cuts(const seg2* chain, int n, isect_list* list, int status);
[[nodiscard]] isect_list* isect_list_new(int capacity);
int isect_list_add(isect_list* list, const isect_rec* record);

void isect_mark_states(isect_rec* table, int count, const seg2* out, int out_count, const seg2* chain, int n,
                       double dist, int side);
int isect_turn_side(const isect_rec* record, const seg2* out, int out_count, int side);
int chain2_circle_hits(const circle2* circle, const seg2* chain, int n);
int chain2_trim_at_circle(const seg2* chain, seg2* out, int count, double radius, int which);

// Rebuilds the chain from the marked crossings into scratch (room scratch_capacity): the
// pointer behind the last segment written, or null for no result.
seg2* isect_swap_first(isect_rec* table, int count, const seg2* out, int out_count, seg2* scratch,
                       int scratch_capacity);
seg2* chain2_walk_cuts(isect_rec* table, int count, const seg2* out, int out_count, seg2* scratch,
                       int scratch_capacity);
// One step of the walk: the index of the record reached (0 when the walk is complete), -1 when
// the step fails, -2 when the pieces do not fit into dst_room segments.
int chain2_copy_between_cuts(const seg2* out, int out_count, int key, const isect_rec* table, int count,
                             int current, seg2* dst, int dst_room, int* written);
// 1 with the next record in *next, 0 when there is none.
int isect_next_on_chain(const seg2* out, int out_count, int key, const isect_rec* table, int count, int current,
                        int* next);
// 1 when p lies after q along the segment, else 2.
int isect_order_on_seg(const seg2* segment, const pt2* p, const pt2* q);

// Crossings of two chains into records (room capacity): their number, 0 for none or identical
// chains, -1 when memory runs out or the crossings exceed the capacity.
int chain2_chains_cross(const seg2* a, int na, const seg2* b, int nb, isect_rec* records, int capacity);

[[nodiscard]] xrun_index* xrun_index_new(const seg2* chain, int n, int kind, int axis);
int xrun_index_next(const seg2* segment, const xrun_index* index, int k);
int xrun_index_first(const xrun_index* index, const seg2* segment, int lo);
void xrun_index_free(xrun_index* index);
using xrun_index_owner = owner<xrun_index, xrun_index_free>;

// A chain made ready once to be the second chain of many crossing searches: the reach box of
// each segment, the x-run filter and, built on first need, the box tree of the reach boxes.
// The chain's segments are not copied and must stay as they are while the target is used.
struct chain2_cross_target {
    const seg2* chain = nullptr;
    int count = 0;
    std::vector<seg2_reach_box> reach;
    xrun_index_owner index;
    box_tree tree;
    bool tree_built = false;
};
// 0, or -1 when memory runs out; an empty chain gives an empty target (no crossings).
[[nodiscard]] int chain2_cross_target_init(chain2_cross_target* target, const seg2* b, int nb);
// chain2_chains_cross of a against the target's chain: the same records and result. a_reach,
// when not null, holds seg2_reach of each segment of a (a target's reach for a).
int chain2_chains_cross_target(const seg2* a, int na, const seg2_reach_box* a_reach, chain2_cross_target* target,
                               isect_rec* records, int capacity);

}  // namespace tarnwick
