// Rounding of arc paths about a common centre: sharp inner corners of a contacted fillet arc
// are replaced by arcs of the fillet radius.
#pragma once

namespace tarnwick {

struct point_list;

// 1 reworked in place; 0 when the path is empty or comes closer than r to the centre; -1 when
// the second vectors do not share one position or a step fails.
int arc_path_round(point_list* path, double r, double tol);

}  // namespace tarnwick
