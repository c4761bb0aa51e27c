// The job's link and macro settings: one record that the rest machining driver fills once per
// job and that the drivers copy whole and pass to every linking call. Its head is the macro
// settings; it carries the holder outline and the height grid of the holder body test, and the
// holder checks of the contact code read it, so the record lives here. The linking code only
// reads it.
#pragma once

#include <cstdint>

#include "geom/holder_geom.h"
#include "geom/macro_params.h"

namespace tarnwick {

struct height_grid;

// Values of link_mode.
inline constexpr std::int16_t link_mode_first_not_direct = -1;  // direct, but not the first run of a call
inline constexpr std::int16_t link_mode_none = 0;
inline constexpr std::int16_t link_mode_direct = 1;
inline constexpr std::int16_t link_mode_smooth = 2;
inline constexpr std::int16_t link_mode_smooth_stepover = 3;

struct link_params {
    macro_params macro;
    double link_distance;     // runs starting this close to the last position are linked directly
    double safety_distance;   // the rapid descent of a connection ends this high above the target
    double clearance_height;  // z of the safety plane and of the final retract
    double reduce_tol_a;      // second tolerance of plist_reduce on macros and link paths
    double reduce_tol_b;      // first tolerance of that reduction
    std::int16_t zclass_mode;  // mode of plist_classify_z; 2 also classifies projected macros
    std::int16_t feed_jump;    // 1 with pass_count > 1: no direct links after the first run
    std::int16_t lift_mode;    // 0 safety plane only, 1 straight lift, 2 highest contact
    std::int16_t link_mode;    // link_mode_* values
    std::int16_t link_to_start;  // deferred approach at the previous path's saved start
    std::int32_t pass_count;
    std::int16_t holder_check;       // 0 off, 2 also when the holder is not wider than the cutter
    std::int16_t holder_check_mode;  // 4 selects the avoiding test
    holder_geom geom;
    height_grid* holder_grid;  // not owned; null when none was built
    std::int16_t infeed_check;
    std::int16_t helix_check;
    double infeed_rise_tol;
    std::int16_t ramp_check;
    double link_max_dz;  // above 1e-5 in magnitude: larger z changes are not linked directly
    std::int16_t rise_cut;
    double rise_cut_tol;
    std::int16_t macro_fail_fatal;  // a macro that cannot be built ends the path with -2
    std::int16_t link_holder_test;
    std::int16_t project_flat;
    double macro_z_lift;
    std::int16_t project_alt;
    std::int16_t cc_output;
    std::int16_t reduced_feed_mark;  // points of source kind 100 select the reduced feed
    double facet_link_step;
    std::int16_t infeed_mode;        // 1: a projected arc macro may leave as one arc move
    std::int16_t check_start_point;  // lift test of a job's first connection (2 with the start point)
    std::int16_t side_macro;         // macros of pencil paths are set up in the side axes
};

}  // namespace tarnwick
