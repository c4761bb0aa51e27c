// The taper values of the cutter in use, derived from its tool shape: where the taper flank
// touches the corner arc and how far it reaches out at the tip length. The guide-curve contact
// engines copy them before they test the taper cone, and the model grid widens its item boxes
// by taper_widening. One module-wide record, changed only by contact_globals_set; it sits
// below the model and contact code because both read it.
#pragma once

#include <cstdint>

namespace tarnwick {

struct tool_shape;

// The record is called contact_globals in the design; the accessor of that name hands it out.
struct contact_globals_rec {
    std::int32_t tapered;
    double taper_angle;  // degrees
    double tip_length;
    double taper_r1;  // radius where the taper touches the corner arc
    double taper_r2;  // radius of the taper at the tip length
    double taper_h1;  // height of that tangent point above the arc centre
    double taper_h2;  // the tip length
    double taper_widening;  // taper_r2 - radius
};

// Fills the record from the shape; b is the corner arc radius (the radius of a ball, the
// corner of a torus, 0 otherwise) and a the taper angle in radians:
// r1 = b cos a + (radius - b), h1 = -b sin a, r2 = r1 + tan a (tip_length - h1).
void contact_globals_set(const tool_shape* shape);
// The module's record (zero at load).
[[nodiscard]] contact_globals_rec* contact_globals();

}  // namespace tarnwick
