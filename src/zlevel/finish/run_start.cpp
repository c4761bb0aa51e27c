// The Z-level subsystem's part of a run's start (see run_start.h).
#include "zlevel/finish/run_start.h"

#include "zlevel/exchange/zlevel_exchange_state.h"
#include "zlevel/finish/zlevel_finish_state.h"
#include "zlevel/rough/pencil_cut.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zholder.h"
#include "zlevel/rough/zlevel_rough_state.h"

namespace tarnwick {

void zlevel_run_start() {
    // What the roughing floor holds through free functions goes first, with the holder data of
    // the roughing; the records' owners release the rest.
    holdercoll_release();
    zrough_free(nullptr);
    zrough_free_lists();
    zcut_free(nullptr, nullptr);
    zlevel_finish_state_reset();
    zlevel_rough_state_reset();
    zlevel_exchange_state_reset();
}

}  // namespace tarnwick
