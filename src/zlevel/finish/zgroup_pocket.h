// Level-group pocketing: the finishing branch of the level path generation walks the ordered
// level contours in groups of one height. The top group is roughed like the roughing branch;
// every other group is written to "tmp.kvx", pocketed by the in-process pocket sub-cycle at
// the group's height, and the pocket path is split into pieces that are followed as level
// contours or dropped onto the model, checked against the holder, reduced and emitted.
#pragma once

#include "curves/pcurve.h"
#include "curves/pkont3d.h"
#include "geom/kont2d.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {

// Level contours whose z lies within this of the group's first one belong to the group.
inline constexpr double zlevel_group_tol = 1e-5;
// zlevel_point_polyline_distance for fewer than two points.
inline constexpr double zlevel_no_distance = 1e10;
// Capacity of the walk's work point list.
inline constexpr std::int32_t zlevel_work_capacity = 1000;
// A group closer than this (after the step) to the top is roughed; a last group whose z lies
// this much above the bottom gets a completing pass.
inline constexpr double zlevel_top_margin = 0.01;
inline constexpr double zlevel_bottom_margin = 0.01;
// The tool radius is lowered by this while a dropped piece is emitted.
inline constexpr double zlevel_emit_radius_cut = 0.05;
// Progress message of each group (spelled as the host's message file has it).
inline constexpr int zlevel_msg_group = 36;
inline constexpr const char* zlevel_msg_group_text = "* Generatoing Toolpath %d";
// Result of zlevel_emit_contour_piece after a holder collision or an emission stop.
inline constexpr int zlevel_piece_stopped = -2;

// Walks the level groups of the ordered list. 0 when the walk ends (also when a group or piece
// failed, which stops it); -1 when the holder set-up fails.
int zlevel_generate_toolpaths(link_params* lp, model* m, zpath_list* list, pkont3d* profile,
                              kont2d_contour* boundary);

// The group of consecutive level contours from start whose z lies within zlevel_group_tol of
// items[start]'s: 1 with *first = start and *last its last index; -1 when start lies outside
// the list.
int zlevel_next_group(int start, const zpath_list* list, int* last, int* first);
// The trailing group with the last level contour's z: 1, or -1 for an empty list.
int zlevel_last_group(int* first, const zpath_list* list, int* last);
// Smallest distance from the point to the polyline's segments; zlevel_no_distance for fewer
// than two points.
[[nodiscard]] double zlevel_point_polyline_distance(pt2 p, const pt2* pts, int count);

// 1 when the piece's first point lies closer than step / 2 to a segment (the closing one
// included) of a level contour items[first .. last]; else 0.
[[nodiscard]] int zlevel_piece_on_contour(const profile_curve* piece, const zpath_list* list,
                                          double step, int first, int last);
// The work list becomes the piece's points at height z, each with the length along the piece
// from its first point as parameter. 1, or -1 when the list cannot take them.
int zlevel_piece_to_path(point_list* work, double z, const profile_curve* piece);
// Roughs each level contour items[first .. last] with zrough_level; 1, or -1 when a contour
// cannot be converted.
int zlevel_rough_group(int first, pkont3d* profile, link_params* lp, model* m, const zpath_list* list,
                       int last);
// Emits a contour piece with a clone of the model whose tool has lost the allowance value:
// macros placed, holder check, reduction, emission. The emission result; -2 after a holder
// collision or an emission stop (the holder reference position is sent); -1 on failure.
int zlevel_emit_contour_piece(const link_params* lp, point_list* work, model* m);
// The chord at which a circle of the tool radius deviates by *HOLDER_CLEARANCE, at least the
// model's step.
[[nodiscard]] double model_densify_step(const model* m);

}  // namespace tarnwick
