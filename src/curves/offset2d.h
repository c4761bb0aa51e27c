// Offset of a closed 2D polygon given as points, one offset point per vertex, with removal of
// the loops a large distance creates: the offset polygon is split at its self-crossings into a
// graph and its loops are traced. The first counter-clockwise loop is the result; further
// counter-clockwise loops go onto a pt2_stack from which a caller takes them one by one. On
// top of it the offset of a profile curve of the point kind ('e'): inward offsets of closed
// curves take this polygon offset, everything else the segment-chain route of the profile
// code. Also the point-array helpers these use and the point reduction of the resampling.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct profile_curve;

struct pt2_stack_node {
    std::int32_t count;
    pt2* points;  // own copy
    pt2_stack_node* next;
};

// Push-down stack of point arrays.
struct pt2_stack {
    pt2_stack_node* top;
};

// One edge's side of a crossing of two offset-polygon edges.
struct ptcut_edge {
    std::int32_t next;  // index of the point that follows the crossing
    std::int32_t reserved;
    double dx, dy;      // unit direction from the crossing to that point
    double dist;        // distance from the edge's start to the crossing
};

struct ptcut {
    double x, y;
    ptcut_edge edge[2];
};
static_assert(sizeof(ptcut) == 80);

struct ptcut_list {
    std::int32_t count;
    std::int32_t capacity;
    ptcut* items;
};

struct ptgraph_node {
    double x, y;
    double dx, dy;          // unit direction of the edge leaving the node
    std::int32_t partner;   // another node at the same point (a ring), or -1
    std::int32_t used;
};
static_assert(sizeof(ptgraph_node) == 40);

struct ptgraph {
    std::int32_t count;
    std::int32_t capacity;  // 3 x the point count
    ptgraph_node* nodes;
};

// Points and edges closer than this coincide.
inline constexpr double offset2d_tol = 0.00001;
// Consecutive points closer than this are thinned, before and after the raw offset.
inline constexpr double offset2d_close_tol = 0.01;
// |signed area| up to this gives orientation 0.
inline constexpr double offset2d_orientation_min = 0.1;
// dir2_turn: a cross product of unit directions below this goes straight on (or reverses).
inline constexpr double offset2d_straight_cross = 0.01;
// Point reduction: |cos| of a point's direction against the chord at least this.
inline constexpr double offset2d_reduce_cos = 0.5;
// Profile-curve offsets: buffer floor, room factor, resampling deviation per distance.
inline constexpr int offset2d_buffer_min = 2000;
inline constexpr int offset2d_room_factor = 3;
inline constexpr double offset2d_resample_factor = 0.001;

// Point count of the result in out, 0 when nothing remains, -2 when an inward offset cannot
// fit, -1 on failure. dir 1 offsets to the left of the direction of travel, -1 to the right.
// The input points are not changed.
int pts_offset_closed(const pt2* pts, int n, pt2* out, int capacity, double dist, int dir, pt2_stack* stack);
// Thins pts in place and writes the offset points: their count, or a negative vertex code.
int pts_offset_raw(pt2* pts, int n, pt2* out, int capacity, double dist);
// 1 points added (at out[*k], *k advanced), 0 reversal, -1 out full, -2 degenerate edge.
// prev or next may be null at the ends of an open polyline.
int pts_offset_vertex(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k, int capacity);
int pts_offset_normal_point(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k,
                            int capacity);
int pts_offset_mitre_point(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k,
                           int capacity);
int pts_offset_bisector_point(const pt2* prev, const pt2* cur, const pt2* next, double dist, pt2* out, int* k,
                              int capacity);
// 1 left, -1 right, 0 straight, -2 reversal.
[[nodiscard]] int dir2_turn(const pt2* d1, const pt2* d2);
// Of a run of points closer than tol the last one stays; the new count.
int pts_drop_close(pt2* pts, int n, double tol);
[[nodiscard]] int pts_orientation(const pt2* pts, int n);
[[nodiscard]] double pts_max_dist_from_first(int n, const pt2* pts);
void pts_reverse(pt2* pts, int n);
void pts_rotate_left(pt2* pts, int n);
double pt_seg_nearest(const pt2* a, const pt2* b, const pt2* q, pt2* out);
double pts_nearest_seg(const pt2* pts, int n, const pt2* q, pt2* out, int* index);
// Rotates a closed polygon to start nearest to ref; the new count (one more when the nearest
// point lies inside an edge, so pts needs room for n + 1 points).
int pts_start_near(pt2* pts, int n, const pt2* ref);
// Point count of the first counter-clockwise loop left in pts (at most capacity points), 0,
// or -1.
int pts_remove_loops(pt2* pts, int n, int capacity, pt2_stack* stack, int dir);
int pts_self_cuts(ptcut_list* list, const pt2* pts, int n);

[[nodiscard]] ptcut_list* ptcut_list_new(int n);
void ptcut_list_free(ptcut_list* list);
[[nodiscard]] ptgraph* ptgraph_new(const pt2* pts, int n);
void ptgraph_free(ptgraph* graph);
int ptgraph_insert_cut(ptgraph* graph, const ptcut* cut, int which);
void ptcut_shift_indices(ptcut_list* list, int index, const pt2* point);
// Sort order of crossings: by the first edge's following index, then by its distance.
[[nodiscard]] int ptcut_compare(const ptcut* a, const ptcut* b);
int ptgraph_next_node(const ptgraph* graph, int node, const pt2* prevdir, pt2* outdir);
// Entries of the loop in buffer (room: node count + 1), 0 for a single node, -2 when every
// node is used.
int ptgraph_next_loop(ptgraph* graph, std::int32_t* buffer);
int ptgraph_find_point(const std::int32_t* buffer, int count, const pt2* point, const ptgraph* graph);
[[nodiscard]] int ptgraph_loop_orientation(const ptgraph* graph, const std::int32_t* buffer, int count);
int ptgraph_push_loop(pt2_stack* stack, const ptgraph* graph, const std::int32_t* buffer, int count, int dir);

[[nodiscard]] pt2_stack* pt2_stack_new();
void pt2_stack_free(pt2_stack* stack);
using pt2_stack_owner = owner<pt2_stack, pt2_stack_free>;
void pt2_stack_clear(pt2_stack* stack);
int pt2_stack_push(pt2_stack* stack, const pt2* pts, int n);
// 1 with the top array copied to dst (room capacity) and popped; -1 when empty or when the top
// array does not fit (the stack is then unchanged); 0 for a null stack.
int pt2_stack_pop(pt2_stack* stack, pt2* dst, int capacity, int* n);
int pt2_stack_copy(pt2_stack* dst, const pt2_stack* src);

int curve_offset_2d(profile_curve* curve, double dist);
int pcurve_offset_points(profile_curve* curve, double dist, pt2_stack* stack);
int pcurve_pop_stack(profile_curve* curve, pt2_stack* stack);

// 1 with the kept points moved together, 0 for fewer than two points, -1 on failure.
int pcurve_point_reduce(pt2* pts, int* n, double maxchord, double maxdev);
// The marks of the reduction (1 = removed) for n points; 1, 0 or -1 as above.
int pcurve_point_reduce_marks(const pt2* pts, int n, double maxchord, double maxdev, unsigned char* removed);

}  // namespace tarnwick
