// stand-in
#include "zlevel/arczpath.h"

namespace tarnwick {

// Returns 0 whatever it is given; none of the arguments is read, so null pointers are accepted.
int arczpath_closed_paths(arczpath_context*, const arczpath_tool*, const arczpath_options*,
                          arczpath_outputs*) {
    return 0;
}

int arczpath_filter_triangles(arczpath_context*, const arczpath_tool*, const arczpath_options*) {
    return 1;
}

}  // namespace tarnwick
