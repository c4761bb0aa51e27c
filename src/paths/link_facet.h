// Linking of paths on models that are not triangle lists (facet models). Stand-in: the facet
// twin of the emitter is not built yet, and such paths take the triangle-list emitter.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

struct point_list;

// 1 when something was sent, 0 when nothing, else a negative link code.
int link_path_moves(point_list* path, const link_params* lp, const model* m);
// The last retract and the move to the clearance height; stand-in: emit_job_end.
int link_finish(const link_params* lp, const model* m);
// Forces link moves for the next paths; stand-in: link_flags_force.
void facet_link_flags_force();

}  // namespace tarnwick
