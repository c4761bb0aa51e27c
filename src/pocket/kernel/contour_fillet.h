// Smoothing of pocket contours: corner fillets (by offsetting a contour and offsetting the
// result back, by inserting the joint arcs such a double offset makes, or corner by corner)
// and arc fitting of long line runs. Result buffers hold pocket_work_max elements unless said
// otherwise.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

inline constexpr int fillet_elems_max = 49999;

int contour_fillet_all(const pocket_element* contour, int count, double radius, pocket_element* out,
                       int flag);
// The count, -1 without memory, -2 when the first offset gives no piece (or the second not
// exactly one), -3 when the first gives two or more.
int contour_fillet_by_offsets(const pocket_element* contour, int count, double radius,
                              pocket_element* out, int flag);
// The count, -1 without memory, -2 when the first offset gives no piece.
int contour_fillet_by_arcs(const pocket_element* contour, int count, double radius,
                           pocket_element* out, int flag);
// Fillets the corners of out (count elements, a copy of source); the new count, or -1 beyond
// fillet_elems_max.
int contour_fillet_corners(const pocket_element* source, int count, double radius, pocket_element* out);
[[nodiscard]] int corner_needs_fillet(const pocket_element* contour, int count, double tool_radius,
                                      double radius, double step_width);
int corner_step_radius(const pocket_element* prev, const pocket_element* next, double tool_radius,
                       double step_width, double* out_radius);
// 1 found at the radius, 0 found after halving, -1 none.
int corner_fillet_arc(const pocket_element* first, const pocket_element* second, pocket_element* out,
                      double radius, int side);
int elem_offset(const pocket_element* el, pocket_element* out, double distance, int side);
int elem_intersect(const pocket_element* first, const pocket_element* second, pt2* points);
[[nodiscard]] int contour_points_near(const pocket_element* source, int count,
                                      const pocket_element* result, int result_count, double limit);

// Arc fitting in place; contour needs room for twice count. The new count, the unchanged count,
// or 0 when the fitted contour crosses itself.
int contour_fit_arcs(pocket_element* contour, int count, double tolerance, int force);
// 1, or -1 when an entry cannot be replaced.
int layer_fit_arcs(const char* layer, double tolerance, int force);
// Writes the fitted contour to out (room for count); its count.
int contour_fit_line_runs(const pocket_element* contour, int count, double tolerance, pocket_element* out);
// The fitted elements of a run of count lines to out; their number, or -1 when nothing fitted.
int line_run_fit_arcs(int count, const pocket_element* lines, pocket_element* out, double tolerance);
// Splits every arc of a quarter circle or more at its middle; room for twice count.
int contour_split_long_arcs(pocket_element* contour, int count);

}  // namespace tarnwick
