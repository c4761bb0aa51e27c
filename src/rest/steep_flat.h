// Steep and flat pieces of pencil curves: flags by slope (1 flat, 2 steep), cutting a curve
// into runs of equal flags, the split of a curve list into flat and steep lists, and the
// ordering of a curve's points by height.
#pragma once

#include <cstdint>

namespace tarnwick {

struct bicontact_curve;

inline constexpr std::uint8_t curve_flag_flat = 1;
inline constexpr std::uint8_t curve_flag_steep = 2;
inline constexpr double steep_flat_tol = 0.00001;
// The steep end of a curve is extended over 0.6 pi times the contact distance by default.
inline constexpr double steep_end_default_factor = 1.8849555921538759;
inline constexpr int steep_split_failed = -3;

// Every flag 1, both points of a segment steeper than *SLOPE_ANGLE 2.
void curve_flag_by_slope(bicontact_curve* curve);
// As curve_flag_by_slope; with *PENCIL_SEQUENCE 1 only runs that climb by h or more in curve
// order stay steep.
void curve_flag_climbing_runs(bicontact_curve* curve, double h);
// The runs of equal flags as new curves, in reverse order; null when a piece cannot be made.
// With overlap a flat piece also takes the neighbouring steep points (flagged flat). Steep
// pieces carry their zone's top and bottom height in aux_a and aux_b.
[[nodiscard]] bicontact_curve* curve_split_by_flag(const bicontact_curve* curve, int overlap);
// 1 when the tool-centre polyline is shorter than x.
[[nodiscard]] int curve_shorter_than(const bicontact_curve* curve, double x);
// Pencil milling: split by climbing runs; 1, or -3 when a split fails (the lists stay as they
// were).
int curves_split_steep_flat(bicontact_curve** main_list, bicontact_curve** steep, double x);
// Rest machining: split by slope; 1, or -3 when a split fails (the lists stay as they were).
int curves_split_steep_flat_z(bicontact_curve** main_list, bicontact_curve** steep, double x);
// *ZSTRATEGY 2: a high end whose steep run starts within the reach becomes steep up to it.
void curve_extend_steep_ends(bicontact_curve* curve);
// Sorts the points by height (highest first, lowest first for a negative direction),
// numbers them 1, 2, ... and turns the contacts so that most normals point up. 0.
int curve_order_by_height(bicontact_curve* curve, int direction);

}  // namespace tarnwick
