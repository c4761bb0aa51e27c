// The first two stages of every contour offset of the pocket kernel: the raw offset chain of a
// closed line/arc contour (each element moved sideways, the moved elements joined at the
// corners by joint arcs or trimmed at their crossing), and the list of points where that chain
// crosses itself, sorted along each element. The contour offset turns both into loops.
#pragma once

#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

// Results of contour_offset_raw beyond 1 (clean) and 0 (failed).
inline constexpr int raw_offset_open_joint = -1;      // a joint left open or stretched
inline constexpr int raw_offset_closing_overlap = -2; // first and last elements overlap

// Most self-crossings of a chain; one more is refused.
inline constexpr int self_crossings_max = 4999;

// Kernel error: more than 50,000 elements in a chain or piece.
inline constexpr int pocket_error_too_many_elements = 3029;

// Offsets the closed contour src (n elements) by distance (not negative) to side (+1 left of
// travel, -1 right) into out (room for pocket_work_max elements); *out_count receives the
// cleaned count. 1, -1, -2 as above, 0 on failure.
int contour_offset_raw(double distance, const pocket_element* src, int n, pocket_element* out,
                       int* out_count, int side);

// Crossings of the chain with itself into records (room for crossing_buffer_max); elem_a <
// elem_b, sorted along elem_a. gap_mode -1 (the raw offset's open-joint result) keeps points
// at open joints. The count, or -1 without memory or beyond self_crossings_max.
int contour_self_intersections(const pocket_element* chain, int count, pocket_crossing* records,
                               int gap_mode);

}  // namespace tarnwick
