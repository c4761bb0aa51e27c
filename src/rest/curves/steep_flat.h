// Steep and flat pieces of pencil curves: flags by slope (1 flat, 2 steep), cutting a curve
// into runs of equal flags, the split of a curve list into flat and steep lists, and the
// ordering of a curve's points by height.
#pragma once

#include <cstdint>

namespace tarnwick {

struct bicontact_curve;
struct vec3;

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
// Both walls steeper than this (degrees) break a curve.
inline constexpr double steep_break_angle = 75.0;
// Tails of fewer points are dropped when a curve is broken.
inline constexpr std::int32_t steep_break_min_tail = 3;
// Steep pieces of a second list are attached within this distance, split at this slope.
inline constexpr double steep_attach_tol = 0.15;
inline constexpr double steep_attach_slope_angle = 40.0;
inline constexpr double steep_continue_cos = 0.98;

struct model;

// Walks every curve of the list back from its last point and cuts it after each point whose
// two walls are both steeper than the angle; a tail of three or more points becomes a curve in
// front of the list (header values and parameters kept), shorter tails are dropped. The new
// head.
[[nodiscard]] bicontact_curve* curves_break_at_vertical(bicontact_curve* list, const model* m, double angle);
// Splits the second list at *SLOPE_ANGLE 40 (it keeps the flat pieces) and attaches each steep
// piece to the curves of the main list that it meets within 0.15; a piece that meets none is
// copied in front of the main list. Covered curves of the main list are emptied. 0, or -1
// without memory (the lists stay valid).
int curves_join_steep_pieces(bicontact_curve** main_list, bicontact_curve** second, double r);
// Puts points of S at the start or end of the first curve T of the list that S's end e meets
// (see the source); flips *e when the points came from the far side. T, or null.
bicontact_curve* curve_attach_piece(bicontact_curve* list, bicontact_curve* s, double tol, int* e, int claim);
// i - 1 of the tool-centre segment [i - 1, i] nearest to p when it lies closer than tol, else -1.
[[nodiscard]] std::int32_t curve_near_segment(const bicontact_curve* c, const vec3* p, double tol);
// 1 when every tool centre of n lies within tol of c's tool-centre line (1 for an empty n).
[[nodiscard]] int curve_covers(double tol, const bicontact_curve* c, const bicontact_curve* n);
// Empties every curve that another non-empty curve of the list covers.
void curves_drop_covered(double tol, bicontact_curve* list);
// 1 when p continues the curve's end (at_end 1: the last segment; 0: the first, backwards)
// within 0.98 of straight on; 1 for a curve of fewer than two points, 0 for p on the end.
[[nodiscard]] int curve_end_continues(const bicontact_curve* c, int at_end, const vec3* p);
// Unlinks the curve from the list and frees it; 1, or 0 when it is not in the list.
int curve_list_remove(bicontact_curve** list, bicontact_curve* c);

// Sorts the points by height (highest first, lowest first for a negative direction),
// numbers them 1, 2, ... and turns the contacts so that most normals point up. 0.
int curve_order_by_height(bicontact_curve* curve, int direction);

}  // namespace tarnwick
