// The technology record of the rest computation: tool, feed rates, spindle, planes and macro
// values that the rest driver fills from the keyword block before path output and that the
// NC output layer sends as the technology block. Lengths are in computation units.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct nc_cycle_values {
    std::int32_t tool_number;          // *WKZNUMMER
    std::int16_t tool_tip;             // *TOOL_TIP
    std::int16_t tool_type;            // *FRTYP
    double tool_length;                // *FRLAENGE
    double tool_radius;                // *FRRADIUS
    double corner_radius;              // *FRBOGEN
    double feed_rate;                  // *XVORSCHUB
    double plunge_feed_rate;           // *ZVORSCHUB
    double spindle_speed;              // *DREHZAHL
    std::int16_t spindle_direction;    // *DREHRICHT: 0 none, 2 counter-clockwise, else clockwise
    std::int16_t coolant;              // *KUEHLMITTEL
    double clearance_distance;         // *SICHDIST
    double clearance_plane;            // *SICHEBENE
    vec3 nc_frame_o, nc_frame_x, nc_frame_y, nc_frame_z;          // *NCKO_O .. *NCKO_Z
    vec3 tool_frame_o, tool_frame_x, tool_frame_y, tool_frame_z;  // *WZKO_O .. *WZKO_Z
    double total_tool_length;          // *TOTAL_TOOL_LENGTH
    double cutting_length;             // *CUTTING_LENGTH
    double diameter1, diameter2;       // *DIAMETER1, *DIAMETER2
    double length1, length2;           // *LENGTH1, *LENGTH2
    double reduced_feed_rate;          // *RVORSCHUB
    double vertical_feed_rate;         // *VVORSCHUB
    std::int16_t macro_start;          // *MACRO_START
    std::int16_t macro_end;            // *MACRO_END
    double macro_start_radius;         // *MACRO_SRAD
    double macro_end_radius;           // *MACRO_ERAD
    double macro_infeed_angle;         // *MACRO_IWIN
    double jump_distance;              // *SICH_MAXDIST
    double macro_start_feed;           // *MACRO_SFEED
    double macro_end_feed;             // *MACRO_EFEED
    double macro_link_feed;            // *MACRO_LFEED
    // Further feed rates and spindle speeds of the technology block (0 leaves them out).
    double full_section_feed_rate;
    double approach_feed_rate;
    double retract_feed_rate;
    double infeed_feed_rate;
    double clearance_feed_rate;
    double leading_edge_feed_rate;
    double trailing_edge_feed_rate;
    double final_path_feed_rate;
    double spring_path_feed_rate;
    double fast_retract_feed_rate;
    double final_path_spindle_speed;
    double spring_path_spindle_speed;
    double full_section_spindle_speed;
};

}  // namespace tarnwick
