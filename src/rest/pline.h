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
// The kind word of a laid-out pline point.
inline constexpr int pline_point_kind = 1;
inline constexpr int pline_msg_insert = 1403;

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

}  // namespace tarnwick
