// The level group exchange file: before a level group is pocketed, its level contours, the
// machining boundary and the boundary's islands are written as contour objects to "tmp.kvx",
// which the pocket sub-cycle reads as its geometry. Holds the object writers, the rules that
// decide which boundary contours and islands go into a group's file, and the nesting tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "curves/pcurve.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/plist.h"
#include "geom/zpath.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {

// Source text of the level file writer's error reports.
inline constexpr const char* zoptkvx_source = "ZoptKvx";
// The level group file the pocket sub-cycle reads.
inline constexpr const char* zoptkvx_file_name = "tmp.kvx";
// A segment whose midpoint lies closer than this to a boundary segment lies on the boundary.
inline constexpr double kvx_on_boundary_tol = 0.001;
// A level contour within this of the group's z lies on the level (pocket flag 1).
inline constexpr double kvx_on_level_tol = 1e-5;
// Arc mode needs at least this tolerance.
inline constexpr double kvx_arc_tol_min = 0.001;
// zoptkvx_island_in_innermost takes the first island point farther than this from a contour.
inline constexpr double zoptkvx_island_gap = 0.1;
// Heights of one level group differ by less than this.
inline constexpr double zoptkvx_same_height = 1e-5;

// Writer state of one level walk: the on-level flag (-1, then 0 or 1), the stock writer's clip
// flag (1) and the stock-block-written flag.
void zoptkvx_reset_walk();
void zoptkvx_set_on_level(int flag);
void zoptkvx_set_stock_clip(int flag);

// Whether the midpoint of the segment lies within kvx_on_boundary_tol of a segment of a
// contour of the chain (through next) or of one of their islands.
[[nodiscard]] int kvx_segment_on_boundary(const kont2d_contour* boundary, double x1, double y1,
                                          double x2, double y2);
// The level contour with "vclip" marks around runs on the boundary. 1, or 0 for an empty zPath
// or null arguments.
int kvx_write_level_contour(const char* id, std::FILE* file, const zPath* zp,
                            const kont2d_contour* boundary);
// The contour (a closed kont2d_contour) as stock contour, with the merge contour's points
// inserted by the parameter of their nearest contour segment. 1; 0 for at most 2 points or a
// missing file; -1 when memory runs out.
int kvx_write_level_contour_start(std::FILE* file, const char* id, const kont2d_contour* contour,
                                  const kont2d_contour* merge);
// Tags of the arc writer's fitted points: -2 a fixed boundary vertex (kept), 76 the end of a
// line run, 65 / -65 the end of a counter-clockwise / clockwise arc run.
inline constexpr std::int32_t kvx_fixed_tag = -2;
inline constexpr std::int32_t kvx_tag_line = 76;
inline constexpr std::int32_t kvx_tag_arc_ccw = 65;
// Fitting runs on contours of more points than this, from this point index on.
inline constexpr std::size_t kvx_arc_fit_min_count = 4;
inline constexpr int kvx_arc_fit_start = 2;
// A line run turns at each covered point by an angle in this range (a straight angle +- 0.5).
inline constexpr double kvx_line_turn_min = 2.641592653589793;
inline constexpr double kvx_line_turn_max = 3.641592653589793;
// An arc run covers at least this many points on a circle of at most this radius.
inline constexpr int kvx_arc_min_points = 5;
inline constexpr double kvx_arc_max_radius = 1000.0;

// A point of the arc writer's fitted copy: position, tag and (for an arc end) the centre.
struct kvx_arc_point {
    pt2 p;
    std::int32_t tag;
    pt2 centre;
};
// The last index of a straight run from s: every covered point within the tolerance of the
// chord, turning by a near-straight angle; s when no run of two segments holds.
[[nodiscard]] int zpath_fit_lines(const std::vector<kvx_arc_point>& pts, int s, double tolerance);
// The last index of an arc run from s: at least kvx_arc_min_points points within half the
// tolerance of the circle through the first, middle and last point (radius at most 1000); the
// circle in arc with its direction. s when none.
[[nodiscard]] int zpath_fit_arc(const std::vector<kvx_arc_point>& pts, int s, double tolerance, arc2* arc);

// Without arc mode or with a tolerance below 0.001: kvx_write_level_contour. Otherwise the
// zPath's copy is fitted with lines and arcs and written with full elements at the start and
// around each change of the clip state (segments between two fixed vertices), short ones
// elsewhere. 1; 0 for an empty zPath; -1 when memory runs out.
int kvx_write_level_contour_arcs(const char* id, std::FILE* file, const zPath* zp, int arc_mode,
                                 double tolerance, const kont2d_contour* boundary);

// Nesting tests on the group items[first .. first + count).
[[nodiscard]] int zoptkvx_group_nesting(const zpath_list* list, int first, int count);
[[nodiscard]] bool zoptkvx_innermost(const zpath_list* list, int first, int count, int i);
[[nodiscard]] bool zoptkvx_island_in_innermost(const kont2d_contour* island,
                                               const zpath_list* list, int first, int count);
[[nodiscard]] bool zoptkvx_point_in_level(pt2 p, const zpath_list* list, int first, int count);
[[nodiscard]] bool zoptkvx_point_in_group(pt2 p, const zpath_list* list, int first, int count);

// Rotates each level contour of items[first .. last] to begin at the point nearest to start,
// inserting that point as a vertex when it lies inside a segment and no fixed (negative-tag)
// vertex is near. 1, or -1 when memory runs out (that contour left as it was).
int zoptkvx_rotate_to_start(zpath_list* list, int first, int last, pt2 start);
// First vertex at or after i + 1 whose successor's tag is not negative (cyclic); i + 1 when none.
[[nodiscard]] int zoptkvx_next_free_vertex(const zPath* zp, int i);
// Nearest vertex with a negative tag at or before i (cyclic backwards); i when none.
[[nodiscard]] int zoptkvx_prev_tagged_vertex(const zPath* zp, int i);

// The pocket result split into pieces: runs of non-break points of one mark, each starting one
// point early after a non-break point; mark 0 runs ('p') take one more point closer than the
// link distance, marked runs are contour pieces ('z'). The chain (owned points), or null for an
// empty list or when memory runs out.
[[nodiscard]] profile_curve* zoptkvx_pieces_from_pocket(const point_list* work, double link_distance);

// Writes the group's file: header, stock block, islands not yet written, level contours.
// 1; -1 when the file cannot be created; 0 for a missing path or boundary or an empty group.
int kvx_write_level_file(const char* path, kont2d_contour* boundary, const zpath_list* list,
                         int first, int count, double z, int first_group, int completing);

}  // namespace tarnwick
