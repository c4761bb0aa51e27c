// stand-in
#include "zlevel/zbpocket.h"

namespace tarnwick {

// Returns 0 at once, with the model and boundary file untouched.
int level_boundary_pocket(const link_params*, model*, const char*, int) { return 0; }

}  // namespace tarnwick
