// The flagged point record of arc recognition: a point of a polyline with its state in the
// line and arc passes. Arrays of these records are shared by the arc recognition and the NC
// output layer's point-run filter.
#pragma once

namespace tarnwick {

// 32 bytes: x, y, z, then three state characters.
struct arcpts {
    double x, y, z;
    char state;      // 'g' ordinary, 'u' dropped by the line pass, '+'/'-' first point of an arc
    char arc_start;  // 'n', or 'j' where an arc starts
    char arc_end;    // 'n', or 'j' where an arc ends
};
static_assert(sizeof(arcpts) == 32);

}  // namespace tarnwick
