// Cutting a ring of the pocket tree between two positions, the order of positions along a
// ring, the element output that passes over open (stock) elements, and the straight and arc
// links from one ring to the next.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"

namespace tarnwick {

// The arc link's work buffer.
inline constexpr int ring_link_buffer_max = 10000;

// A traversal entry is the visit record of the stack.
using ring_entry = elem_visit;

int pocket_output_element_checked(const pocket_element* e);
int position_order(int mode, const contour_pos* p1, const contour_pos* p2, const pocket_element* c,
                   int n, const contour_pos* r);
int ring_cut_segment(const ring_entry* entry, const pocket_element* c, int n);
[[nodiscard]] int segment_clear_of_input(const pocket_element* line);
int ring_link_straight(pt2 a, pt2 b, double x);
int ring_link_arcs(pt2 a, pt2 ta, pt2 b, pt2 tb, double r, double x);

}  // namespace tarnwick
