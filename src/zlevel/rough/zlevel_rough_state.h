// The roughing floor's run state: every value of zlevel/rough that a run changes and a later run
// would read, in one record that the Z-level run start puts back to its load values. The lists
// and grids that a free function releases are released by their owners' operations first
// (zrough_free, zrough_free_lists, zcut_free, holdercoll_release); the owners here free the rest.
#pragma once

#include <array>
#include <cstdint>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "curves/pcurve.h"
#include "cycle/base/owner.h"
#include "cycle/base/zfin_settings.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"
#include "models/boundary.h"
#include "paths/pathlink.h"

namespace tarnwick {

struct boundary_rec;
struct counted_array;
struct kont2d_contour;
struct plist_set;
struct point_list;
struct spiral_state;
struct zlevels;

struct zrough_plunge_node {
    double x, y, z;
    std::int32_t row;
    std::int32_t column;
    std::int16_t valid;  // 1 once set
};

// Module-wide; zero at load, released by zrough_free.
struct zrough_state {
    model copy;             // roughing model copy; its tool points at tool
    tool_shape tool;
    pt2 plunge;             // *ZUSTELL_X, *ZUSTELL_Y in the computation frame
    zrough_plunge_node node;
    boundary_rec* boundaries;  // handed over by the control
    DropNet* dropnet;
    seedlist* seeds;
    point_list* work;
    counted_array* plunge_points;
    zlevels* levels;
    point_list* held;       // zrough_alloc_lists
    point_list* spiral;
    model* stock;           // the stock model of *STOCK_3DF
    const kont2d_contour* filter_contours;  // only while zrough_load_model runs
    double filter_margin;
};

// The roughing levels: the held contour's state (zrough_held_open, zrough_held_machined), the
// last end and the reverse toggle.
struct zrough_level_state {
    std::int32_t held_state;
    vec3 last_end;         // last point of the last path handled
    std::int32_t reverse;  // 1: each chain's path is reversed before output
};

// The pencil cut control's grid, boundary contour, retry counter and alternating shift.
struct zcut_statics {
    DropNet* net;
    kont2d_contour* boundary;
    int retries;
    double offset;
    long long alternation;
};

// The holder-collision store of the paths held back for the check, and the run list.
struct holdercoll_module {
    plist_set* store = nullptr;
    point_list* runs = nullptr;
};

struct zlevel_rough_state {
    zcut_statics zcut{};     // pencil_cut
    zrough_state zrough{};   // rough_setup: the roughing state with its model copy, stock and lists
    // zbpocket: the level pockets' work lists, module state so that one release covers every
    // way out of level_boundary_pocket.
    boundary_owner bp_boundaries;
    pcurve_owner bp_pieces;
    pathlink_owner bp_segments;
    plist_owner bp_work;
    // zflatbnd: the slope boundary path and offset.
    std::array<char, zfin_text_size> slope_bnd_path{};
    double slope_offset = 0.0;
    // zholder: the store, the pending contour of the automatic spiral (live for one emission by
    // region) and 1 after a spiral was built, 0 after each emitted path (the link record has no
    // slot for it).
    holdercoll_module hc{};
    spiral_state* spiral = nullptr;
    int spiral_link = 0;
    // zrough: the held contour and reverse toggle of the roughing levels, and the holder grid of
    // the run, also stored in the caller's link parameters.
    zrough_level_state level{};
    hgrid_owner holder_grid;
    // zspiral: the spiral markers switch and the bend limits of the spiral between two levels.
    int spiral_markers = 1;
    double cos_bend = 0.0;
    double cos_bend2 = 0.0;
    // arczpath: the contour mode and the refinement count.
    int arczpath_mode = 1;
    int arczpath_refinements = 0;
};

extern zlevel_rough_state g_zlevel_rough;

// The roughing state of the run, and its stock model.
[[nodiscard]] zrough_state* zrough_state_get();
[[nodiscard]] model* zrough_get_model();

// Puts g_zlevel_rough back to its load values.
void zlevel_rough_state_reset();

}  // namespace tarnwick
