// The finishing floor's run state (see zlevel_finish_state.h).
#include "zlevel/finish/zlevel_finish_state.h"

#include "contact/levelmask.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "models/boundary.h"
#include "zlevel/exchange/zlevels.h"

namespace tarnwick {

constinit zlevel_finish_state g_zlevel_finish;
constinit zlevel_finish_kept g_zlevel_finish_kept{};

void zlevel_finish_state_reset() {
    zlevel_finish_state& s = g_zlevel_finish;
    // The record holds these lists as plain pointers, so they must be freed before the assignment
    // below overwrites them.
    boundary_free(s.zfin_area_rect);
    plist_free(s.zfin_apt_points);
    zlevels_free(s.zfin_level_list);
    (void)seedlist_free(s.zfin_seed_list);
    (void)trilist_free(s.zfin_planeinfo_triangles);
    (void)dbl_list_free(s.zfin_planeinfo_z);
    // The assignment also releases the holder grid and work list through their owners;
    // snap_boundary is only forgotten, not freed.
    s = zlevel_finish_state{};
}

}  // namespace tarnwick
