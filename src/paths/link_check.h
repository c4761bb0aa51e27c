// Connection moves: how the tool reaches a run, a macro start or the job end point when it is
// not taken there by an approach macro. Without the model check (infeed_check 0) a connection is
// a move through the safety plane, or straight down when the run may be linked directly; in a
// tilted output frame the move is written as an explicit link block.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;

// Moves the tool to p; q is the point after p (the direction of the coming move). 0, or a
// negative link code.
int link_collision_check(vec3 p, vec3 q, int direct, const link_params* lp, const model* m);
// The move through the plane clear_z, ending safety above p (straight with direct set). 0 or
// link_sink_failed.
int link_move_via_clearance(vec3 p, double clear_z, double safety, int direct, double offset,
                            const link_params* lp);
// Sends the points of a link path from the second on, deleted points left out; 0 or the sink's
// negative result.
int link_points_emit(double offset, point_list* path);
// 1 when a direct link to p is free, 0 when it collides.
int direct_link_free(vec3 p, const model* m, const link_params* lp);

// The tool's tip offset, 0 without a tool.
[[nodiscard]] double link_tip_offset(const model* m);

}  // namespace tarnwick
