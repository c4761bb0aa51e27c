// Parallel and level zone paths: the strategies that mill a rest zone with several paths along
// the valley, side by side across it. The plines or fillet arcs fill a chain of paths; these
// strategies compute the angle step and the number of paths, order and turn the chain, and emit
// it with zone_emit_parallel. zone_parallel (*METHOD 2) and zone_parallel_fillet (*METHOD 1)
// and zone_valley_bottom are declared with the zone driver.
#pragma once

#include "rest/setup/rest_state.h"
#include "rest/zones/zone_driver.h"

namespace tarnwick {

struct plist_chain;

inline constexpr double zone_par_tol = 0.00001;
// Capacity of the chain and of its paths.
inline constexpr int zone_par_chain_capacity = 1000;
// The local link distance is this many reference radii.
inline constexpr double zone_par_link_factor = 2.0;
// The floor height drops this far during the emission.
inline constexpr double zone_par_floor_drop = 1000.0;
// A station step of the model below this gets zone_par_station_step.
inline constexpr double zone_par_min_gap = 0.005;
inline constexpr double zone_par_station_step = 0.25;
// *TILT_STRATEGY that turns a failed emission into a normal end of the zone.
inline constexpr int zone_par_tilt_no_stop = 11;
// Level mode only with the pass flag of the vertical-step variant.
inline constexpr int zone_par_pass_vertical = 1;

inline constexpr const char* zone_block_zlevel = "zlevel";

inline constexpr int zone_msg_same_radius = 1234;
inline constexpr int zone_msg_step_small = 1235;
inline constexpr int zone_msg_no_list = 1236;

// Ends the part block of that name when a path went out since the last end: the emitter and
// its callers each end the block they named, and only the first of them closes it.
void zone_block_end(const char* name);

// Number of parallel paths: 1 for pencil milling or a step s beyond the reference radius
// (*REF_RADIUS), else 2 floor(alpha / theta) + 3.
[[nodiscard]] int zone_parallel_count(double alpha, double theta, double s, double ref_radius, int method);
// Paths of the first fillet variant with vertical steps (steep zones): 0, -1, -2, -3, -4 or a
// negative result of the fillet code.
[[nodiscard]] int zone_level_fillet(bicontact_curve* zone, link_params* lp, model* m);
// Emits the chain's paths from the last to the first; 1 when all went out, else the last emit
// result, -2 for a holder collision stop, 0 for either with *TILT_STRATEGY 11.
[[nodiscard]] int zone_emit_parallel(plist_chain* chain, link_params* lp, model* m, bicontact_curve* zone);
// 1 when the cutter moved straight from a to b would cut into the model (link_gouges): dropped
// at samples between them it rests higher than the move. The end points are not tested.
[[nodiscard]] int zone_link_gouges(model* m, const vec3* a, const vec3* b);
// Raises every tool centre of the zone by the difference of the cutter's and the reference
// tool's corner heights when that is positive; 1 raised, 0 not.
int zone_raise_centres(bicontact_curve* zone);
// The largest distance from a tool centre to either of its contacts.
[[nodiscard]] double zone_max_reach(const bicontact_curve* zone);
// The largest 3D distance between the two contacts of a zone point.
[[nodiscard]] double zone_max_width(const bicontact_curve* zone);

}  // namespace tarnwick
