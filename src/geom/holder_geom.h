// The stepped outline of cutter, shaft, holder and head about the tool axis, with a clearance
// added to every holder and head diameter. The rest driver builds it once per job into the link
// parameters (paths/clearance.h); the holder checks of the contact code and the tool profiles
// read it, so the record lives here. Heights run along the tool axis from the tool tip; each
// diameter dN belongs to the height zN.
#pragma once

#include <cstdint>

namespace tarnwick {

struct holder_geom {
    std::int16_t type;      // tool type: 1 ball, 2 flat, 3 torus (12 counts as a ball)
    double radius;          // cutter radius
    double corner;          // corner radius
    double tip_offset;
    double z1;              // where the holder begins
    double tip_length;      // at most z1
    double shaft_diameter;  // 2 x radius when the tool gives none
    double chamfer_length;  // at most z1 - tip_length
    double taper_angle;     // degrees
    double z2;              // z1 + holder length 2
    double z3;              // z2 + holder length 1: top of the holder
    double d1;              // holder diameter 2 with the clearance
    double d2;              // holder diameter 1 with the clearance
    double z4;              // z3 + head length 2
    double d3;              // head diameter 2 with the clearance, at least d2
    double z5;              // z4 + head length 1: top of the head
    double dmax;            // head diameter 1 with the clearance, at least d3
    double holder_angle;    // largest outline angle over the sections, radians
};

}  // namespace tarnwick
