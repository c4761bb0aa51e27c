// Layer and tag operations on ring layers: reversal, tagging by entry, open-element scans,
// the stock containment test, and the check that the inner input contours lie inside the
// first one. In stock mode with inner contours, the rings grow outward from them (SPAN) until
// they leave the stock: the outline grown by the tool radius is the limit (INSEL entry 0), each
// ring is clipped by it along their crossings, and the stretch of the limit that closes a
// clipped ring is open (tag -1).
#pragma once

#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/layer.h"

namespace tarnwick {

// Every contour reversed, ccw and left_side toggled, cutting tags := the entry index; 0, or
// -1 when an entry cannot be written back.
int layer_reverse_all(const char* name);
// Every tag := its entry index; 0, or -1.
int layer_tag_by_entry(const char* name);
// 1 when every entry after the first crosses entry 0 or lies inside it; 0 (error 3042); -1
// (error 3024) for an empty layer.
int input_inner_contours_check(const char* name);
[[nodiscard]] int contour_has_open_element(const pocket_element* e, int n);
// 1 in stock mode when a stock contour of the layer with ccw != left_side contains it.
[[nodiscard]] int contour_inside_stock_contour(const pocket_element* e, int n, const char* name);

// Clip errors: more crossings than the buffer holds, pieces longer than the work arrays.
inline constexpr int stock_error_clip_crossings = 3030;
inline constexpr int stock_error_clip_too_long = 3029;
inline constexpr int stock_error_cut_layers = 3298;
// The limit is shrunk by this much when a clip is doubtful, at most stock_clip_attempts times.
inline constexpr double stock_clip_shrink = 0.1;
inline constexpr int stock_clip_attempts = 10;
// Open elements of inner contours farther than this many epsilons from the outline become
// cutting elements of their entry under rapid stock moves.
inline constexpr double stock_open_far_factor = 1000.0;

// The limit (MAIN entry 0 grown by R + A[0] to side -o) into INSEL, the inner contours of MAIN
// into SPAN; 1, or -1.
int stock_first_ring(double radius, const double* allowances, int side);
// One ring step with the per-contour allowances (step 0), then the contour dump starts; the
// step's negative result, else 1.
int span_rings_single(double radius);
// Ring steps 1, 2, ... until SPAN is empty; 1, or the first negative step result.
int span_rings_all(double step);
// One ring step: SPAN offset outward by x (plus each entry's allowance with per_contour),
// merged, clipped by the limit (steps above 0) and made tree nodes of level a. 1, or -1.
int span_rings_step(double x, int per_contour, int a);
// Marks the cutting runs of node's ring that lie outside the limit shrunk by t as open; 1, 0
// when INSEL is empty, -1 on failure.
int stock_mark_outside(int node, int side, double t);
// Tags the elements of L's contours by M's entry 0 (inside 0, outside -1; a line crossing it
// once is split there); 1, or -1.
int rings_tag_by_outline(const char* name, const char* outline);

// Clip of contour a by the limit b (b has room for pocket_work_max elements; header->count is
// its count and is updated when b is shrunk). out has room for pocket_work_max elements. The
// clipped count; 0 when a is dropped; negative on failure.
int contour_clip_retry(const pocket_element* a, int na, pocket_element* b, layer_entry* header,
                       pocket_element* out);
// One clip attempt: the count, 0 (dropped), -1 or -2.
int contour_clip_by_outline(const pocket_element* a, int na, const pocket_element* b, int nb,
                            pocket_element* out);
// Every second stretch of a between consecutive crossings, starting with the first inside b,
// written one after another from buffer (room elements); pieces and counts receive their
// starts and counts (offset_pieces_max entries). The number of pieces, or -1.
int crossing_loops_walk(const pocket_element* a, int na, const pocket_element* b, int nb,
                        pocket_crossing* x, int k, pocket_element* buffer, int room,
                        pocket_element** pieces, int* counts);
// The pieces, each followed by the stretch of b to the next one, into out (room for
// pocket_work_max); the total count, 0 for n < 1, -2 on failure.
int pieces_join_along_outline(pocket_element* const* pieces, const int* counts, int n,
                              const pocket_crossing* x, int k, const pocket_element* b, int nb,
                              pocket_element* out);
// The stretch of b between the crossings, from x to y, all tags -1 (out: room for nb + 1).
int crossing_piece_reversed(const pocket_element* b, int nb, const pocket_crossing* x,
                            const pocket_crossing* y, pocket_element* out);
[[nodiscard]] int crossing_find_point(const pocket_crossing* x, int k, pt2 p);
int crossings_drop_duplicates(pocket_crossing* x, int k);
// Cutting arcs between two open elements with a chord below len become open.
void drop_short_cut_arcs(pocket_element* e, int n, double len);
// 1 when a cutting element crosses entry 1, 2, ... of the layer.
[[nodiscard]] int contour_crosses_islands(const pocket_element* e, int n, const char* name);

}  // namespace tarnwick
