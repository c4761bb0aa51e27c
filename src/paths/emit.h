// Emitting finished paths: emit_path_with_macros cuts a path into runs at its break points,
// ends the previous run with its retract, reaches each new run by an approach macro or a
// connection move, sends the run's points to the point sink and leaves a retract owed for
// later; emit_job_end makes the last retract and takes the tool to the clearance height. The
// single-point output and the direct-link test sit here too. Positions are kept in the
// computation frame; the output frame and the tool-tip offset are applied on the way out.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;

// Sends p less offset in z, in the output frame, and makes p the last position. The sink's
// result (0, or -3).
int emit_tool_position(vec3 p, int flag, double offset);
// 1 when a run starting at p may be linked directly from the last position.
[[nodiscard]] int link_is_direct(double distance, int mode, double offset, vec3 p,
                                 const link_params* lp);
// Sends the marked run at index k past the sink; the index of the last point sent.
int marked_run_emit(const point_list* path, const link_params* lp, int k, double offset);
// The first index at or after i that is neither a break nor a deleted point, or path->count.
// Marked runs met on the way go out through marked_run_emit; *marked_sent is set when one did.
int next_run_start(const point_list* path, const link_params* lp, int i, double offset,
                   bool* marked_sent);
// 1 when a run or marked run was sent, 0 when none, else a negative link code.
int emit_path_with_macros(point_list* path, const link_params* lp, const model* m);
// The final retract and the move to the clearance height; 0 or a negative link code.
int emit_job_end(const link_params* lp, const model* m);

}  // namespace tarnwick
