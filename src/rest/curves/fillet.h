// Corner fillets of the rest strategies. In a corner that the larger reference tool cannot
// enter, the rest material is milled with fillet arcs: circular arcs about the reference tool's
// centre, from the direction of one wall contact to the other, at the radius r1 = a - R + d
// (a the reference radius, R the cutter radius, d a depth) that lets the cutter sweep what the
// reference tool left. The arcs are brought into contact with the model, rounded with the
// fillet radius (arc_round.h), smoothed at their ends and collected at the front of a
// plist_chain. fillet_path_a lays horizontal arcs, one per level of the reference curve from
// the top down; fillet_path_b lays arcs in the plane of the two contacts, stepped along the
// corner. Both retry without rounding when the rounding cannot be realized (message 1188).
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;
struct plist_chain;
struct bicontact_curve;
struct bicontact_point;

inline constexpr double fillet_tol = 0.00001;
// An arc that comes this close to its centre ends the fillet.
inline constexpr double fillet_centre_clear = 0.2;
// The end check: an arc end that moved less than this in the contact has not met the wall.
inline constexpr double fillet_end_unmoved = 0.001;
// The smoothing radius is at most this.
inline constexpr double fillet_smooth_max = 1.0;
// End arcs of the smoothing are sampled at this fraction of the model's path step.
inline constexpr double fillet_end_spacing_factor = 0.1;
// With the height limit on, levels higher than this many reference radii above the lowest are
// skipped.
inline constexpr double fillet_relmode_factor = 1.1;
// The extra point below a curve whose resampling found no level: z - a + this (half of the
// corner radius passed to curve_append_below).
inline constexpr double fillet_append_corner = 0.5;
// Kind word of an arc point.
inline constexpr int fillet_point_kind = 1;
// The core's result when the rounding cannot be realized; the fillet then runs again without.
inline constexpr int fillet_round_failed = -3;
inline constexpr int fillet_msg_class = 9;
inline constexpr int fillet_msg_not_realized = 1188;


// Horizontal fillet arcs, one per level of step vert_step, from the top down. 1, 0 for an empty
// curve, negative on failure (a contact failure returns its code). The curve is not changed.
int fillet_path_a(model* m, plist_chain* out, const bicontact_curve* curve, double a,
                  double zproj_depth, double vert_step, int connect_smooth, int steep,
                  double fillet_radius, double tief);
// Fillet arcs in the plane of the two contacts, stepped by c along the corner. 1, 0 for an
// empty curve, negative on failure; a contact failure ends the fillet without error. The curve
// is not changed.
int fillet_path_b(model* m, plist_chain* out, const bicontact_curve* curve, double a, double d,
                  double c, int connect_smooth, double fillet_radius, int end_switch);
// The arc of radius r about the record's centre from the direction of contact 1 to that of
// contact 2 (in their plane, or horizontal), points every `spacing` along it: parameter r x
// angle, kind 1, second vector the inward unit direction, mark 1. 1; -1 for a degenerate
// record, radius or spacing.
int fillet_arc(double r, double spacing, int horizontal, const bicontact_point* record,
               point_list* out);
// The contacted arc of radius r at parameter t of the pline pair; 1 (an empty path when the
// arc dives to its centre), -1 on failure.
int fillet_arc_at(point_list* out, model* m, const point_list* pline0, const point_list* pline1,
                  double t, double r, int extra_check);
// The reference curve resampled at levels c apart (each point and both contacts at the level's
// height); 1, -1 on failure.
int curve_resample_levels(const bicontact_curve* curve, bicontact_curve* out, double c, double a,
                          double r_cutter, model* m);

// Brings an arc into contact with the model (refine flags on for the call): a ball cutter by
// the path refinement with tolerance r, others by sliding from the centre. 1 or negative.
int arc_contact(point_list* path, const vec3* centre, double r, int horizontal, model* m);
// Prolongs both ends of the arc along the walls with end arcs bent towards the centre by up to
// s; 1 or a negative contact code.
int fillet_smooth_ends(point_list* arc, const vec3* centre, double s, model* m, int horizontal);
// The radial lowering of a smoothing end arc at angle phi of phi_max: s (1 - sqrt(1 - q^2)).
[[nodiscard]] double rounding_offset(double s, double phi, double phi_max);

// The record of the pline pair at t: contact 1 on pline 1, contact 2 on pline 0, centre from
// pline 0's second vectors; 1, or -1 outside the plines.
int pline_pair_record(const point_list* pline0, const point_list* pline1, double t,
                      bicontact_point* out);
// The parameter at which the path length along the pline from t reaches c (its last parameter
// when it is shorter).
[[nodiscard]] double pline_param_after(const point_list* pline, double t, double c);

// The resting z of the cutter dropped at p's x and y onto the model and its parts, or the
// model's floor height when nothing is hit.
[[nodiscard]] double drop_height_at(model* m, const vec3* p);
// 1 with the resting point and its contact, 0 when nothing is hit.
int drop_at_point(model* m, const vec3* p, vec3* rest, vec3* contact);
// Appends below the curve's last point a copy of it, moved down to the larger of height and
// (last z - a + corner / 2). 1, -1 for an empty curve or no memory.
int curve_append_below(bicontact_curve* curve, double a, double corner, double height);

}  // namespace tarnwick
