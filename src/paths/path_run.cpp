// The run walker over a point list's point types.
#include "paths/path_run.h"

#include "geom/plist.h"

namespace tarnwick {
namespace {

bool outside_run(const point_list* path, int i) {
    const pt_type t = plist_type(path, i);
    return t == pt_type::break_point || t == pt_type::fixed;
}

}  // namespace

int path_next_run(int start, int /*unused*/, const point_list* path, int* first, int* last) {
    if (path == nullptr || first == nullptr || last == nullptr) return -1;
    // For the types break, plain, plain, held back, a start of 0 gives first 1, last 2 and returns
    // 1. Calling again from last + 1 continues the walk; on -1 the outputs keep their old values.
    int i = start < 0 ? 0 : start;
    while (i < path->count && outside_run(path, i)) ++i;
    if (i >= path->count) return -1;
    int j = i;
    while (j + 1 < path->count && !outside_run(path, j + 1)) ++j;
    *first = i;
    *last = j;
    return i != j ? 1 : 0;
}

}  // namespace tarnwick
