// The rest circle and its start test.
#include "pocket/kernel/pocket_rest_circle.h"

#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

void rest_arc_set(pt2 centre, pt2 start, pt2 end, double radius) {
    g_pocket_state.rest_circle = rest_circle_rec{centre, start, end, radius};
}

int rest_start_outside_circle(const pocket_element* contour, int count) {
    if (g_pocket_state.rest_pass_active == 0 || contour == nullptr || count <= 0) return 1;
    const rest_circle_rec& c = g_pocket_state.rest_circle;
    // The start serves as both ends, which closes the arc into a full circle; the recorded end is
    // not used.
    const pocket_element circle =
        elem_make_arc(c.centre.x, c.centre.y, c.start.x, c.start.y, c.start.x, c.start.y, c.radius, 1);
    if (circle_cuts_contour(&circle, contour, count) != 0) return 1;
    // With crossings ruled out, the contour lies on one side and its first point decides; a start
    // exactly on the radius gives 1.
    return pt2_dist(elem_start(contour[0]), c.centre) < c.radius ? 0 : 1;
}

}  // namespace tarnwick
