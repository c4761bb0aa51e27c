// The containment matrix of a set of closed contours: which contour lies inside which, as a
// square table of contour pairs, and the direct container of a contour derived from it. The
// boundary reader fills one for its outer boundaries; the pocket code builds one for its layer
// contours. The builders decide containment themselves and record each decision with
// containment_matrix_set_inside.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"

namespace tarnwick {

// Cell (i, j) at cells[i * n + j]: +1 contour i lies inside contour j, -1 contour j lies inside
// contour i, 0 neither. cells is null for n = 0.
struct containment_matrix {
    std::int32_t n;
    std::int32_t* cells;
};

// A matrix of n contours with every cell 0; null for a negative n, a table beyond the address
// range, or when memory runs out.
[[nodiscard]] containment_matrix* containment_matrix_new(std::int32_t n);
// Releases the cells and the record; null is accepted.
void containment_matrix_free(containment_matrix* m);
using containment_matrix_owner = owner<containment_matrix, containment_matrix_free>;

// Records that contour i lies inside contour j: cell (i, j) = +1 and cell (j, i) = -1. Indexes
// outside the matrix, and i = j, are ignored.
void containment_matrix_set_inside(containment_matrix* m, std::int32_t i, std::int32_t j);
// The number of contours that contain contour a (the +1 cells of its row); 0 for an index
// outside the matrix.
[[nodiscard]] std::int32_t containment_depth(const containment_matrix* m, std::int32_t a);
// The first j in index order with cell (a, j) = +1 whose depth is one less than a's: the
// contour that directly contains a. -1 when a lies in no contour, none qualifies, n <= 0 or a
// is outside the matrix.
[[nodiscard]] std::int32_t containment_direct_parent(const containment_matrix* m, std::int32_t a);

}  // namespace tarnwick
