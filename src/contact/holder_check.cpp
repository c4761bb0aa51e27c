// stand-in
#include "contact/holder_check.h"

namespace tarnwick {

int holder_collision_check(model*, const link_params*, point_list*, int, double) { return 1; }
int holder_collision_check_avoid(model*, const link_params*, point_list*, int, double) { return 1; }
int tool_drop_check(model*, const vec3*, vec3*) { return 1; }

}  // namespace tarnwick
