// Closed tool paths of one Z level: the triangles that matter for the level are gathered into a
// slab (ball and torus) or cut into 2D segments (flat tools and undercut heights), the 3D
// offset trace follows the tool around them from start hatches of the level mask (and from the
// level's crossings with the boundary that no trace ends at, arczpath_seed.cpp), small
// chamfers at convex corners are sharpened, traces that end on the boundary are closed along
// it with free points, and the finished paths are checked for crossings. The result is one
// pkont3d holding all paths of the level one after another and the list of path starts.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "geom/level_mask.h"
#include "geom/types.h"

namespace tarnwick {

struct trilist;
struct kont2d_contour;
struct int_list;
struct counted_array;
struct stellist;
struct pkont3d;
struct model;

// What the level's computation reads of the model; the call works on a copy, of the caller's
// record only the two companion lists change.
struct arczpath_context {
    trilist* triangles;            // the triangle source with its box
    kont2d_contour* cut_segments;  // loose segments; null on entry
    kont2d_contour* boundary;      // region with islands and triangulation; null: a frame
    int_list* order;               // indices into triangles, highest top first
    vec3* item_min;                // per-triangle corners, indexed like the source
    vec3* item_max;
    counted_array* pairs;          // several-polyhedra mode: tri_pair records by top
    counted_array* cut_pairs;      // the pair that each cut segment came from
    counted_array* slab_pairs;     // the pair that each slab triangle came from
};

struct arczpath_tool {
    double radius;
    double corner;
    std::int32_t kind;  // 1 ball, 2 flat, 3 torus
    std::int32_t reserved;
};

struct arczpath_options {
    double tolerance;       // chord tolerance (*PRECISION)
    double z;               // level height: the height of the corner circle's centre
    std::int32_t direction;  // +1 or -1
    double point_distance;  // set by the call
    vec3 touch;             // set per trace: the tool position of the first touch
    seg2 touched;           // set per trace: the swept start segment up to the touch
    const model* mdl;
    std::int32_t shuffle;
    std::int32_t multi_poly;       // *MULTI_POLY
    std::int32_t offs3d_option_off;
    std::int32_t raw_paths;        // 1: neither corner refinement nor closing (not read by
                                   // the earlier release)
};

struct arczpath_outputs {
    levelmask* mask;
    stellist* starts;     // null: made from the mask and freed at the end
    pkont3d* paths;       // receives the paths
    pkont3d* work;        // work profile of the closing
    std::int32_t reserved;
    int_list* path_starts;  // index of each path's first segment
};

// A trace end on the boundary: point, parameter on its contour (segment index plus fraction),
// contour (-1 outer, k island k).
struct arczpath_end {
    double x, y;
    double parameter;
    std::int32_t contour;
};

inline constexpr const char* arczpath_source = "Arczpath";

// Results.
inline constexpr int arczpath_err_tool = -20;
inline constexpr int arczpath_err_no_path = -5;
inline constexpr int arczpath_err_no_progress = -30;
inline constexpr int arczpath_err_touch = -60;
inline constexpr int arczpath_err_crossing = -45;
inline constexpr int arczpath_err_identical = -28;
// The earlier release with *ACCEPT_UNDERCUT: *FRTYP other than 1 and 3, or 2 with an allowance.
inline constexpr int arczpath_err_undercut_tool = -28;
inline constexpr int arczpath_err_self_cross = -41;
inline constexpr int arczpath_err_off_boundary = -202;
inline constexpr int arczpath_err_beyond_box = -4;

// Slab margins, the point distance limits and the cut segment reduction.
inline constexpr double arczpath_slab_top = 0.1;
inline constexpr double arczpath_point_distance_min = 0.05;
inline constexpr double arczpath_undercut_min = 1e-5;
inline constexpr std::int32_t arczpath_list_capacity = 1000;
inline constexpr std::int32_t arczpath_reduce_every = 2000000;
inline constexpr double arczpath_reduce_tol = 0.001;
inline constexpr double arczpath_raise_z = 0.001;
inline constexpr double arczpath_filter_margin = 0.1;
inline constexpr std::int32_t arczpath_filter_min_pairs = 9;
// Start segments: shortest one used, the extension of its end.
inline constexpr double arczpath_start_min = 0.001;
inline constexpr double arczpath_start_extend = 0.1;
// Corner sharpening.
inline constexpr double arczpath_refine_shrink = 0.99;
inline constexpr int arczpath_refine_min_segments = 5;
inline constexpr double arczpath_refine_det = 0.01;
inline constexpr double arczpath_refine_angle = 4.61238898038469;  // 3 pi / 2 - 0.1
inline constexpr double arczpath_refine_reach = 0.2;
inline constexpr int arczpath_refine_log_every = 100;
// Closing: piece gap, closed-trace gap, on-segment tolerance, coarse on-contour tolerance,
// piece chaining, the squared distance of identical ends, the box slack.
inline constexpr double arczpath_piece_gap = 0.0001;
inline constexpr double arczpath_closed_gap = 0.0001;
inline constexpr double arczpath_on_edge = 0.001;
inline constexpr double arczpath_on_contour = 0.01;
inline constexpr double arczpath_chain_gap = 0.01;
inline constexpr double arczpath_identical_sq = 0.001;
inline constexpr double arczpath_box_slack = 1.0;
// The second tag of free joining points; the closed mark of a touched contour.
inline constexpr std::int32_t arczpath_free_tag = -2;
inline constexpr std::int16_t arczpath_touched_mark = 2;

// The earlier release keeps the mode at 1: the setter does nothing there.
void arczpath_mode_set(int v);
[[nodiscard]] int arczpath_mode_get();
// Corner refinements made by this process.
[[nodiscard]] int arczpath_refine_count();

// The point distance of the trace from the chord tolerance a and the tool: q = a / r in
// (0, 2), else -20; chord 2 r s with s = sqrt(1 - (1 - q)^2), the chord that sags by a from
// an arc of radius r (the contour round a convex corner), for every cutter; limited to
// [0.05, step_max] (step_max itself when it is 0.05 or less). 1 with *out set.
int arczpath_point_distance(const arczpath_tool* tool, double tolerance, double step_max, double* out);

// A place where the level crosses a boundary contour: the crossing and a start segment that
// runs inside the region, beside the contour, from the free side to the blocked side.
struct arczpath_crossing {
    pt2 at;
    seg2 start;
};
// Crossings are narrowed down to this fraction of the tool radius, and start segments lie that
// far inside the region.
inline constexpr double arczpath_crossing_fine = 1e-3;
// The crossings of the level z with every contour of the boundary (outer and islands), found
// at points at most step apart along the contours by narrowing each change between blocked and
// free: a ball or torus is blocked where its drop on the slab triangles lies above z, a flat
// tool (which traces the cut segments of the level) where its circle meets a cut segment.
[[nodiscard]] std::vector<arczpath_crossing> arczpath_boundary_crossings(const trilist* slab,
                                                                         const kont2d_contour* cut,
                                                                         const kont2d_contour* boundary,
                                                                         const arczpath_tool* tool, double z,
                                                                         double step);

int arczpath_closed_paths(const arczpath_context* context, const arczpath_tool* tool,
                          const arczpath_options* options, arczpath_outputs* outputs);
// Thins the context's index list (pair list with the several-polyhedra flag) against the
// boundary; positive.
int arczpath_filter_triangles(arczpath_context* context, const arczpath_tool* tool,
                              const arczpath_options* options);
// Sorts and thins the cut segments (with their companion pairs when given).
int arczpath_reduce_cut_segments(kont2d_contour* cut);
int arczpath_reduce_cut_segments_multi(kont2d_contour* cut, counted_array* companions);
[[nodiscard]] int arczpath_compare_segments(const void* a, const void* b);
// Sharpens chamfers of segments [b, a) of the path profile.
int arczpath_refine_corners(const arczpath_context* context, const arczpath_tool* tool,
                            const arczpath_options* options, pkont3d* paths, int b, int a);

// Closing along the boundary.
int arczpath_close_paths(const arczpath_context* context, arczpath_outputs* outputs);
int gen_closedpaths(const arczpath_end* ends, const arczpath_end* starts, int n);
int arczpath_boundary_stretch(const arczpath_end* ends, const arczpath_end* starts, pkont3d* work,
                              int_list* path_starts, const kont2d_contour* boundary, int count);
int arczpath_check_path_collisions(const arczpath_outputs* outputs);
// The first and last point of every open path of the profile, for the path starts from entry
// first on (a path whose ends lie within the closed-trace gap is closed and left out).
[[nodiscard]] std::vector<std::pair<pt2, pt2>> arczpath_open_path_ends(const pkont3d* paths, const int_list* starts,
                                                                       int first);

}  // namespace tarnwick
