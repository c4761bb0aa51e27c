// The holder outline. Angles are those of the outline's widest step seen from the cutter's
// edge: atan2(d / 2 - radius, height) for each section d at its start height.
#include "paths/clearance.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// Builds the tool's holder outline as heights and widened diameters, and keeps the steepest angle
// of its steps. These process-wide settings choose the clearance, so they must be set before
// clearance_init, which stores the clearance that clearance_set reads back. clearance_set then
// stacks the head on the d2 and z3 left by clearance_init.
struct clearance_globals {
    double holder_clearance = holder_clearance_initial;
    int clearance_given = 0;
    int clearance_fixed = 0;
    double fixed_clearance = 0.0;
};

constinit clearance_globals g_clearance{};

double corner_height(const tool_shape* t) {
    if (t->type == tool_type_ball || t->type == 12) return t->radius;
    if (t->type == tool_type_torus) return t->corner;
    return 0.0;
}

void raise_angle(holder_geom* e, double diameter, double height) {
    // At a height near zero atan2 would give about 90 degrees for even a tiny overhang, so such a
    // step is left out.
    if (std::fabs(height) < clearance_zero_tol) return;
    e->holder_angle = std::max(e->holder_angle, std::atan2(diameter / 2.0 - e->radius, height));
}

}  // namespace

void clearance_init(holder_geom* e, const tool_shape* t, double a, double hl1, double hl2,
                    double total, double hd1, double hd2) {
    if (e == nullptr || t == nullptr) return;
    clearance_globals& g = g_clearance;
    // With radius 5 and hd1 60 this is max(1.0, 1.5) = 1.5; an allowance of 0.5 then becomes 2.0
    // and widens each diameter by 4.0.
    g.holder_clearance = std::max(clearance_radius_factor * t->radius, clearance_holder_factor * hd1);
    if (g.clearance_given == 0) a += g.holder_clearance;
    // Tested last, so a fixed clearance replaces both the caller's allowance and the automatic
    // amount.
    if (g.clearance_fixed != 0) {
        g.holder_clearance = g.fixed_clearance;
        a = 2.0 * g.fixed_clearance;
    }
    *e = holder_geom{};
    e->type = t->type;
    e->radius = t->radius;
    e->corner = t->corner;
    e->tip_offset = t->tip_offset;
    // Clamped to 0 when the corner and the allowance use up the whole tool length.
    e->z1 = std::max(0.0, total - corner_height(t) - a);
    e->z2 = hl2 + e->z1;
    e->z3 = e->z2 + hl1;
    e->d1 = hd2 + 2.0 * a;
    e->d2 = hd1 + 2.0 * a;
    e->d3 = e->d2;
    e->dmax = e->d2;
    e->tip_length = e->z1;
    e->shaft_diameter = 2.0 * e->radius;
    if (std::fabs(e->z1) >= clearance_zero_tol)
        e->holder_angle = std::atan2(e->d1 / 2.0 - e->radius, e->z1);
    raise_angle(e, e->d2, e->z2);
    // Must follow z1, which limits the tip and chamfer lengths.
    holder_geom_tip_set(t->tip_length, t->shaft_diameter, t->chamfer_length, t->taper_angle, e);
}

void holder_geom_tip_set(double tl, double sd, double cl, double ta, holder_geom* e) {
    if (e == nullptr) return;
    e->tip_length = std::min(tl, e->z1);
    e->shaft_diameter = std::fabs(sd) < clearance_zero_tol ? 2.0 * e->radius : sd;
    // The chamfer gets only the room left below z1: with z1 93 and tip 80, a chamfer of 20 is cut
    // to 13.
    e->chamfer_length = std::min(cl, e->z1 - e->tip_length);
    e->taper_angle = ta;
    if (std::fabs(e->shaft_diameter - 2.0 * e->radius) >= clearance_zero_tol)
        e->holder_angle = std::max(e->holder_angle,
                                   std::atan2(e->shaft_diameter / 2.0 - e->radius,
                                              e->chamfer_length + e->tip_length));
}

void clearance_set(holder_geom* e, double a, double hd2, double hl2, double hd1, double hl1) {
    if (e == nullptr) return;
    const clearance_globals& g = g_clearance;
    double w = a;
    if (g.clearance_given == 0) w += g.holder_clearance;
    if (g.clearance_fixed != 0) w = 2.0 * g.holder_clearance;
    w *= 2.0;
    bool head_step = false;
    e->d3 = w + hd2;
    // A head section no wider than the one below takes that one's diameter, so diameters never
    // shrink upwards.
    if (e->d3 < e->d2 + clearance_zero_tol) e->d3 = e->d2;
    else head_step = true;
    e->dmax = w + hd1;
    if (e->dmax < e->d3 + clearance_zero_tol) e->dmax = e->d3;
    else head_step = true;
    e->z4 = hl2 + e->z3;
    e->z5 = e->z4 + hl1;
    if (head_step) {
        raise_angle(e, e->d3, e->z3);
        raise_angle(e, e->dmax, e->z4);
    }
}

void clearance_use_global(int flag) { g_clearance.clearance_given = flag; }

void clearance_set_fixed(double v) {
    g_clearance.clearance_fixed = 1;
    // Takes effect at the next clearance_init; until then holder_clearance keeps its old value.
    g_clearance.fixed_clearance = std::max(v, clearance_fixed_min);
}

void clearance_reset() { g_clearance = clearance_globals{}; }
double holder_clearance() { return g_clearance.holder_clearance; }

double tool_shape_max_size(const holder_geom* e) {
    if (e == nullptr) return 0.0;
    return std::max({e->shaft_diameter, 2.0 * e->radius, e->d1, e->d2, e->d3, e->dmax});
}

}  // namespace tarnwick
