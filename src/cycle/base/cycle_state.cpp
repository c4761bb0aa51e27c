// The framework's writable values, all in this file: the module-wide records that other
// subsystems read under their own names, and the record of the values the framework's files
// keep for themselves (see cycle_state.h).
#include "cycle/base/cycle_state.h"

#include "cycle/base/bnd_pocket_settings.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/zlevel_start.h"

namespace tarnwick {

// The keyword block and the boundary name of the run.
constinit cfg_block_record g_cfg_block{};
constinit cfg_text<cfg_name_size> g_cfg_hbnd{};
// The module-wide computation scale.
constinit double comp_scale = 1.0;
// The NC output state.
constinit nc_state g_nc_state{};
// The boundary pocket settings and the Z-level start point of the run.
constinit bnd_pocket_settings boundary_pocket_settings{};
constinit zlevel_start_point zlevel_level_start{};

constinit cycle_state g_cycle_state{};

}  // namespace tarnwick
