// Contact classification of two edges: whether they touch not at all, at an end point of one
// lying on the other, or by crossing at an interior point. Both edges are confined to their
// common window (the overlap of their boxes); the contact is decided from signs (end points and
// cached vertices against the source lines, the cyclic order of chord ends around the window)
// and a coordinate is computed only once a crossing is certain, on the source lines, and kept
// inside the window.
#pragma once

#include <cstdint>

#include "regions/polygon_store.h"
#include "regions/segment_arith.h"

namespace tarnwick {

// Result bits of edge_pair_classify (end points in from/to terms).
inline constexpr int contact_first_from = 1;
inline constexpr int contact_first_to = 2;
inline constexpr int contact_second_from = 4;
inline constexpr int contact_second_to = 8;
inline constexpr int contact_ends = 15;
inline constexpr int contact_cross = 16;

// Window codes of a point: outside bits, and with the boundary switch the equality bits.
inline constexpr std::uint32_t window_beyond_left = 1;
inline constexpr std::uint32_t window_beyond_right = 256;
inline constexpr std::uint32_t window_beyond_bottom = 16;
inline constexpr std::uint32_t window_beyond_top = 4096;
inline constexpr std::uint32_t window_at_left = 65536;
inline constexpr std::uint32_t window_at_right = 16777216;
inline constexpr std::uint32_t window_at_bottom = 1048576;
inline constexpr std::uint32_t window_at_top = 268435456;

// 0 no contact; negative failure; otherwise end-point bits and/or contact_cross with the crossing
// point in out.
[[nodiscard]] int edge_pair_classify(const graph_edge* e1, const graph_edge* e2, double* out);
// Exchanges bits 1 and 2 with switch 1 (first edge right to left) and 4 and 8 with switch 2.
[[nodiscard]] int contact_bits_to_stored(int bits, int switches);
// For a positive value: bits 1, 2 exchanged with 4, 8 (the edges' roles exchanged).
[[nodiscard]] int contact_bits_swap(int bits);
[[nodiscard]] std::uint32_t window_point_code(const seg_window* window, int boundary,
                                              const double* p);
// Sum of 1, 2, 4, 8 over a, b, c, d lying in the closed window.
[[nodiscard]] int window_inside_bits(const double* a, const double* b, const double* c,
                                     const double* d, const seg_window* window);
// Order of two boundary points counter-clockwise from the bottom-left corner: 1 p first, -1 q
// first, 0 same position.
[[nodiscard]] int window_boundary_order(const seg_window* window, const double* p, const double* q);
// End points of each edge against the other: bits of ends lying on the other edge, plus 16 when
// both a witness of b above a and one of a above b exist (given back); -1 failure.
[[nodiscard]] int end_side_witnesses(const graph_edge* a, const graph_edge* b,
                                     const graph_vertex** b_above_a,
                                     const graph_vertex** a_above_b);

}  // namespace tarnwick
