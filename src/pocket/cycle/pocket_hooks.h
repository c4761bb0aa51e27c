// The POF read-back hooks of the level pocket runner: the default hook set of the POF reader
// points here. They turn the pocket sub-cycle's result path into points of the runner's
// result list, densifying arcs, and keep the move kind and the full-cut mark of the "start"
// and "full" values. The level runner (pocket_level_run.h) names the result list with
// pocketsub_result_set before each attempt.
#pragma once

#include <cstdint>

#include "cycle/output/pof_reader.h"
#include "geom/plist.h"
#include "geom/types.h"

namespace tarnwick {

// Point kinds of the result list: low byte 1 (feed), 2 << 8 for a contour's first point.
inline constexpr int pocketsub_kind_first = 513;
inline constexpr int pocketsub_kind_feed = 1;
inline constexpr int pocketsub_kind_end_low = 11;
inline constexpr int pocketsub_code_plunge = 101;
inline constexpr int pocketsub_code_drill = 102;
inline constexpr int pocketsub_code_left = 103;
inline constexpr int pocketsub_code_right = 104;
inline constexpr int pocketsub_code_full_start = 120;
inline constexpr int pocketsub_code_full_end = 121;
// Bulges below this in magnitude are straight moves.
inline constexpr double pocketsub_bulge_min = 1e-6;
// Two points closer than this in x and y give no arc.
inline constexpr double pocketsub_same_point = 1e-6;
// A last arc point closer than this (squared distance) to the end stands for the end.
inline constexpr double pocketsub_end_merge_sq = 1e-6;

// Most points that one arc is broken into.
inline constexpr double pocketsub_arc_points_max = 100000.0;

// An arc through two points by its bulge: centre, radius and the start and end angles.
struct pocket_bulge_arc {
    pt2 centre;
    double radius;
    double start_angle;
    double end_angle;
};

// The list the hooks add to (null: the hooks add nothing); resets the point number.
void pocketsub_result_set(point_list* list);
[[nodiscard]] point_list* pocketsub_result();
[[nodiscard]] int pocketsub_point_number();
[[nodiscard]] int pocketsub_move_code();
// The flag given with every point (the last pocket mark), and the end-mark flag that turns the
// next point's low byte into 11.
[[nodiscard]] int pocketsub_pocket_flag();
[[nodiscard]] int pocketsub_end_flag();

// Mark callbacks of the POF reader: a "pocket" mark sets the flag of the following points; an
// "end" mark gives the next point the end kind.
int pocketsub_on_pocket_mark(int argument);
int pocketsub_on_end_mark();

int arc_from_bulge(vec3 start, vec3 end, double bulge, pocket_bulge_arc* out);
int path_emit_point(vec3 p, double parameter, int kind);

// The hook set of the POF reader that feeds the result list; the cycle classes install it.
extern const pof_reader_hooks pocket_pof_hooks;

// Its slots.
int pof_hook_point(const char* layer, int colour, vec3 p);                 // 0
int pof_hook_spatial_none(const char* layer, int colour);                  // 1
int pof_hook_chain_none();                                                 // 2
int pof_hook_arc(const char* layer, int colour, vec3 p, double bulge);     // 3
int pof_hook_point_none(const char* layer, int colour, vec3 p);            // 4
int pof_hook_move_kind(const char* word);                                  // 5
int pof_hook_start_end(const char* word);                                  // 6

}  // namespace tarnwick
