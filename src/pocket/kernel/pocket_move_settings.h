// The cycle values that the move output reads: heights of the current level, plunge, approach
// and leaving settings, feeds and switches. The cycle's stages (or a test) fill the record in
// the pocket run state (g_pocket_state.pocket_moves) before a run.
#pragma once

#include <cstdint>

namespace tarnwick {

// Plunge types of the pass start.
inline constexpr int pocket_plunge_helical = 1;
inline constexpr int pocket_plunge_vertical_feed = 2;
inline constexpr int pocket_plunge_ramp = 3;

// Approach and leaving types.
inline constexpr int pocket_move_perpendicular = 1;
inline constexpr int pocket_move_contour_parallel = 2;
inline constexpr int pocket_move_quarter_circle = 3;
inline constexpr int pocket_move_half_circle = 4;

struct pocket_move_settings {
    double surface = 0.0;
    double depth = 0.0;           // as stored; the level bottom is surface - |depth|
    int orientation = 1;          // +1 or -1
    double retract_plane = 0.0;
    double clearance_plane = 0.0;
    double z_feedrate = 0.0;
    double clearance_distance = 0.0;
    int plunge_type = pocket_plunge_vertical_feed;
    int approach_type = 0;
    double approach_length = 0.0;
    int leaving_type = 0;
    double leaving_length = 0.0;
    double helix_radius = 0.0;
    double helix_angle_step = 0.0;  // radians
    double plunge_angle = 0.0;      // radians; also the ramp angle
    double infeed_depth = 0.0;
    double reduced_feedrate = 0.0;
    double plane_feedrate = 0.0;
    int retract_each_plane = 0;
    int cutter_compensation = 0;
    int evaluate_rif = 0;
    int stock_outin = 0;
    int stock_only = 0;
    int plunge_at_last_position = 0;
    int start_explicit = 0;
    int levels_remaining = 0;
    int regions_remaining = 0;  // regions of the run stage still to come
};

}  // namespace tarnwick
