// Pencil lines: point lists of the rest cycle's pencil paths and their clean-up.
#pragma once

#include <cstdint>

namespace tarnwick {

struct point_list;
struct plist_chain;
struct bicontact_curve;
struct vec3;
struct model;

inline constexpr double pline_tol = 0.00001;
// A vertical jump of the reference curve: horizontal distance below half the contact radius,
// at least this long and at least this steep (|dz| / distance).
inline constexpr double pline_jump_min_len = 2.0;
inline constexpr double pline_jump_steep = 0.98;
// A thinned point before a new reference comes back when the contact normals turn this much.
inline constexpr double pline_thin_normal_cos = 0.86;
// A contact that moved from its reference by the thinning distance up to this part of it
// counts as within it.
inline constexpr double pline_thin_slack = 1e-9;
// A segment of the reference curve whose length lies within this part of a step below a whole
// number of steps counts as that number when its samples are laid out.
inline constexpr double pline_step_slack = 1e-9;
// A loop's closing step turns back, and its end normals flip, only when the cosine is below
// minus this: a closing step at right angles to the last segment has a cosine of zero up to
// rounding, and its sign must not decide.
inline constexpr double pline_close_cos_slack = 1e-6;
// The kind word of a laid-out pline point.
inline constexpr int pline_point_kind = 1;
inline constexpr int pline_msg_insert = 1403;

// The midpoint refinement asks the gap test with this factor.
inline constexpr double pline_gap_factor = 5.0;

// A point is a reversal spike when its two segments turn back by more than this cosine.
inline constexpr double pline_spike_cos = -0.5;

// Removes in one sweep every point j (2 <= j < count - 2) where the path reverses (no break
// point among j - 1, j, j + 1); the new count.
int plist_remove_spikes(point_list* list);

// Moves point i (2 <= i < count - 2, not deleted) onto the midpoint of its live neighbours
// where the three of them lie within x of each other in XY or where the path zigzags.
void plist_smooth_zigzag(point_list* list, double x);

// Closes a curve of more than two points whose ends lie within x / 2 when the closing step
// neither turns back nor flips the contact normals; 1 closed, 0 not, -1 no memory.
int curve_close_if_loop(double x, bicontact_curve* curve);
// Replaces the contacts of the lower point of a vertical jump by those of the higher one.
void curve_fix_vertical_jumps(bicontact_curve* curve);
// Clears the flag of points whose contacts both lie within b of the last kept point's.
void curve_thin_by_contacts(bicontact_curve* curve, double b);
// The tool centre at parameter t; index of the segment's start point, or -1 outside.
int curve_point_at(double t, const bicontact_curve* curve, vec3* out);
// Lays the set's plines along the curve (radius a, thinning distance b, sampling step c); 1, or
// -1 when a point cannot be inserted (message 1403). The curve is closed, repaired, thinned
// and its lengths recomputed on the way; it must have flags.
int pline_build(plist_chain* set, bicontact_curve* curve, double a, double b, double c);
// Brings every pline point into contact along the direction from its second vector: 1, -1 on
// failure, -2 cancelled.
int pline_contact_points(point_list* pline, model* m);
// Tool-shape dependent z shift of a point list.
void plist_add_z(point_list* list, double value);


// The tool at p, searched along u = unit(p - origin) over the candidates of the model's grid cell
// at the origin, moved back out of the model: out = p - t u for the largest contact distance t
// within |p - origin|. 1 moved, 0 no contact (out = p), -1 for a degenerate direction or a
// failed search.
int contact_along(const vec3* p, const vec3* origin, model* m, vec3* out);
// Contacts every point of the pline along the move from its second vector; a point without
// contact gets mark 0, one with contact mark 1. 1, -1 on failure, -2 cancelled.
int pline_contact_points(point_list* pline, model* m);
// Offsets every pline (ball: b farther along the rays from the second vectors; other cutters by
// the cutter shape with a and b) and brings
// it into contact; with x set a non-ball pline is slid once more. 1, or the first negative
// code (plines before it stay offset). Turns on the refine flags of the contact engines.
int pline_set_contact(plist_chain* set, model* m, double a, double b, int x);
// Inserts contacted midpoints where consecutive pline points turn; 1, -1 failure, -2 cancelled.
int pline_refine_midpoints(model* m, point_list* pline);
// pline_refine_midpoints over every pline of the set: 1 or the first negative result.
int pline_set_refine(plist_chain* set, model* m);
// Refines every non-empty pline with the model's path refinement (vertical axes, tolerance two
// cutter radii) and gives the new points second vectors interpolated from the pline's own. 1.
int pline_set_refine_opt(plist_chain* set, model* m);
// Every point of target gets the second vector that source has at the point's parameter
// (linear between source's points, held beyond its ends). 1, or -1 when a list lacks second
// vectors or source is empty.
int pline_second_vectors_from(point_list* target, const point_list* source);
// Probes every point from its second vector to x beyond the point; a probe without contact
// clears the mark. The number of such points.
int pline_probe_marks(point_list* pline, double x, model* m);
// The plines of the parallel strategy: pline_build (reference radius r_ref, cutter radius as
// the thinning distance, the model's path step), pline_set_contact (allowance 0, z offset d,
// extra check x), pline_set_refine and, for cutters other than a ball, pline_set_refine_opt.
// 1, or the first negative result.
int pline_prepare(model* m, plist_chain* set, bicontact_curve* curve, double r_ref, double d, int x);

}  // namespace tarnwick
