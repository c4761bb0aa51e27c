// The rest circle test without an active rest pass.
#include "pocket/rest_circle.h"

namespace tarnwick {

int rest_start_outside_circle(const pocket_element* contour, int count) {
    (void)contour;
    (void)count;
    return 1;
}

}  // namespace tarnwick
