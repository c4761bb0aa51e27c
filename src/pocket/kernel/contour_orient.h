// Orientation of closed line/arc contours (summed turning angles with an area fallback), the
// winding test of a point, the side of the joint between two elements, and the clean-up of
// short elements and spikes at corners.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

[[nodiscard]] int contour_orientation(const pocket_element* e, int n);
[[nodiscard]] int contour_orientation_area(const pocket_element* e, int n);
[[nodiscard]] int contour_is_flat_triangle(int n, const pocket_element* e);
[[nodiscard]] double joint_reversal_turn(const pocket_element* e1, const pocket_element* e2);
[[nodiscard]] int point_in_contour_winding(const pocket_element* e, int n, pt2 p);
int elem_transition_side(const pocket_element* e1, const pocket_element* e2, int* side);
int contour_drop_short_elements(pocket_element* e, int n, double tol);
int contour_drop_spikes(pocket_element* e, int n, double tol);
int contour_flat_arcs_to_lines(pocket_element* e, int n);
int contour_reduce_points(pocket_element* e, int* n, double tol);
int elems_join_collinear(pocket_element* e1, pocket_element* e2);

}  // namespace tarnwick
