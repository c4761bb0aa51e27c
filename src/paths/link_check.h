// Connection moves: how the tool reaches a run, a macro start or the job end point when it is
// not taken there by an approach macro. Without the model check (infeed_check 0) a connection is
// a move through the safety plane, or straight down when the run may be linked directly; in a
// tilted output frame the move is written as an explicit link block.
#pragma once

#include <cstdint>

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct profile_curve;

// Moves the tool to p; q is the point after p (the direction of the coming move). 0, or a
// negative link code.
int link_collision_check(vec3 p, vec3 q, int direct, const link_params* lp, const model* m);
// The move through the plane clear_z, ending safety above p (straight with direct set). 0 or
// link_sink_failed.
int link_move_via_clearance(vec3 p, double clear_z, double safety, int direct, double offset,
                            const link_params* lp);
// Sends the points of a link path from the second on, deleted points left out; 0 or the sink's
// negative result.
int link_points_emit(double offset, point_list* path);
// 1 when a direct link to p is free, 0 when it collides.
int direct_link_free(vec3 p, const model* m, const link_params* lp);

// 1 when the tool moved straight from a to b stays clear of the model (tested between the ends
// at steps of link_sweep_step_factor x tool radius along the move in space), 0 when it cuts
// into the part; under a link context with a tolerance it must also pass context_move_clear.
// 1 without a model or tool.
int link_segment_free(vec3 a, vec3 b, const model* m);
// link_segment_free for every segment of the path longer in space than min_length.
int link_polyline_free(const point_list* path, const model* m, double min_length);
// Where a move of the dropped link path no longer than min(link_sweep_long_factor x step_max,
// tool radius) sags between its ends into the model by more than the engine clearance (a short
// move over a crest; link_engine_clearance, which a context's tolerance caps), the tool dropped
// at its middle goes in between, until every move keeps within it. 1 (refined or not), 0 when
// a move still sags after link_sag_depth_max halvings or the path would grow by more than
// link_sag_points_factor times its points, -1 when the list cannot be made.
int link_path_sag_refine(point_list* path, const model* m);
// The moves of a dropped link path that must be tested whole: under a link context with a
// tolerance every move, else the moves longer than min(link_sweep_long_factor x step_max, tool
// radius); 1 when they are free (link_segment_free).
int link_path_moves_free(const point_list* path, const model* m);

// The clearance of the engine's collision test for the model's tool; lowered to the model's
// step_min where asked (lowered != 0).
[[nodiscard]] double link_engine_clearance(const model* m, int lowered);
// How far p must climb in steps of the copy's tool radius until the straight climb to the
// safety plane is free: 1 lifted (lift set), 0 not, link_lift_failed when the climb cannot be
// tested. The copy's guide is restored.
int tilted_lift_at(vec3 p, model* copy, const link_params* lp, double* lift);
// The safety-plane height z of a lifted move from a to b: both at their higher z, raised to
// safety above the shaft-wide tool dropped along the line. 0, or link_lift_failed.
int link_lift_straight(vec3 a, vec3 b, const link_params* lp, model* m, double* z);
// How far the tool dropped along a-b rises above the safety plane less the safety distance
// (never negative): 1 lifted, 0 not, link_lift_failed when the drop cannot be made.
int link_lift_highest(vec3 a, vec3 b, const link_params* lp, model* m, double* lift);
// The tool dropped along the curve c (a new list), or null.
[[nodiscard]] point_list* link_contact_path(const profile_curve* c, const model* m,
                                            const link_params* lp);
// 1 when the dropped path may be sent, link_lift_failed when it rises over the model, else the
// holder check's result.
int link_path_test(point_list* path, const profile_curve* c, const link_params* lp, model* m);
// Thins the tested link path by the link parameters' reduction tolerances; a chord over deleted
// points that is not free by link_segment_free keeps those points.
void link_path_reduce(point_list* path, const link_params* lp, const model* m);
// Reduces (link_path_reduce) and sends the link path with the macro-link feed: 1, or
// link_sink_failed.
int link_path_emit(point_list* path, const link_params* lp, const model* m);
// 1 with hit set at the first point (from the second on) lying more than tol above the curve's
// height; the points before it are put on the curve. 0 when none.
int guide_rise_find(const profile_curve* c, double tol, vec3* hit, point_list* path);
// The strict-mode drop along copy's guide with the shaft-wide tool: 1, or -1 when the path
// cannot be made or (with the holder check) a tested point comes too near the model.
int shaft_contact_path(point_list* path, const model* copy, const link_params* lp, int flags);

// The model clone that the lift searches drop on: step_max half the tool radius, step_min the
// smaller of link_lift_step_factor x tool radius and that.
void link_lift_copy_settings(model* copy);
// The strict-mode test: true when the tool dropped at p's x and y rests above p (tool_drop_check).
[[nodiscard]] bool link_strict_drop_collides(model* m, const vec3& p);

// The tool's tip offset, 0 without a tool.
[[nodiscard]] double link_tip_offset(const model* m);

// Room for a link path of the given length dropped at step_min, with spare; the list maximum
// when the step is not positive.
[[nodiscard]] std::int32_t link_path_capacity(double length, double step_min);
// Points of type `from` (every point for regular) become regular.
void link_types_to_regular(point_list* path, pt_type from);

}  // namespace tarnwick
