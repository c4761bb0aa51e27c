// Line/arc fitting of 2D segment chains: the element list's constructor and destructor, the
// process-wide fitting step (the longest segment kept unsplit and the longest line built),
// and zmil_fit_lines_arcs, which walks a chain and appends the lines and arcs that cover it.
// The arc output filter and the level contour writers use it.
#pragma once

#include "geom/types.h"
#include "curves/zmil_fit.h"
#include "cycle/base/owner.h"

namespace tarnwick {

inline constexpr double zmil_fit_step_initial = 1e30;
// Arcs must cover at least this many segments to be taken.
inline constexpr int zmil_arc_min_segments = 5;

// A new empty list with capacity max(expected, 3); null when memory runs out.
[[nodiscard]] zmil_elements* zmil_elements_new(int expected);
// Frees the list and its array; 0 for null, 1 otherwise.
int bbox_list_free(zmil_elements* list);
using zmil_elements_owner = owner<zmil_elements, static_cast<int (*)(zmil_elements*)>(bbox_list_free)>;

[[nodiscard]] double zmil_fit_tolerance_get();
void zmil_fit_tolerance_set(double step);

// Appends the lines and arcs fitted to the connected chain: 1, or -1 on a failure (reported
// with the source zmil_source), or the negative result of a single line fit.
int zmil_fit_lines_arcs(const seg2* segments, int count, double tolerance, zmil_elements* list);

}  // namespace tarnwick
