// The record of one Z-level finishing run that the control, the level loop and the path
// generation share, with the work file names, capacities and switches they read.
#pragma once

#include <cstdint>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/boundary_rec.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "models/trisort.h"
#include "zlevel/exchange/zlevels.h"
#include "zlevel/exchange/zpath_list.h"
#include "zlevel/rough/rough_setup.h"

namespace tarnwick {

inline constexpr const char* zfin_source = "Zfinctl";
inline constexpr const char* zfin_zpa_name = "tmp.zpa";
inline constexpr const char* zfin_stepbnd_name = "zfinopstbnd.bnd";
inline constexpr std::size_t zfin_path_size = 1024;
// The rectangle round a model widens it by this many tool radii.
inline constexpr double zfin_rect_widen = 3.111;
// A model extent beyond this is reported as probably damaged.
inline constexpr double zfin_extent_limit = 1000000.0;
// *AUFMASS above this raises *COLL_TOLERANCE by a quarter of it for the run.
inline constexpr double zfin_allowance_min = 0.001;
inline constexpr double zfin_coll_raise = 0.25;
// *ZUSTELL_ART 2 raises the top by the step less this.
inline constexpr double zfin_scallop_top_gap = 0.01;
inline constexpr std::int32_t zfin_apt_capacity = 1000;
inline constexpr std::int32_t zfin_profile_capacity = 1000;
inline constexpr std::int32_t zfin_work_capacity = 100;
inline constexpr std::int32_t zfin_int_capacity = 10;
inline constexpr std::int32_t zfin_zpath_capacity = 100;
// *GRDRAW bits: first boundary contour only; skip the level computation.
inline constexpr int zfin_grdraw_first_only = 2;
inline constexpr int zfin_grdraw_skip_levels = 8;

inline constexpr std::int32_t zfin_planeinfo_tri_capacity = 1000;
inline constexpr std::int32_t zfin_planeinfo_z_capacity = 100;

// The locals of one run, shared by the level loop and the path generation.
struct zfin_run {
    link_params* lp;
    model* m;
    zfin_settings* s;
    kont2d_contour* clip;  // *BOUND_STRATEGY 1
    char zpa_path[zfin_path_size];
    char stepbnd_path[zfin_path_size];
    tri_selection sel;
    trisort_context sort_ctx;
    tool_shape sort_shape;
    pkont3d* profile;
    pkont3d* work;
    int_list* starts;
    zPath* zp;
    double radius;
    double corner;
    int result;
    long closed_path_ms;
    // Per boundary contour.
    kont2d_contour* current;  // the contour of the last closed-path input
    fDropNet* net1;
    fDropNet* net2;
    levelmask* mask;
    kont2d_contour* steps;
    double saved_grid_factor;
    bool grid_limited;
    double last_level_z;
    int path_count;
    zpath_list* level_copies;  // *ZUSTELL_ART 2: the last level's contours
    dbl_list* plane_heights;   // copy of zfin_planeinfo_z (step modes 2, 3 with *PLANES_EXACT)
};

// Message of a run that memory ran out in.
inline constexpr int zfin_msg_no_memory = 2001;

}  // namespace tarnwick
