// The pocket cycle floor's run state, in two records. g_pocket_cycle holds what a pocket run
// reads of the pocket runs before it (input, preparation and level stages, the rest strategy's
// values); the pocket run start puts it back to its load values (the depth lists are freed
// first), also for the sub-runs nested in a Z-level run. g_pocketsub is the sub-run interface
// that the Z-level code fills before it starts a pocket run (the runner's mode, the read-back
// hooks and their results, the profile sub-run's collected curves); only the start of a whole
// run puts it back. Beside them the values kept from run to run on purpose.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "pocket/cycle/depth_list.h"
#include "pocket/cycle/pocket_level_run.h"
#include "pocket/cycle/pocket_subrun.h"
#include "pocket/cycle/strategy_rest.h"

namespace tarnwick {

struct point_list;
struct profile_curve;

struct pocket_cycle_state {
    // pocket_input: the tag the reader gives new elements, kept between the calls of a run (the
    // last "clip" or "bnd" value of the previous file decides it), and the next free entry of
    // pocket_contour_allowances (0 at every INPUT read, kept for CLAMPS).
    std::int32_t pocket_input_tag = 0;
    int pocket_allowance_counter = 0;

    // pocket_prepare: what the classification found.
    int pocket_nested_groups = 0;  // the classification reported nested pockets
    int pocket_group_count = 0;    // highest group (or the start group), negative: failed
    int pocket_first_group = 0;    // first group to run
    double pocket_start_circle_radius = 0.0;

    // pocket_run: the current level and what is left of the run.
    double pocket_level_top = 0.0;     // top z of the current level
    double pocket_level_height = 0.0;  // its height
    int pocket_groups_left = 0;
    int pocket_levels_left = 0;
    depth_list* pocket_depth_list = nullptr;
    depth_levels* pocket_level_list = nullptr;
    int pocket_level_counter = 0;

    // strategy_rest: the rest tolerance t of the current run and the rest mode flag (on after
    // the first run), and the rest allowance a_r of the current run.
    double rest_tolerance = rest_tolerance_base;
    int rest_mode = 0;
    double rest_allowance = 0.0;
};

struct pocketsub_state {
    // pocket_level_run: the runner's mode, the reduction switch (0 during the third attempt:
    // the cycle keeps its line runs) and the hook called after each attempt.
    int pocketsub_mode = 0;
    int pocketsub_reduce_on = 1;
    pocketsub_after_attempt_fn after_attempt = nullptr;

    // pocket_hooks: the read-back result list, the point number, the move codes, the pocket and
    // end flags and the last point read.
    point_list* hooks_result = nullptr;
    int hooks_point_number = 0;
    int hooks_move_code = 0;
    int hooks_full_code = 0;
    int hooks_last_full_code = 0;
    int hooks_pocket_flag = 0;
    int hooks_end_flag = 0;
    vec3 hooks_last_point{};

    // pocket_subrun: the profile sub-run's collected curves, its point buffer and the pending
    // point (freed before a reset).
    profile_curve* profile_result_list = nullptr;
    point_buffer* profile_buffer = nullptr;
    vec3 profile_pending{};
    int profile_pending_flag = 0;
};

// Kept between runs on purpose: the number of the next numbered work file copy counts on over
// the process, and the rest strategy's hooks are wiring that tests replace.
struct pocket_cycle_kept {
    int debug_count = 0;
    rest_run_hooks rest_hooks{};
};

extern pocket_cycle_state g_pocket_cycle;
extern pocketsub_state g_pocketsub;
extern pocket_cycle_kept g_pocket_cycle_kept;

// Frees the depth lists and puts g_pocket_cycle back to its load values.
void pocket_cycle_state_reset();
// Frees the profile sub-run's curves and buffer and puts g_pocketsub back to its load values.
void pocketsub_state_reset();

}  // namespace tarnwick
