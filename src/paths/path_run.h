// The run walker of the Z-level code over a point list: a run is a maximal sequence of points
// of neither type 2 (break or flat gap) nor type 10 (held back). Path linking below the
// Z-level layer and the slope mode of the Z-level code both call it, so it sits here.
#pragma once

namespace tarnwick {

struct point_list;

// Skips from start the points of type 2 or 10: -1 when none is left; otherwise first = that
// index, last = the last index before the next point of type 2 or 10 (or the list's last
// point), and 1 when first and last differ, 0 when they are equal. The second argument is
// not used.
int path_next_run(int start, int unused, const point_list* path, int* first, int* last);

}  // namespace tarnwick
