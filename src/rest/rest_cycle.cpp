// The rest machining and pencil milling driver. Placeholder until the computation is built: it
// succeeds without producing a path.
#include "rest/rest.h"

#include "paths/link_state.h"
#include "paths/sink.h"

namespace tarnwick {

int rest_cycle_run(const char*) {
    // A host runs many jobs in one process: the first move of this run must not connect from
    // the last position of the one before.
    sink_reset();
    link_run_start();
    return 0;
}

}  // namespace tarnwick
