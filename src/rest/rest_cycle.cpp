// The rest machining and pencil milling driver. Placeholder until the computation is built: it
// succeeds without producing a path.
#include "rest/rest.h"

namespace tarnwick {

int rest_cycle_run(const char*) { return 0; }

}  // namespace tarnwick
