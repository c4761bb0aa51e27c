// The Z-level machining's run state: every writable value of the three Z-level floors
// (exchange, rough and finish) in one record, g_zlevel_state, defined in zlevel_state.cpp. The
// run values (zlevel_run_values, reached as g_zlevel_state.<field>) are what a run changes and
// a later run would read; zlevel_run_start releases the lists, grids and files they hold and
// puts them back to their load values. The kept part (kept) goes from run to run on purpose.
#pragma once

#include <array>
#include <cstddef>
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
struct dbl_list;
struct kont2d_contour;
struct plist_set;
struct point_list;
struct spiral_state;
struct trilist;
struct zlevels;

// The initial point tolerance of the level contour lists: no distance limit on the collinear merge.
inline constexpr double zpath_tolerance_none = 1e10;
// Room of the stored contour file path (directory, separator, file name).
inline constexpr std::size_t zpa_stored_path_size = 520;
// Room of the step boundary path buffer, terminator included.
inline constexpr std::size_t stepopti_path_size = 1024;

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

// The plunge point of *ZUSTELL_X, *ZUSTELL_Y (computation frame) and its grid node, held in the
// run state.
struct zfin_plunge {
    pt2 point;
    zrough_plunge_node node;
};

// The drop-net optimisation's step boundary path, first-call flag, running block number and
// level-insert switch.
struct stepopti_dropnet_state {
    char path[stepopti_path_size];
    bool first_call;
    int block;
    int insert_levels;
};

struct zlevel_run_values {
    // The exchange floor's values.
    // The end point written last by kvx_write_elements, for joining the next first element to it.
    bool kvx_last_valid = false;
    pt2 kvx_last_end{0, 0};
    // The walk of the level contour writer (zoptkvx_reset_walk puts these back within a run).
    int zoptkvx_on_level = -1;
    int zoptkvx_stock_clip = 1;
    int zoptkvx_stock_written = 0;
    // The point tolerance of the level contour lists (zpath_set_tolerance).
    double zpath_tolerance = zpath_tolerance_none;

    // The roughing floor's values.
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

    // The finishing floor's values.
    // zfin_control: the level range, lists and plunge point of the control.
    double zfin_range_top = 0.0;
    double zfin_range_bottom = 0.0;
    double zfin_level_step = 0.0;
    boundary_rec* zfin_area_rect = nullptr;
    point_list* zfin_apt_points = nullptr;
    zlevels* zfin_level_list = nullptr;
    seedlist* zfin_seed_list = nullptr;
    // The plunge point of *ZUSTELL_X, *ZUSTELL_Y (computation frame) and its grid node; set by
    // the level loop with *ZUSTELL_OK.
    zfin_plunge zfin_plunge_point{};
    // Step modes 2 and 3: the flat-plane triangles and plane heights the plane-information
    // callback collects while the model is loaded.
    trilist* zfin_planeinfo_triangles = nullptr;
    dbl_list* zfin_planeinfo_z = nullptr;
    // zfillet: start indices of the searches; each continues where the last one of its kind
    // stopped.
    int cross_start = 0;
    int prev_start = 0;
    int next_start = 0;
    // zgrid_trace: the boundary the traced segment loops snap to.
    const kont2d_contour* snap_boundary = nullptr;
    // zgroup_pocket: the holder grid of the walk, also stored in the caller's link parameters
    // while it runs, and the work list of the walk (each pocket result and each piece path).
    hgrid_owner zgroup_holder_grid;
    plist_owner zgroup_work;
    // zlevel_loop: attempts and shift of the current level, and the counter of all retries of
    // the run.
    int zfin_attempts = 0;
    double zfin_shift = 0.0;
    long zfin_retry_counter = 0;
};

// Kept between runs on purpose: the "**BND%d" block numbers of the level contour files and the
// number of the next "%d.kvx" debug copy count on over the process; the stored level contour
// path of *ZOPT_WRITE, which a later run reads with *ZOPT_READ, and the step boundary file's
// state (its blocks are numbered once per process, and the control empties the file before
// each step optimisation).
struct zlevel_kept {
    int zpath_bnd_block = 1;
    int kvx_debug_copies = 0;
    char zpa_stored_path[zpa_stored_path_size] = {};
    stepopti_dropnet_state stepopti_dropnet{{}, true, 0, 0};
};

// The one record: the run values as its base (so a field reads g_zlevel_state.zfin_attempts),
// then the kept part that a run's start leaves alone.
struct zlevel_state : zlevel_run_values {
    zlevel_kept kept{};
};

extern zlevel_state g_zlevel_state;

}  // namespace tarnwick
