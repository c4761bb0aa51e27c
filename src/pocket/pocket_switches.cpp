// Storage of the pocket switches and tool values, with their values at load.
#include "pocket/pocket_switches.h"
#include "pocket/run_start.h"

namespace tarnwick {

constinit int pocket_contour_pass = 0;
constinit int pocket_axis_parallel_on = 0;
constinit int pocket_suppress_reduction = 0;
constinit int pocket_trochoid_steps = 0;
constinit double pocket_step_ratio = 0.0;
constinit double pocket_contour_allowances[pocket_allowances_max]{};

void pocket_switches_run_start() {
    pocket_contour_pass = 0;
    pocket_axis_parallel_on = 0;
    pocket_suppress_reduction = 0;
    pocket_trochoid_steps = 0;
    pocket_step_ratio = 0.0;
    for (double& a : pocket_contour_allowances) a = 0.0;
}

}  // namespace tarnwick
