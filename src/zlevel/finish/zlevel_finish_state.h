// The finishing floor's run state: every value of zlevel/finish that a run changes and a later
// run would read, in one record that the Z-level run start puts back to its load values (the
// lists it holds are freed first), and beside it the values that go from run to run on purpose.
#pragma once

#include <cstddef>

#include "cycle/base/owner.h"
#include "geom/grid.h"
#include "geom/plist.h"
#include "zlevel/finish/zfin_run.h"

namespace tarnwick {

struct kont2d_contour;

// Room of the stored contour file path (directory, separator, file name).
inline constexpr std::size_t zpa_stored_path_size = 520;
// Room of the step boundary path buffer, terminator included.
inline constexpr std::size_t stepopti_path_size = 1024;

struct zlevel_finish_state {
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

// The drop-net optimisation's step boundary path, first-call flag, running block number and
// level-insert switch.
struct stepopti_dropnet_state {
    char path[stepopti_path_size];
    bool first_call;
    int block;
    int insert_levels;
};

// Kept between runs: the stored level contour path of *ZOPT_WRITE, which a later run reads with
// *ZOPT_READ, and the step boundary file's state (its blocks are numbered once per process, and
// the control empties the file before each step optimisation).
struct zlevel_finish_kept {
    char zpa_stored_path[zpa_stored_path_size] = {};
    stepopti_dropnet_state stepopti_dropnet{{}, true, 0, 0};
};

extern zlevel_finish_state g_zlevel_finish;
extern zlevel_finish_kept g_zlevel_finish_kept;

// Frees the control's lists and puts g_zlevel_finish back to its load values;
// g_zlevel_finish_kept stays.
void zlevel_finish_state_reset();

}  // namespace tarnwick
