// stand-in
#include "pocket/strategy_rest.h"

namespace tarnwick {
// Keeps the rest mode, 0 at start, beside two calls that ignore their arguments: the area run
// returns 1, the arc setter changes nothing.
int pocket_rest_mode = 0;
int pocket_rest_areas_run(const char* layer, double radius) {
    (void)layer;
    (void)radius;
    return 1;
}
void rest_arc_set(pt2 centre, pt2 start, pt2 end, double radius) {
    (void)centre;
    (void)start;
    (void)end;
    (void)radius;
}
}  // namespace tarnwick
