// Floating-point building blocks of the arrangement: the direction class of a segment, the
// height of a segment at an abscissa and its abscissa at a height (never leaving the segment's
// own range inside it), the side of a point against a segment, the vertical offset of a point,
// the overlap window of two segments and their crossing point inside it. Points are pairs of
// doubles (x, y) given by pointer; nothing allocates or keeps a point. Equality is bit for bit
// where a stored coordinate gives the answer, floating-point comparison otherwise.
#pragma once

#include <cstdint>

#include "regions/polygon_store.h"

namespace tarnwick {

// The window of two segments: the intersection of their boxes, each bound a reference to a
// coordinate of one of the four end points.
struct seg_window {
    const double* min_x;
    const double* min_y;
    const double* max_x;
    const double* max_y;
};

// Direction code of the segment a -> b: class 4 rising, 8 falling, 16 horizontal, 32 vertical,
// 48 zero length (taken from the lexicographically smaller end), plus 64 when a is the greater
// end.
[[nodiscard]] std::uint32_t segment_direction_code(const double* a, const double* b);
// Clears the edge's direction class and right-to-left mark and sets them from its end points.
void edge_set_direction(graph_edge* e);

// Height of pq at the abscissa x[0]: 0, or 1 for a vertical segment.
[[nodiscard]] int segment_y_at_x(const double* p, const double* q, const double* x, double* out);
// Abscissa of pq at the ordinate: 0, or 1 for a horizontal segment.
[[nodiscard]] int segment_x_at_y(const double* p, const double* q, double y, double* out);
// 1 height found; a vertical segment gives 0 when both ends lie strictly on one side of the
// abscissa, else -1.
[[nodiscard]] int segment_y_at_x_status(const double* p, const double* q, const double* x,
                                        double* out);
// 1 abscissa found; a horizontal segment gives 0 when both ends lie strictly on one side of the
// ordinate, else -1.
[[nodiscard]] int segment_x_at_y_status(const double* p, const double* q, double y, double* out);

// -1 x below pq, 1 above, 0 within the tolerance or undecided, -2 failure.
[[nodiscard]] int segment_point_side(const double* p, const double* q, std::uint32_t code,
                                     double tolerance, const double* x);
// x.y minus the segment's height at x.x; for axis-parallel and zero-length segments the distance
// of x.y from the segment's y range (negative below, positive above, 0 inside). error 1 and 0.0
// when the height cannot be computed.
[[nodiscard]] double segment_vertical_offset(const double* l, const double* r, std::uint32_t code,
                                             const double* x, int* error);
[[nodiscard]] int point_bits_equal(const double* a, const double* b);

// 1 with the window, 0 when the closed boxes do not overlap.
[[nodiscard]] int segments_window(const double* a1, const double* a2, const double* b1,
                                  const double* b2, seg_window* out);
// 1 with the crossing point, 0 no crossing, -1 parallel and overlapping (or meeting without a
// single crossing), -2 numerical failure.
[[nodiscard]] int segments_cross_point(const double* a1, const double* a2, const double* b1,
                                       const double* b2, const seg_window* window, double* out);

// Steps of segments_cross_point, with its result codes.
[[nodiscard]] int cross_general_pair(const double* a1, const double* a2, const double* b1,
                                     const double* b2, const seg_window* window, double* out);
[[nodiscard]] int cross_general_horizontal(const double* a1, const double* a2, const double* h1,
                                           const double* h2, const double* x0, const double* x1,
                                           double* out);
[[nodiscard]] int cross_general_vertical(const double* a1, const double* a2, const double* v1,
                                         const double* v2, const double* y0, const double* y1,
                                         double* out);
[[nodiscard]] int cross_solve_x(const double* x0, const double* x1, const double* a1,
                                const double* a2, const double* b1, const double* b2,
                                double* out_x);
[[nodiscard]] int cross_solve_y(const double* y0, const double* y1, const double* a1,
                                const double* a2, const double* b1, const double* b2,
                                double* out_y);

}  // namespace tarnwick
