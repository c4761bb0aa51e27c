// Profile lines: short horizontal lines across a corner of the model along which the tool is
// dropped until the contact jumps from one wall to the other; the jump is one point of a
// bi-contact curve. profile_line_path traces a whole curve from a rest-information record in
// both directions and refines it; profile_lines_at_points finds the corners across the points
// of a given curve.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rif_scan.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {

struct model;
struct point_list;
struct tool_shape;
struct boundary_rec;

// A horizontal segment (z 0).
struct profile_line {
    vec3 start;
    vec3 end;
};

// The resting point of a dropped cutter, its contact and a flag (1).
struct drop_record {
    vec3 rest;
    vec3 contact;
    std::int32_t flag;
};

// Half widths of the lines: across a record, and across a point's contacts.
inline constexpr double profile_line_half = 1.05;
inline constexpr double profile_line_across_half = 3.0;
// Where that line finds no corner, a second line reaches almost to each contact: a cutter's
// corner lies between the contacts, and the fixed width misses it when they lie far apart for
// the cutter (a small cutter after a large one, or a job whose unit makes the computation lengths
// short). Reaching past a contact puts that end on the other side of the wall and loses the
// corner.
inline constexpr double profile_line_across_reach = 0.98;
// A contact this fraction of the cutter radius inside the cutter's side (a flat end's rim) still
// counts as on the side.
inline constexpr double profile_rim_rel_tol = rif_side_rel_tol;
// The corner bisection keeps the far half only when its turn is clearly the larger: by more than
// this angle (radians) between contact directions, or this fraction of the cutter radius between
// contact heights. Contacts on one plane face, or on two walls of equal slope, give equal turns
// whose last bits differ with the unit scale; taken exactly, the search chased another corner at
// each scale.
inline constexpr double profile_tie_angle = 1.0e-9;
inline constexpr double profile_tie_rel = 1.0e-9;
// The corner bisection stops at this horizontal length.
inline constexpr double profile_bisect_len = 0.001;
inline constexpr double profile_tiebreak_band = 0.1;
inline constexpr double profile_centre_dist_factor = 0.9;
// A failed line halves the step; below this the direction ends.
inline constexpr double profile_step_min = 0.1;
inline constexpr int profile_success_reset = 10;
inline constexpr int profile_lines_max = 10000;
// Refinement: smallest parameter gap, bend factor and turn thresholds.
inline constexpr double profile_refine_gap = 0.1;
inline constexpr double profile_refine_factor = 5.0;
// *BOUND_STRATEGY 1: a curve leaves the boundary while rising faster than this, for at most
// this many cutter radii.
inline constexpr double curve_rise_limit = 0.86;
inline constexpr double record_near_factor = 1.5707963265;
// A corner whose probe meets nothing and whose contacts open less than this is no corner.
inline constexpr double corner_depth_angle = 0.2617;
// The depth check's probe stops once its verdict lies this share of the lengths in play clear
// of the bound; rounding moves its points by a tiny fraction of that.
inline constexpr double depth_settle_rel = 1e-10;

inline constexpr int profile_msg_get_line = 1001;
inline constexpr int profile_msg_next_line = 1005;
inline constexpr int profile_msg_mid_line = 1006;
inline constexpr int profile_msg_profil_line = 1008;

// The step of the trace in hand (the base step at the start of each direction, halved after
// a line without a corner); bicontact_curve_add sizes its claim window from it.
[[nodiscard]] double profile_current_step();
void profile_current_step_set(double step);
// Angle (radians) within which two contact angles count as symmetric.
void profile_symmetry_tol_set(double radians);
[[nodiscard]] double profile_symmetry_tol();
// With the switch set a ball corner needs its second contact 0.9 radii from the centre.
void profile_centre_dist_set(int on);

[[nodiscard]] int profile_line_start(const bicontact_point* r, profile_line* out);
[[nodiscard]] int profile_line_next(const bicontact_point* r, double h, profile_line* out);
[[nodiscard]] int profile_line_mid(const bicontact_point* a, const bicontact_point* b, profile_line* out);
[[nodiscard]] int profile_line_across(const bicontact_point* p, profile_line* out);
// The wider line across p's contacts: 1, 0 when it is not wider than the fixed one, -1 without a
// direction.
[[nodiscard]] int profile_line_across_wide(const bicontact_point* p, profile_line* out);
[[nodiscard]] int profile_line_on_model(model* m, const profile_line* line);

// 1 contact, 0 none.
int drop_record_at(model* m, const vec3* p, drop_record* out);
// 1 corner found, -1 none.
int profile_line_corner(const vec3* a, model* m, const vec3* b, bicontact_point* out, double x,
                        const bicontact_point* previous);
[[nodiscard]] int profile_bisect_tiebreak(const pt2& ta, const pt2& bisector, const pt2& tm,
                                          const pt2& tb);
[[nodiscard]] int profile_bisect_torus(double radius, double corner, const drop_record* a,
                                       const drop_record* m, const drop_record* b);
int torus_corner_record(const drop_record* b, model* m, const drop_record* a, bicontact_point* out,
                        double x);
[[nodiscard]] int torus_corner_open(model* m, const drop_record* a, double x, const drop_record* b);
// How far q lies outside the cutter t whose corner circle's centre on the axis is at c (the
// ball's centre, the torus ring's height, the flat bottom), for a q no higher than c; negative
// inside. A ball measures from its centre, a torus from its ring and a flat cutter from its
// bottom face and rim.
[[nodiscard]] double cutter_clearance(const tool_shape& t, const vec3& c, const vec3& q);
// The record of a torus corner as the depth check probes it: the centre moved out along its
// axis plane to the tube's centre on the side of the contact farther from the axis, and the
// other contact, when it lies on the flat bottom, below that centre. Unchanged when the side
// contact lies on the axis.
void torus_probe_record(const tool_shape& t, bicontact_point* r);
// 1 accepted, 0 refused, -1 failure.
int corner_depth_check(model* m, const bicontact_point* record, double x);

// 1 done (also when nothing was found), -1 failure, -2 cancelled.
int profile_line_path(model* m, const bicontact_point* start, bicontact_curve* curve, rif_list* list,
                      double x);
// 1, -2 cancelled, -1 when the out curve has no flags or too little room.
int profile_lines_at_points(model* m, const bicontact_curve* source, bicontact_curve* out, double x);

[[nodiscard]] int curve_refine_needed(const bicontact_curve* c, int a, int b, int cc, double step,
                                      double factor);
[[nodiscard]] int curve_refine_in_order(const bicontact_curve* c, int a, int b, int cc,
                                        const bicontact_point* added);

[[nodiscard]] int record_in_boundary(const boundary_rec* b, const bicontact_point* r, int use_mid);
[[nodiscard]] int curve_end_rises(const bicontact_curve* c, int at_end);
[[nodiscard]] int record_near_point(double radius, const vec3* p, const bicontact_point* r);
[[nodiscard]] double contact_angle(const vec3* a, const vec3* m, const vec3* b);

}  // namespace tarnwick
