// Tracing of the filled cells of an integer grid into closed 2D loops: cell-border edges
// between filled and empty cells, chained with the filled area on their left, corners cut at
// edge midpoints, optionally pulled onto a boundary contour, collinear points dropped.
#pragma once

#include "contact/levelmask.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"

namespace tarnwick {

// Least room of a segment list handed to the tracing.
inline constexpr int grid_trace_min_segments = 3;
// Loop closing and collinear tolerances.
inline constexpr double grid_trace_close_tol = 1e-5;
inline constexpr double grid_trace_collinear_tol = 1e-6;

// Modes: 0 the whole grid at once; 1 and 2 rectangular blocks of filled cells, found row by
// row (1) or column by column (2), each traced into a loop of its own.
inline constexpr int grid_trace_mode_whole = 0;
inline constexpr int grid_trace_mode_rows = 1;
inline constexpr int grid_trace_mode_columns = 2;

// 1 for nothing to trace, -1 for a missing or too small segment list, no memory or an unknown
// mode; else the block result.
int grid_trace_paths(const intgrid* grid, pt2 origin, pt2 cell, int mode, seg_list* segments);
// Rows [row0, row1) and columns [col0, col1); 1, or -1.
int grid_trace_block(const intgrid* grid, int row0, int row1, int col0, int col1, pt2 origin,
                     pt2 cell, seg_list* segments);
void seg_loops_cut_corners(seg_list* segments);
void seg_loops_snap_to_boundary(seg_list* segments, const kont2d_contour* boundary);
// Nearest point of the contour (with its islands when the flag is set, else of the islands
// only when the flag is 2) to p.
[[nodiscard]] pt2 grid_trace_nearest_point(const kont2d_contour* contour, pt2 p, int islands);
// 1, or 0 for a missing list or fewer than 4 segments.
int path_drop_collinear(seg_list* segments);
// The snap boundary of the following calls (null: none).
void grid_trace_set_snap_boundary(const kont2d_contour* boundary);

}  // namespace tarnwick
