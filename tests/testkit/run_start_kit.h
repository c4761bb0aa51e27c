// The start of a run for tests that call the computation's functions directly instead of
// through a cycle start: every folder's run state back to its load values, in the order of the
// module's own run start (cycle/classes), without the cycle classes' wiring.
#pragma once

#include "contact/run_start.h"
#include "curves/run_start.h"
#include "cycle/base/cycle.h"
#include "cycle/output/nc_output.h"
#include "geom/run_start.h"
#include "models/run_start.h"
#include "paths/run_start.h"
#include "pocket/cycle/run_start.h"
#include "regions/run_start.h"
#include "rest/zones/rest.h"
#include "zlevel/finish/run_start.h"

namespace testkit {

// The same for the folders from the Z-level machining down, for the test programs that link
// no rest machining.
inline void zlevel_state_run_start() {
    tarnwick::zlevel_run_start();
    tarnwick::pocket_run_start();
    tarnwick::paths_run_start();
    tarnwick::contact_run_start();
    tarnwick::cycle_output_run_start();
    tarnwick::models_run_start();
    tarnwick::curves_run_start();
    tarnwick::regions_run_start();
    tarnwick::geom_run_start();
    tarnwick::cycle_run_start();
}

inline void module_state_run_start() {
    tarnwick::rest_run_start();
    zlevel_state_run_start();
}

}  // namespace testkit
