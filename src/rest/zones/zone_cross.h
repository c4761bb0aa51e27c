// Cross-valley zone paths (*METHOD 6, 4 and 5): short paths across a rest zone, one every
// *HORIZUSTEL along it. *METHOD 6 runs each path on the straight line between the zone's two
// contacts and keeps the part between them; *METHOD 4 runs lines normal to a smoothed midline
// through the contact midpoints inside a local boundary around the contacts; *METHOD 5 builds
// the midline through tool centres re-computed with the profile lines and keeps each path
// below the re-computed centre height there. Each run drops the cutter with contact engine b
// along the cross line with an insertion test of its own (the direction or the height gate).
#pragma once

#include <cstdint>
#include <vector>

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct bicontact_curve;
struct point_list;
struct profile_curve;
struct boundary_rec;
struct tool_shape;

inline constexpr double cross_tol = 0.00001;
// Midpoints and boundary vertices are kept at least this far apart (XY).
inline constexpr double cross_min_spacing = 1.0;
// A midpoint is dropped where the midline turns back by more than this (scaled dot product).
inline constexpr double cross_turn_limit = -0.5;
// A contact line's contact counts as on the line within this part of the line's length of
// either end: a contact often lies at an end itself (on a flat area the line ends at), and the
// last bits of its projection must not choose the side.
inline constexpr double cross_inside_rel = 1e-9;

inline constexpr int cross_msg_class = 9;
inline constexpr int cross_msg_contact = 1209;
inline constexpr int cross_msg_no_profile = 1212;
inline constexpr int cross_msg_no_line = 1214;
inline constexpr int cross_msg_no_boundary = 1215;
inline constexpr int cross_msg_no_spline_line = 1216;
inline constexpr int cross_msg_no_start = 1217;
inline constexpr int cross_msg_no_shrink = 1226;
inline constexpr int cross_msg_shrunk = 1227;
inline constexpr int cross_msg_shrunk_level = 2;
inline constexpr int cross_msg_no_normal = 1228;

// The strategies: 0, -2 (cancelled) or -3 (no memory); zone_cross_refined also gives the
// negative result of a failing contact run or emit.
[[nodiscard]] int zone_cross_contact(bicontact_curve* zone, point_list* work, link_params* lp, model* m);
[[nodiscard]] int zone_cross_spline(bicontact_curve* zone, point_list* work, link_params* lp, model* m);
[[nodiscard]] int zone_cross_refined(bicontact_curve* zone, point_list* work, link_params* lp, model* m);

// Puts the line's two points on the XY of contact 1 and contact 2 at arc value s, its start
// parameter at 0 and its length at their XY distance; 1 (-1 for a line without two points or
// an empty zone).
int zone_cross_line(profile_curve* line, const bicontact_curve* zone, double s);
// The closed polygon around the zone's contacts with offset distance v, shrunk by a when
// |a| >= cross_tol (messages 1226 on failure, 1227 on success); *out_w gets the zone's largest
// XY width. Null on failure.
[[nodiscard]] boundary_rec* zone_local_boundary(const bicontact_curve* zone, double v, double a, double* out_w);
// The XY midpoints of the contact pairs without the turning points, at least 1 apart (first
// and last always), with their zone indices when asked for; their number, -1 when memory runs
// out.
int zone_midpoints(const bicontact_curve* zone, std::vector<pt2>* out, std::vector<int>* out_index);
// The XY tool centres of the points whose flag is not 0, with their indices; their number, -1
// when memory runs out.
int zone_kept_centres(const bicontact_curve* curve, std::vector<pt2>* out, std::vector<int>* out_index);
// Thins points (with their indices) for a midline the way zone_midpoints spaces its points:
// the first and the last stay, every other one only at least 1 (XY) from the last one kept. A
// midline spline through centres that crowd together can turn back within a few
// ten-thousandths and has no direction at its start.
void zone_thin_centres(std::vector<pt2>* points, std::vector<int>* indices);
// The height limit at midline parameter u from the tool centres of curve at the midline's
// point indices: 1 with *out_z (gate on), 0 (gate off).
int zone_height_at(const bicontact_curve* curve, const profile_curve* midline, double u,
                   const std::vector<int>& indices, double* out_z);
[[nodiscard]] double zone_max_width_xy(const bicontact_curve* zone);
[[nodiscard]] double zone_max_width(const bicontact_curve* zone);

// The insertion gates of the contact runs. The direction gate: on with the unit direction
// from contact 1 to contact 2, the cross line's first point and its length. The height gate:
// on with the limit. Both are off outside a run.
void cross_direction_gate_set(int on, pt2 dir, pt2 start, double length);
void cross_height_gate_set(int on, double limit);
// Refine callbacks of the contact engine (the arguments of pline_gap_fill).
int cross_refine_direction(const point_list* path, const tool_shape* tool, double step, int i0, int i1,
                           int i2, double factor);
int cross_refine_height(const point_list* path, const tool_shape* tool, double step, int i0, int i1,
                        int i2, double factor);
// Points without mark 1 or projecting outside the line (from its first point, up to its
// length) become pending; nothing for a line shorter than cross_tol. 1, -1 for null arguments.
int cross_mark_outside(point_list* path, const pt2* line);
// With the height gate on: points with mark 1 above the limit become pending, points without
// mark 1 breaks. 1.
int cross_mark_high(point_list* path);
// Breaks the points where the tool's lowest point lies more than the model's smallest step
// below the model's lowest z: nothing of the part is under the tool there, it rests on the
// floor of a miss, and no rest material is cut. The number of points broken; 0 without a
// model or tool.
int cross_break_off_model(point_list* path, const model* m);

}  // namespace tarnwick
