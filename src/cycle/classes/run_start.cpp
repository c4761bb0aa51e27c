// The start of a run that no other run encloses: every subsystem's run state back to its load
// values (see cyc3d.h).
#include "contact/run_start.h"
#include "curves/run_start.h"
#include "cycle/base/cycle.h"
#include "cycle/classes/cyc3d.h"
#include "cycle/output/nc_output.h"
#include "geom/run_start.h"
#include "models/run_start.h"
#include "paths/run_start.h"
#include "pocket/cycle/run_start.h"
#include "regions/run_start.h"
#include "rest/zones/rest.h"
#include "zlevel/finish/run_start.h"

namespace tarnwick {

void module_run_start() {
    rest_run_start();
    zlevel_run_start();
    pocket_run_start();
    paths_run_start();
    contact_run_start();
    cycle_output_run_start();
    models_run_start();
    curves_run_start();
    regions_run_start();
    geom_run_start();
    cycle_run_start();
    cycle_defaults_install();
}

}  // namespace tarnwick
