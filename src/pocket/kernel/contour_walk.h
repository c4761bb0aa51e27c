// Walking a contour from crossing to crossing: the next crossing along the contour, the piece
// between two crossings, the loop walk through the crossings of a contour with itself (the
// offset resolves its raw result with it), and the test whether one contour lies inside
// another. A side key picks the element of a crossing that belongs to the walked contour:
// 1 its first element (elem_a), 2 its second (elem_b).
#pragma once

#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

inline constexpr int crossing_state_visited = 2;
// A loop longer than the work arrays.
inline constexpr int pocket_error_loop_too_long = 3029;
// Joints of a piece further apart than this are closed with elems_join_collinear.
inline constexpr double piece_joint_gap = 0.001;
// A first piece shorter than this traces no loop.
inline constexpr double piece_min_length = 0.001;
inline constexpr double inside_probe_tol = 0.2;
inline constexpr double inside_probe_tol_fine = 0.02;

// 1 and the next crossing (state 1) after the current one along the contour; -1 and the first
// one from the contour's start when the search wrapped around a closed contour; 0 for none.
int isect_next_along(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                     int count, int current, int* index);
// Copies the piece from the start crossing to the next one along the contour into out (room
// for pocket_work_max elements); the end crossing's index, or -1.
int contour_piece_between(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int start, pocket_element* out, int* out_count);
// 1 and the next unvisited crossing of the loop walk, or 0.
int isect_next_unvisited(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                         int count, int current, int* index);
// The piece from the current crossing to crossing index (found) or back to the first crossing;
// index when found, 0 otherwise, -1 when the piece cannot be formed.
int contour_piece_to_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                          int count, int current, pocket_element* out, int* out_count, int found,
                          int index);
// One step of the loop walk: next crossing, piece, clean-up. Result as contour_piece_to_next.
int contour_piece_next(const pocket_element* e, int n, int key, const pocket_crossing* recs,
                       int count, int current, pocket_element* out, int* out_count);
// Traces the loop that starts at the first crossing into out (room for pocket_work_max
// elements). Pointer behind its last element; out itself when no loop could be traced; null
// when the loop outgrows the work arrays (error 3029).
pocket_element* contour_trace_loop(pocket_crossing* recs, int count, const pocket_element* e,
                                   int n, pocket_element* out);
// The winding of B around one probe point of A (+1, -1 inside, 0 outside) with decided 1, or 0
// with decided 0 when no probe point lies clear of B.
int contour_inside_probe(const pocket_element* a, int na, const pocket_element* b, int nb,
                         double tol, int* decided);
int contour_inside(const pocket_element* a, int na, const pocket_element* b, int nb);

// Pieces between two positions on a contour: the length from the start of element pos.elem to
// pos.p, an element cut to start at a or to end at b, and whether "to" lies on the same element
// as "from" and ahead of it.
double length_into(const pocket_element* contour, const contour_pos* pos);
pocket_element elem_from(const pocket_element& e, pt2 a);
pocket_element elem_to(const pocket_element& e, pt2 b);
bool ahead_on_same(const pocket_element* contour, const contour_pos* from, const contour_pos* to);
// out has room for n + 1 elements.
int contour_copy_between(pocket_element* out, const pocket_element* contour, int n,
                         const contour_pos* from, const contour_pos* to);

}  // namespace tarnwick
