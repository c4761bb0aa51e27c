// The approach and retract settings (the head of the job's link parameters): macro kinds,
// lengths, angles, carried distances and the plunge values of the ramp and helix kinds. The
// cycle drivers fill it from the keyword block; the macro builders read it, and a few kinds
// rewrite it. The link parameters that embed it are read below the linking code, so it lives
// here.
#pragma once

#include <cstdint>

namespace tarnwick {

struct macro_params {
    std::int16_t approach_kind;  // kind of the approach macro (type 1)
    std::int16_t retract_kind;   // kind of the retract macro (type 2)
    std::int16_t macros_always;  // 1: build the macros also where a direct link would do
    double arc_step;             // angle step of the arc kinds, radians
    double arc_incline;          // an arc ends once its chord is this close to the vertical
    double approach_length;      // radius (arc kinds) or length (straight kinds)
    double retract_length;
    double approach_distance;    // carried by the approach macro when not negative
    double retract_distance;
    double approach_start_angle;  // second angle of approach kind 14, radians
    double retract_end_angle;     // second angle of retract kind 14, radians
    double approach_angle;        // builders' angle; ramp angle of kinds 6, 8, 13 and 28
    double retract_angle;
    double plunge_height;         // height of kinds 6, 8, 13 and 28
    std::int32_t plunge_direction;  // kind 6: 1 positive sense, otherwise negative
    double plunge_radius;           // radius of kind 6
    std::int32_t plunge_mode;       // stored only
};

}  // namespace tarnwick
