// The open pocket strategy: MAIN is rebuilt so that the open outline becomes an enlarged stock
// outline and every wall stretch a thin there-and-back island, and the result is cut by the
// stock outside-in strategy in its open pocket mode. The wall-run operations serve the stock
// outside-in and axis-parallel strategies as well.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

int pocket_open_pocket();
// Rebuilds MAIN; 0, or -1 when the outline offset fails. orientation is the machining
// orientation (kept for the callers; the pieces take their own).
int open_pocket_prepare(double d, const double* allowances, int orientation);
// 1 with the next run of elements with tags of 0 or more (0-based first and last; last < first
// when the run wraps); -1 when there is none.
int contour_next_wall_run(const pocket_element* e, int n, int* first, int* last);
// The run followed by its reversal into out (room for twice the run); the element count.
int contour_run_there_and_back(pocket_element* out, const pocket_element* e, int n, int first,
                               int last);
void contour_mark_run_done(pocket_element* e, int n, int first, int last);
int layer_copy_all(const char* source, const char* target);

}  // namespace tarnwick
