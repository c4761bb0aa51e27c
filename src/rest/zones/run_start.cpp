// The rest subsystem's part of a run's start (see rest.h): what the last run left allocated or
// open is released, then the run state goes back to its load values.
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/curves/zsections.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rif.h"
#include "rest/zones/pass3.h"
#include "rest/zones/rest.h"
#include "rest/zones/zone_driver.h"

namespace tarnwick {

void rest_run_start() {
    rif_info_free();
    zsections_release();
    rest_free_zones();
    pass3_release();
    // The temporary KVX file stays where it is; only its writer is switched off.
    if (g_rest_state.bnd_out != nullptr) (void)bnd_out_close();
    g_rest_state = rest_state{};
}

}  // namespace tarnwick
