// The rest subsystem's part of a run's start (see rest.h).
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/pass3.h"
#include "rest/curves/profile_line.h"
#include "rest/curves/profile_section.h"
#include "rest/setup/profile_step.h"
#include "rest/zones/rest.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rif.h"
#include "rest/zones/zone_cross.h"
#include "rest/zones/zone_driver.h"
#include "rest/zones/zone_flow.h"
#include "rest/zones/zone_parallel.h"
#include "rest/curves/zsections.h"

namespace tarnwick {

void rest_run_start() {
    rest_model = model{};
    rest_tool = tool_shape{};
    rest_link_params = link_params{};
    g_rest_nc_values = nc_cycle_values{};
    g_rest_run = rest_run_values{};
    rif_file_run_start();
    zsections_run_start();
    rest_free_zones();
    pass3_run_start();
    bicontact_claim_reset();
    profile_step_reset();
    profile_current_step_set(profile_base_step_initial);
    profile_symmetry_tol_set(profile_symmetry_tol_initial);
    profile_centre_dist_set(0);
    profile_keep_going_set(0);
    fillet_relmode_set(0);
    fillet_extend_set(0);
    cross_direction_gate_set(0, pt2{0.0, 0.0}, pt2{0.0, 0.0}, 0.0);
    cross_height_gate_set(0, 0.0);
    flow_switches_reset();
    zone_parallel_run_start();
    rest_kvx_bnd_run_start();
}

}  // namespace tarnwick
