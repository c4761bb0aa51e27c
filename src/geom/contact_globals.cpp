// The module-wide taper record.
#include "geom/contact_globals.h"

#include <cmath>
#include <numbers>

#include "geom/model.h"

namespace tarnwick {
namespace {

// Derives from a tool shape where its taper starts and how far it widens, and keeps the result in
// one shared record, which holds the last non-null shape's values until the next set.
constinit contact_globals_rec g_contact_globals{};

}  // namespace

void contact_globals_set(const tool_shape* shape) {
    if (shape == nullptr) return;
    contact_globals_rec& g = g_contact_globals;
    const double a = shape->taper_angle * std::numbers::pi * (1.0 / 180.0);
    double b = 0.0;
    if (shape->type == tool_type_ball) b = shape->radius;
    else if (shape->type == tool_type_torus) b = shape->corner;
    g.tapered = shape->tapered;
    g.taper_angle = shape->taper_angle;
    g.tip_length = shape->tip_length;
    g.taper_r1 = b * std::cos(a) + (shape->radius - b);
    g.taper_h1 = -b * std::sin(a);
    // With radius 5, b = 0, a 45 degree taper and tip length 10, r2 is 15 and the widening 10.
    g.taper_r2 = g.taper_r1 + std::tan(a) * (shape->tip_length - g.taper_h1);
    g.taper_h2 = shape->tip_length;
    g.taper_widening = g.taper_r2 - shape->radius;
}

contact_globals_rec* contact_globals() { return &g_contact_globals; }

}  // namespace tarnwick
