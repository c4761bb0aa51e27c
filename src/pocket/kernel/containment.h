// Containment of the contours of a layer and the automatic orientation built on it: which
// contour lies inside which, the numbering of the pockets (groups), the direction of every
// outer contour and island, the floor heights of islands, and the reordering of the layer
// pocket by pocket. The matrix record itself lives with the geometry (the boundary reader
// fills one too).
#pragma once

#include "geom/containment_matrix.h"
#include "pocket/kernel/layer.h"

namespace tarnwick {

inline constexpr int group_unclassified = 1000;
inline constexpr double containment_z_tol = 1e-5;

[[nodiscard]] containment_matrix* containment_matrix_build(const char* name);
int containment_parent_info(const containment_matrix* m, const char* name, int a, double* z_top,
                            double* z_bottom, int* group, int* orientation);
int layer_classify_contours(const char* name, int b, int multi, int* out_flag);
void contour_assign_orientation(const containment_matrix* m, int a, int b, const char* name,
                                int multi);
void entry_set_orientation_flags(layer_entry* header, int b, int e);
[[nodiscard]] int layer_find_by_link(int a, const char* name);
[[nodiscard]] int layer_has_reversed_pocket(const char* name);
int layer_sort_by_distance(const char* name);
// Replaces every arc of the n elements (room for capacity) by chords; the new count. The
// contour is left unchanged when the chords would not fit or memory runs out.
int contour_arcs_to_chords(pocket_element* e, int n, double tol, int capacity);
// Chords of an arc into out (room for capacity); their count, or -1 when they would not fit.
int arc_to_chords(const pocket_element* arc, double tol, pocket_element* out, int capacity);

}  // namespace tarnwick
