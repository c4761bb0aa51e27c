// Pieces of contours between crossings and loops chained from them: the next crossing along a
// contour, the piece between two crossings, the loop walk through the crossings of a chain with
// itself that the contour offset resolves its raw chain with, and the test whether one contour
// lies inside another. A key selects a record's element on the walked contour: 1 elem_a, 2
// elem_b.
#pragma once

#include "pocket/contour_isect.h"
#include "pocket/elem.h"

namespace tarnwick {

// 1 and the next record (state 1) after current along the contour; -1 and the first from the
// contour's start when the search wrapped round a closed contour; 0 when there is none.
int isect_next_along(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                     int count, int current, int* out_index);
// The piece from record start's point to the next crossing's point into out (room for
// pocket_work_max); the index of the end record, or -1.
int contour_piece_between(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int start, pocket_element* out, int* out_count);
// 1 and the next unvisited crossing of the loop walk, or 0.
int isect_next_unvisited(const pocket_element* e, int key, const pocket_crossing* recs, int count,
                         int current, int* out_index);
// The piece to record index (found) or back to the first record; the end record's index (0 for
// the first record), or -1.
int contour_piece_to_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int current, pocket_element* out, int* out_count, int found,
                          int index);
// One step of the loop walk; result as contour_piece_to_next.
int contour_piece_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                       int count, int current, pocket_element* out, int* out_count);
// Walks the loop from the first record into out (room for pocket_work_max): behind its last
// element; out itself when no loop could be traced (offset_invalid set); null beyond
// pocket_work_max elements (error 3029).
pocket_element* contour_trace_loop(pocket_crossing* recs, int count, const pocket_element* e,
                                   int n, pocket_element* out);
// Winding number of B about one probe point of A with *decided 1, or 0 with *decided 0.
int contour_inside_probe(const pocket_element* a, int na, const pocket_element* b, int nb,
                         double tol, int* decided);
// Non-zero when A lies inside B.
[[nodiscard]] int contour_inside(const pocket_element* a, int na, const pocket_element* b, int nb);

}  // namespace tarnwick
