// Stand-in of the facet-model linking: paths, the job end and the forced links go through the
// triangle-list emitter and its link state.
#include "paths/link_facet.h"

#include "paths/emit.h"
#include "paths/link_state.h"

namespace tarnwick {

int link_path_moves(point_list* path, const link_params* lp, const model* m) {
    return emit_path_with_macros(path, lp, m);
}

int link_finish(const link_params* lp, const model* m) { return emit_job_end(lp, m); }

void facet_link_flags_force() { (void)link_flags_force(); }

}  // namespace tarnwick
