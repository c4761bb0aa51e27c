// The deferred store of Z-level paths and the two passes that emit it after the last level.
// Roughing stores its level paths here instead of emitting them when slope mode runs with
// alternating direction or *CLIP_SORT is set; the Z-level control then calls the region pass
// (holdercoll_check_paths) or, with *SORT_MODE 1, the nearest-path pass
// (holdercoll_order_nearest). Both emit every stored path with the macro settings that were
// current when it was stored and, in slope mode, pocket the flat areas afterwards.
#pragma once

#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "paths/plist_chain.h"

namespace tarnwick {

inline constexpr int holdercoll_store_capacity = 3000;
inline constexpr int holdercoll_list_capacity = 1000;
inline constexpr double holdercoll_level_tol = 1e-5;
inline constexpr double holdercoll_cell_factor = 0.3;  // of the tool radius
inline constexpr double holdercoll_cell_max = 0.5;     // above it the cell is cut to a tenth
inline constexpr int holdercoll_max_cells = 1000;      // per side of the label grid
inline constexpr double holdercoll_join_factor = 0.2;  // of the tool radius
inline constexpr double holdercoll_nearer_factor = 1.05;
inline constexpr double holdercoll_no_distance = 100000.0;
inline constexpr double holdercoll_closed_tol = 0.1;
inline constexpr int holdercoll_continued = 5;  // holdercoll_emit_path: emitted, path continues

static_assert(sizeof(macro_params) <= plist_side_size, "the side record holds a macro head");

// True when the settings ask for storing: (*SLOPE_MODE and *LAUF not 1) or *CLIP_SORT.
[[nodiscard]] bool holdercoll_storing();

// Emits the path at once when storing is off; otherwise stores it (whole with *ZCONDITION
// above 0, else run by run with parameters as running length) and returns the result of the
// last plist_set_add; -1 when the store or run buffer cannot be made.
int holdercoll_store_path(point_list* path, const link_params* lp, const model* m);
// Copies the macro head into the side record of the last stored item.
void holdercoll_set_last_info(const link_params* lp);
// Frees the store and the run buffer.
void holdercoll_release();
// The store, or null (for the passes and for tests).
[[nodiscard]] plist_set* holdercoll_store();

// The region pass's and the labelling's result when the cancel poll asked to stop.
inline constexpr int holdercoll_cancelled = -2;

// Region pass: 0 without a store, -2 when an emission or holder check failed or a stop was
// requested (holdercoll_cancelled), else the result of the last emission or of the slope tail.
// Frees the store.
int holdercoll_check_paths(const link_params* lp, model* m, kont2d_contour* boundary);
// Nearest-path pass: 0 without a store, else the result of the last emission or of the slope
// tail. The store stays until holdercoll_release.
int holdercoll_order_nearest(const link_params* lp, model* m, kont2d_contour* boundary);

// Emits a path with the automatic spiral handling: 5 when the emission succeeded and the path
// continued a spiral or pending contour or is closed, else the emission's result.
int holdercoll_emit_path(point_list* path, link_params* lp, model* m);

// Region number per stored path from the label grid over the box with cell size c and tool
// radius r: regions[i] for path i; 0 for an empty path. -1 when the grid cannot be made,
// holdercoll_cancelled when the cancel poll, asked at every level, says stop.
int holdercoll_label_regions(const plist_set* set, double x_min, double x_max, double y_min,
                             double y_max, double c, double r, int* regions);

}  // namespace tarnwick
