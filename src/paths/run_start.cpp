// The linking subsystem's part of a run's start (see run_start.h).
#include "paths/run_start.h"

#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/plist_chain.h"
#include "paths/sink.h"

namespace tarnwick {

void paths_run_start() {
    link_run_start();
    sink_reset();
    sink_callbacks_clear();
    sink_events_set(0, nullptr, nullptr);
    link_curves_free();
    macro_kind16_value_set(0.0);
    macro_retract_plain_set(0);
    macro_keep_path_z_set(0);
    (void)macro_approach_file_set(nullptr);
    (void)macro_retract_file_set(nullptr);
    plist_chain_orient_mode_set(-1);
}

}  // namespace tarnwick
