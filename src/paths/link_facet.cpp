// Stand-in of the facet-model linking: the path goes through emit_path_with_macros.
#include "paths/link_facet.h"

#include "paths/emit.h"

namespace tarnwick {

int link_path_moves(point_list* path, const link_params* lp, const model* m) {
    return emit_path_with_macros(path, lp, m);
}

}  // namespace tarnwick
