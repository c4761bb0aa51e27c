// Path segment lists: the Z-level code gathers a level's paths here (each copied, filtered and
// announced as "scallop" contours on the auxiliary channel) and then emits them either in list
// order or run by run in a nearest-next order, so that each run starts near where the previous
// one ended. Runs go out through emit_path_with_macros for triangle-list models and through
// link_path_moves otherwise; path_segments_flush ends the job's link moves.
#pragma once

#include "cycle/base/owner.h"
#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

struct point_list;

struct pathlink_node {
    point_list* path;  // owned; null once used up
    pathlink_node* next;
};

// first is the node pushed last, last the node pushed first; both null when empty.
struct pathlink_list {
    pathlink_node* first;
    pathlink_node* last;
};

// Auxiliary contour texts of every announced run.
inline constexpr const char* pathlink_contour_name = "scallop";
inline constexpr const char* pathlink_contour_comment = "step";
inline constexpr const char* pathlink_contour_usage = "tmp";
// The copy has room for its points plus this many.
inline constexpr int pathlink_copy_spare = 10;
// Machining mode 4 emits with the tool radius this much smaller.
inline constexpr int pathlink_mode_reduced = 4;
inline constexpr double pathlink_radius_reduction = 0.002;
// Runs shorter than this many step_min are broken before ordering.
inline constexpr double pathlink_min_run_steps = 5.0;
// The ordering distance is at least this fraction of the tool radius.
inline constexpr double pathlink_min_distance_factor = 0.2;
// defer 2: a leftover run of the previous node this much nearer than the last run ends the pass.
inline constexpr int pathlink_defer_leftover = 2;
inline constexpr double pathlink_defer_factor = 1.2;
inline constexpr double pathlink_defer_none = 100000.0;
// zigzag 2: alternating run directions; the first run of a pass is reversed when it rises
// more than this above its start before it falls as far below it.
inline constexpr int pathlink_zigzag_alternate = 2;
inline constexpr double pathlink_zigzag_rise = 5.0;

[[nodiscard]] pathlink_list* pathlink_list_new();
// Frees every node with its path, and the head; null is accepted.
void pathlink_list_free(pathlink_list* list);
using pathlink_owner = owner<pathlink_list, pathlink_list_free>;
// Pushes a filtered copy of the path at the front (deleted points and the inner points of
// three or more consecutive breaks dropped) and sends every run of the copy as a contour: 1,
// or -1 without a list or path or when memory runs out (the list unchanged).
int pathlink_list_push(pathlink_list* list, const point_list* path);
// Emits every path from the first node on; mode 4 with the tool radius 0.002 smaller
// (restored on every way out). 1, or the first negative emitter result.
int path_segments_emit(pathlink_list* list, const link_params* lp, const model* m, int mode);
// Emits all runs in nearest-next order: 1, or the first negative emitter result (-1 when
// memory runs out). Uses up the list's paths.
int path_segments_order(pathlink_list* list, const link_params* lp, const model* m, int mode,
                        int zigzag, int defer, double distance);
// Ends the job: emit_job_end for model kind 3, else link_finish; its result.
int path_segments_flush(const link_params* lp, const model* m);
// Forces link moves for the next paths of the model's kind.
void pathlink_force_link_flags(const model* m);

}  // namespace tarnwick
