// The arc output filter: while installed, its point hook stands in the move slot of the
// tool-position sink instead of the NC output layer's nc_output_move. Consecutive feed moves
// at one height and feed mode are collected as 2D segments; when the run ends they are fitted
// with lines and arcs (zmil_fit_lines_arcs) and sent on channel 31 as one modal feed point
// followed by feed-XY lines and arcs. One filter at a time: its state is process-wide.
#pragma once

#include "curves/zmil_lines_arcs.h"
#include "geom/types.h"

namespace tarnwick {

// The last height after arcout_begin: no height.
inline constexpr double arcout_no_height = -1234567.89876;
inline constexpr int arcout_collector_capacity = 1000;
// Moves within this height of the last one continue a run.
inline constexpr double arcout_height_tol = 1e-5;
// The chord tolerance of the fit, as a factor of the Z-level precision.
inline constexpr double arcout_precision_factor = 0.75;
// Chords shorter than this keep their arc's centre; centres this close to the chord's
// midpoint become it.
inline constexpr double arcout_centre_tol = 1e-5;

// Installs the filter's collector: 0, or -1 when it cannot be created.
int arcout_begin();
// Flushes and frees the collector; 0.
int arcout_end();
// Drops a filter that an earlier run left installed, without sending what it holds (a run's
// start).
void arcout_run_start();
// 1 while the collector exists.
[[nodiscard]] int arcout_active();
void arcout_split_first_set(int flag);
// The sink's move callback: 0, the result of nc_output_move, or -1 when a segment cannot be
// stored.
int arcout_point_hook(vec3 point, int mode);
// Fits and sends the collected run; 0, -1 on a failure (the run is dropped).
int arcout_flush();
// Sends the list on channel 31; 0.
int arcout_emit_elements(const zmil_elements* list);
// Makes an arc's centre exact for its end points and radius.
void arcout_arc_centre_fix(zmil_element* element);

}  // namespace tarnwick
