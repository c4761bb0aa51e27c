// Pruning of the height-sorted triangle selection after a level: triangles that reach at
// least 0.1 above the level, that no contour of the level comes near and that lie in the
// level's material cannot shape a lower level, so they leave the selection.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "models/trisort.h"
#include "zlevel/rough/arczpath.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {

// A triangle is a candidate when its top reaches this far above the level.
inline constexpr double zprune_min_rise = 0.1;
// Near distance: this many times the contour computation's distance.
inline constexpr double zprune_near_factor = 1.01;
// The frame round the selection lies this many distances outside its box.
inline constexpr double zprune_frame_factor = 5.0;

// One box of the pairing: for a triangle, a is its position in the selection; for a contour
// edge, a is the contour's position and b the index of the edge's end point.
struct zprune_box {
    float min_x, min_y, max_x, max_y;
    std::int32_t a;
    std::int32_t b;
};

// 0 for a null or empty list or selection, or when no triangle reaches z + 0.1; -1 when
// memory runs out or the collision search fails (reported under zpath_source); 1 after
// pruning. The tool record's radius is the distance d.
int zpath_prune_triangles(zpath_list* list, tri_selection* sel, const arczpath_tool* tool);
// 1 when all three vertices lie more than t on one side of the segment's line, else 0 (also
// for a degenerate segment).
[[nodiscard]] int zpath_tri_beyond_line(const seg2& s, double t, const tri3& tri);

}  // namespace tarnwick
