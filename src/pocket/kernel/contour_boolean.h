// Two services of the layer offsets: the boolean walk that combines two crossing contours into
// the loops of their union or difference (switching contours at every crossing and keeping the
// loops that the contours' roles allow), and the filter that drops offset pieces which are
// open, cross or swallow their source, leave the pocket, or come too close to the source's
// start point.
#pragma once

#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"

namespace tarnwick {

// Loops written from out (room for pocket_work_max) with piece_ptrs/piece_counts (room for
// offset_pieces_max); 0 when a walk step fails, -1 beyond pocket_work_max elements (3029).
// records: crossings of A (elem_a) with B (elem_b), the first one at A's start.
int contour_boolean_walk(const pocket_element* a, const layer_entry* ha, const pocket_element* b,
                         const layer_entry* hb, pocket_crossing* records, int record_count,
                         pocket_element* out, pocket_element** piece_ptrs, int* piece_counts);
// The number of pieces kept; rejected pieces leave the buffer and the arrays.
int offset_pieces_filter(const pocket_element* source, int source_count, int piece_count, double distance,
                         pocket_element** out_end, pocket_element** piece_ptrs, int* piece_counts, int side,
                         int source_ccw, int rest_check);
int pocket_bound_init();
[[nodiscard]] int loop_outside_farther(const pocket_element* loop, int n, const pocket_element* a, int na,
                                       const pocket_element* b, int nb);
[[nodiscard]] int loop_inside_first(const pocket_element* loop, int n, const pocket_element* x, int nx,
                                    const pocket_element* y, int ny);

}  // namespace tarnwick
