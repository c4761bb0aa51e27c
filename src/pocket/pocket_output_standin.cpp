// Least forms of the element output, the ramp preparation and the pocket cycle record (see the
// header); enough for the pass operations to send their elements somewhere observable.
#include "pocket/pocket_output_standin.h"

#include "cycle/base/emit.h"

namespace tarnwick {

int pocket_output_element(const pocket_element* e) {
    if (e == nullptr || pocket_current_cycle == nullptr) return 1;
    const pt2 end = elem_end(*e);
    if (elem_is_line(*e)) {
        (void)path_feed_xy(pocket_current_cycle, end.x, end.y);
    } else if (elem_is_arc(*e)) {
        (void)path_arc_xy(pocket_current_cycle, e->dir == -1 ? 1 : 0, end.x, end.y, e->cx, e->cy);
    }
    return 1;
}

void ramp_prepare(pt2 p) { (void)p; }

}  // namespace tarnwick
