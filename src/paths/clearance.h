// Building the holder outline (geom/holder_geom.h) of a job: the holder sections from the tool
// and the holder keywords with a clearance added to the diameters, then the head sections, and
// the largest diameter of the whole tool.
#pragma once

#include "geom/holder_geom.h"
#include "geom/model.h"

namespace tarnwick {

// Zero test of the outline's lengths and differences.
inline constexpr double clearance_zero_tol = 0.00001;
// A fixed clearance is at least this.
inline constexpr double clearance_fixed_min = 0.0001;
inline constexpr double holder_clearance_initial = 1.0;
// The automatic clearance: the larger of these fractions of the cutter radius and of holder
// diameter 1.
inline constexpr double clearance_radius_factor = 0.2;
inline constexpr double clearance_holder_factor = 0.025;

// The holder sections: a is the holder allowance, hl1/hl2 the holder lengths, total the tool's
// total length, hd1/hd2 the holder diameters.
void clearance_init(holder_geom* e, const tool_shape* t, double a, double hl1, double hl2,
                    double total, double hd1, double hd2);
// The head sections on top of the holder.
void clearance_set(holder_geom* e, double a, double hd2, double hl2, double hd1, double hl1);
// 1: the caller's allowance is used as it is, no clearance added.
void clearance_use_global(int flag);
// A fixed clearance (at least clearance_fixed_min) in place of the automatic one.
void clearance_set_fixed(double v);
// Back to the load values (automatic clearance, nothing given, nothing fixed): called at the
// start of each run, so that a fixed clearance of one job does not carry over to the next run.
void clearance_reset();
[[nodiscard]] double holder_clearance();
// The largest of the shaft, cutter, holder and head diameters.
[[nodiscard]] double tool_shape_max_size(const holder_geom* e);
// Tip length, shaft diameter, chamfer length and taper angle of the tool into the outline.
void holder_geom_tip_set(double tl, double sd, double cl, double ta, holder_geom* e);

}  // namespace tarnwick
