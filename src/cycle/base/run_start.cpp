// The framework's part of a run's start: every value of this folder that a run may change and
// a later run would read goes back to its load value.
#include "cycle/base/bnd_pocket_settings.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/cycle.h"
#include "cycle/base/cycle_errors.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/base/zlevel_start.h"

namespace tarnwick {

void cycle_run_start() {
    cfg_run_start();
    zfin_settings_run_start();
    comp_scale = 1.0;
    clearance_plane_offset_set(0.0);
    cycle_error_run_start();
    msg_level_set(0, msg_level_default);
    (void)cancel_poll_set(nullptr);  // the run stage installs its own poll
    num_precision_set(num_precision_default);
    zlevel_level_start = zlevel_start_point{};
    boundary_pocket_settings = bnd_pocket_settings{};
}

}  // namespace tarnwick
