// The boundary joiner: closed boundaries (outer outlines with their islands) become closed
// outlines without islands. The region is cut into vertical slabs at every vertex x; the slab
// pieces pair up as lower and upper edges of trapezoids, and overlapping trapezoids of
// neighbouring slabs are traced into one outline. No cycle reaches these entries.
#pragma once

#include <cstdint>
#include <span>

#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/types.h"

namespace tarnwick {

// Boundaries one file may hold (the boundary table), and the bytes read per input line.
inline constexpr int bndjoin_max_boundaries = 1024;
inline constexpr int bndjoin_line_bytes = 1024;
// Result codes: an end x that the sorted x list does not hold; an odd number of slab pieces.
inline constexpr int bndjoin_err_cut = -202;
inline constexpr int bndjoin_err_trace = -50;
// Two points closer than this in x and in y are one point.
inline constexpr double bndjoin_point_tol = 1e-5;
// A traced point stays only where the turn at it has a cross product above this.
inline constexpr double bndjoin_turn_min = 1e-8;
// Room of the slab-piece contour to start with, and the result list's room per piece.
inline constexpr std::int32_t bndjoin_piece_capacity = 1000;
inline constexpr double bndjoin_result_room = 1.2;
// Output name used when the caller gives none, and the slab-piece dump.
inline constexpr const char* bndjoin_default_output = "tmp.bnd";
inline constexpr const char* bndjoin_piece_dump = "Kont.kf";

// Reads the BND file's boundaries (X and Y exchanged for swap flag 1, so that the slabs run
// along y), joins them and writes the outlines, in the file's own axes, to the output file
// ("tmp.bnd" when empty). 1; 0 when the input cannot be opened; -1 for memory or an output
// that cannot be created; -202 and -50 from the cut and the tracing.
[[nodiscard]] int bndjoin_read_boundaries(const char* input, int swap, const char* output);
// The list's segments, split into closed loops, are replaced by the joined outlines (in the
// list's own axes; swap flag 1 cuts along y). Same codes; -1 for a null list.
[[nodiscard]] int bndjoin_segments(seg_list* list, int swap);

// Snaps and truncates the boundaries' points, then cuts every segment at the start x values
// of all segments; the pieces are appended to pieces. 1, -202, or -1 for memory.
[[nodiscard]] int bndjoin_cut_at_x_values(std::span<kont2d_contour* const> boundaries,
                                          kont2d_contour* pieces);
// Negative, 0 or positive: vertical pieces last; then smaller minimum x, minimum y, maximum y;
// then a piece running towards smaller x first.
[[nodiscard]] int bndjoin_piece_compare(const seg2& a, const seg2& b);
int bndjoin_sort_pieces(kont2d_contour* pieces);
// Whether the next trapezoid (lower, upper edge) overlaps the current one in y.
[[nodiscard]] bool bndjoin_pieces_overlap(const seg2& cur_lower, const seg2& cur_upper,
                                          const seg2& next_lower, const seg2& next_upper);
// Traces the sorted pieces into outlines appended to result (emptied first). 1; 0 for fewer
// than 2 pieces; -50 for an odd count; -1 for a null result or memory.
[[nodiscard]] int bndjoin_trace_outlines(const kont2d_contour* pieces, int swap,
                                         seg_list* result);
// Reads the value after the first occurrence of the letter when a digit, '-' or a blank
// follows it: 1, or 0 with the value untouched.
int bndjoin_parse_coord(const char* line, char letter, double* value);
// X, Y and Z of a point line; missing letters leave their values. The number of letters read.
int bndjoin_parse_xyz(const char* line, double* x, double* y, double* z);

}  // namespace tarnwick
