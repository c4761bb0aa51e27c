// The Z-level subsystem's part of a run's start (see run_start.h).
#include "zlevel/finish/run_start.h"

#include "contact/levelmask.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "models/boundary.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zlevels.h"
#include "zlevel/rough/pencil_cut.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zholder.h"

namespace tarnwick {

void zlevel_run_start() {
    // What the roughing floor holds through free functions goes first, with the holder data of
    // the roughing; the records' owners release the rest.
    holdercoll_release();
    zrough_free(nullptr);
    zrough_free_lists();
    zcut_free(nullptr, nullptr);
    zlevel_state& s = g_zlevel_state;
    boundary_free(s.zfin_area_rect);
    plist_free(s.zfin_apt_points);
    zlevels_free(s.zfin_level_list);
    (void)seedlist_free(s.zfin_seed_list);
    (void)trilist_free(s.zfin_planeinfo_triangles);
    (void)dbl_list_free(s.zfin_planeinfo_z);
    static_cast<zlevel_run_values&>(s) = zlevel_run_values{};
}

}  // namespace tarnwick
