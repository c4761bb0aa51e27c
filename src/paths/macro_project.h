// Macros laid onto the model before they are sent: the projection of a macro along its own
// points (macro_project_on_model), the along-guide projection with its end search, the point
// tests that these and the link contexts share, and the pieces of the output of a projected
// macro (holder trim, arc keep and emit).
#pragma once

#include "geom/link_macro.h"
#include "geom/link_params.h"
#include "geom/macro_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;

// The along-guide end search turns in steps of macro_end_search_step below 1 rad, at
// macro_end_search_distance x tool radius from the macro's first point.
inline constexpr double macro_end_search_step = 0.174;
inline constexpr double macro_end_search_limit = 1.0;
inline constexpr double macro_end_search_distance = 0.2;
// Inset of the along-guide end test, in tool radii. It was min(0.2, 0.1 x radius), a fixed
// 0.2 for every tool from radius 2 up: the same tool tested its end with a tenth of its radius
// in metres and with a five-thousandth in micrometres. The fraction gives 0.2 at radius 10,
// where the cycles compute.
inline constexpr double macro_inset_factor = 0.02;
// The projection steps no coarser than the first macro segment, at least this many tool radii
// long (a macro of one point steps at macro_single_point_step).
inline constexpr double macro_step_floor_factor = 0.01;
inline constexpr double macro_single_point_step = 1.0;

// The tool resting at p's x, y lies no higher than p.z plus the model's step_min, and the
// holder (when checked) is free there: 1, else 0.
int point_clear(const model* m, const link_params* lp, vec3 p);
// As point_clear, allowing a further inset above p.z.
int point_clear_inset(const model* m, const link_params* lp, vec3 p, double inset);
// point_clear on every interior point and, with the holder check, the holder test of the
// macro's points: 1 clear, 0 not.
int macro_points_clear(const link_macro* mac, const model* m, const link_params* lp);
// The tool dropped along the macro (approach: from the outer end to the path). With a flag,
// a point from the second on rising more than the link state's drop_tol above the macro frees
// the list, sets *flag and gives null. The path end of the result is the macro's first point.
// The engine clearance is link_engine_clearance(m, 0).
[[nodiscard]] point_list* macro_drop_test(const model* m, const link_macro* mac, int* flag);
// macro_drop_test with the engine clearance clr and the rise limit drop_tol of the link state.
[[nodiscard]] point_list* macro_drop_at(const model* m, const link_macro* mac, int* flag,
                                        double clr);
// A free end point near the macro's first point, turned about the vertical through it: 1 with
// *out set, 0 when none.
int macro_end_search(const link_macro* mac, vec3* out, const link_params* lp, const model* m);
// The macro projected along its guide, rebuilt as a straight line to a free end where its own
// end or points are not clear (*flag set unless the macro passed as built). Null on failure.
[[nodiscard]] point_list* macro_project_along_guide(const link_macro* mac, const link_params* lp,
                                                    const model* m, int* flag);
// The macro's points laid onto the model (run in the order of the move), or null.
[[nodiscard]] point_list* macro_project_on_model(const link_macro* mac, const link_params* lp,
                                                 const model* m);
// Replaces a rising projection by one along the straight first piece of the macro, turned to
// face its last point: 1 when redone, 0 when nothing was changed.
int macro_straighten(const link_params* lp, const link_macro* mac, model* copy, point_list* path);
// Cuts the list after the last point whose drop test is free: 1 when shortened.
int macro_trim_colliding_end(point_list* path, model* m);
// Raises by lift every point lying more than the copy's step_min above the copy's guide: 1
// when a point was raised.
int raise_above_guide(point_list* path, const model* copy, double lift);
// 1 when the macro's arc element may go out as one arc after the projection (a circle whose
// projected points all stay at its height), else 0.
int macro_arc_keep(const link_macro* mac, const point_list* path);
// Sends the macro's arc element as one NC arc and takes its end as the last position. 1, or
// the output's negative result.
int macro_arc_emit(const link_macro* mac, double offset, const point_list* path);
// The holder test of a projection, run when a holder grid is set or holder_check is 2 with a
// shaft wider than the cutter (the avoiding mode when holder_check_mode asks for it); an
// approach is tested in the order of its points and given back in its own. 1 when not run,
// else the check's result.
int projection_holder_check(const model* m, const link_params* lp, point_list* path, int type);
// 1 when the helix of the settings at p, projected onto the model, rises over p by more than
// the allowed rise or fails the holder test.
int helix_test_radius(const macro_params* mp, const link_params* lp, const model* m,
                      const vec3* p);

}  // namespace tarnwick
