// The pocket kernel's offset of a closed line/arc contour by a signed distance into its valid
// loops (pieces). One attempt builds the raw chain and its self-crossings, classifies the
// crossings (loop start or not), walks the loops out of the chain and checks them; the retry
// repeats awkward cases with the contour started elsewhere, a slightly changed distance, a
// thinned contour, looser tolerances and finally with line runs fitted by arcs. Islands,
// rings, cut layers and fillets all offset through contour_offset_retry.
#pragma once

#include <vector>

#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

// Most pieces of one offset; the pointer array holds one more entry.
inline constexpr int offset_pieces_max = 2000;

void offset_stock_flag_set(int value);

// Number of pieces written one after another from out (room for pocket_work_max elements),
// piece_ptrs[k] the start of piece k (and piece_ptrs[count] the end), piece_counts[k] its
// count; 0 for none, -1 on a hard error. side +1 left of travel, -1 right; a negative distance
// offsets by its magnitude to the other side.
int contour_offset_retry(const pocket_element* src, int n, int side, double distance,
                         pocket_element* out, pocket_element** out_end, pocket_element** piece_ptrs,
                         int* piece_counts);
int contour_offset_once(const pocket_element* src, int n, int side, double distance,
                        pocket_element* out, pocket_element** out_end, pocket_element** piece_ptrs,
                        int* piece_counts);

// Test seam: the attempt that contour_offset_retry makes, g_pocket_state.kept's
// contour_offset_attempt (contour_offset_once unless a test puts a wrapper there to force
// failing attempts).
using contour_offset_attempt_fn = int (*)(const pocket_element*, int, int, double, pocket_element*,
                                          pocket_element**, pocket_element**, int*);

// Crossing classification and piece extraction of one attempt over the raw chain w.
void offset_classify_crossings(pocket_crossing* recs, int h, const pocket_element* w, int wc,
                               const pocket_element* src, int n, double distance, int side);
// 1 with the piece written from out (*count elements), 0 when no record starts a loop, -1 when
// the piece would pass pocket_work_max elements.
int offset_extract_piece(pocket_crossing* recs, int h, const pocket_element* w, int wc,
                         const pocket_element* src, int n, double distance, pocket_element* out,
                         int* count);
void crossings_mark_near_used(pocket_crossing* recs, int h);
// 1 turn towards side, 2 away, 0 undecided.
[[nodiscard]] int crossing_turn_side(const pocket_crossing* rec, const pocket_element* w, int side);

// Checks of pieces; each 1 or 0.
[[nodiscard]] int contour_keeps_distance(const pocket_element* src, int n, const pocket_element* piece,
                                         int count, double distance);
[[nodiscard]] int contour_same_orientation(const pocket_element* src, int n,
                                           const pocket_element* piece, int count);
[[nodiscard]] int elem_equal(const pocket_element* a, const pocket_element* b);
[[nodiscard]] int contour_has_repeated_element(const pocket_element* e, int n);
[[nodiscard]] int contour_repeats_first_end(const pocket_element* e, int n);
[[nodiscard]] int contour_has_near_full_arc(const pocket_element* e, int n, int first_only);
[[nodiscard]] int contour_is_chained(const pocket_element* e, int n, int closing);
[[nodiscard]] int elem_end_on_contour(const pocket_element* el, const pocket_element* e, int n);
[[nodiscard]] int piece_has_stray_arc(const pocket_element* piece, int count,
                                      const pocket_element* src, int n, double distance);

// Open source contours. offset_trim_at_circle appends to pieces the parts of the chain e (n
// elements; closed when its last end meets its first start) that lie outside the circle of
// radius r about c, each as a chain of its own (a closed chain cut once stays one chain, now
// open); a chain that does not enter the circle is appended whole. The number appended.
int offset_trim_at_circle(const pocket_element* e, int n, pt2 c, double r,
                          std::vector<std::vector<pocket_element>>& pieces);
// Trims the np pieces (written from out, piece_ptrs and piece_counts as contour_offset_retry
// gives them) of an offset of the open contour src at the circles of the offset distance
// about its first and last point, drops the parts that still come closer than the distance to
// src and writes the rest back from out. The new piece count (np for a closed src), or -1
// when the parts do not fit out or the piece tables.
int offset_trim_open_ends(const pocket_element* src, int n, double distance, pocket_element* out,
                          pocket_element** out_end, pocket_element** piece_ptrs, int* piece_counts,
                          int np);

// Repairs. contour_close_with_line may append one element (room for *n + 1).
int contour_close_with_line(pocket_element* e, int* n);
int contour_close_single_gap(pocket_element* e, int n);
void contour_fix_arc_centres(pocket_element* e, int n);
void contour_rotate_start(pocket_element* e, int n);

}  // namespace tarnwick
