// Moving tool-centre points of a path onto the offset surface of the cutter: each point carries
// its contact point as second vector, and is moved along the line from the contact point
// through it. The rest machining code uses this after contacting profile lines with the model.
#pragma once

#include "geom/model.h"
#include "geom/plist.h"

namespace tarnwick {

// Points closer than this to their contact point stay where they are.
inline constexpr double plist_offset_min_dist = 1e-5;

// Moves every point to the distance of the first point from its contact point, plus b.
void plist_offset_ball(point_list* list, double b);
// For a flat or torus shape of reach A: moves every point P with contact point Q to
// Q + (m + b) u, u = (P - Q) / |P - Q|, m = sqrt(A^2 - R^2 c^2) - R sin t (t the angle between
// u and the downward axis, c = cos t; m = A - R when |c| < 1e-5), R = radius (less the corner
// for a torus, whose A is reduced by the corner too). 0 for a ball shape (nothing moves), 1
// otherwise.
int plist_tool_offset(point_list* list, const tool_shape* shape, double reach, double b);

}  // namespace tarnwick
