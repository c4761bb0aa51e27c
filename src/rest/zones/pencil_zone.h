// Pencil paths of *METHOD 0: one path along every rest zone, run in one or more depth passes.
// With the reference radius equal to the cutter radius the path follows the zone's own tool
// centres, re-contacted with the cutter along a guide through them; otherwise the cutter path
// is built along the zone's reference curve with the profile sections. Also the side-macro
// tool axes of the path ends, the lookup of a zone position by arc length, and the approach and
// retract hooks that the rest set-up installs for pencil milling.
#pragma once

#include <cstdint>

#include "geom/link_params.h"
#include "geom/macro_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct bicontact_curve;
struct point_list;

inline constexpr double pencil_tol = 0.00001;
// The contact run uses the cutter shrunk by at most this (or the model's min_station_gap).
inline constexpr double pencil_radius_shrink = 0.008;
// The approach hook acts on this macro kind only and halves the length this many times.
inline constexpr int pencil_hook_approach_kind = 21;
inline constexpr int pencil_hook_tries = 10;
// Flag of a zone point on a steep section.
inline constexpr std::uint8_t pencil_steep_flag = 2;

inline constexpr int pencil_msg_no_profile = 1212;
inline constexpr int pencil_msg_no_points = 1213;
inline constexpr int pencil_msg_contact = 1209;
inline constexpr int pencil_msg_refine = 1233;
inline constexpr int pencil_msg_holder = 6007;
inline constexpr int pencil_msg_stop = 6012;

// Depth passes from *STOCK_HEIGHT and *STEP_DOWN: count and the final excess.
struct pencil_passes {
    std::int32_t count;
    double excess;
};
// The passes for the two values (count at least 1, excess at least 0).
[[nodiscard]] pencil_passes pencil_depth_passes(double stock_height, double step_down);
// As above from the keyword block; a single pass sets *STOCK_HEIGHT and *STEP_DOWN to 0.
[[nodiscard]] pencil_passes pencil_passes_from_block();

// 0, -1, -2 (cancelled), -3 (no memory), -4 (holder collision stop) or -7 (contact overflow).
[[nodiscard]] int zone_pencil_same_radius(bicontact_curve* zone, point_list* work, link_params* lp,
                                          model* m);
// 0 (also for a zone without a reference-curve path), -1, -2, -3 or -4.
[[nodiscard]] int zone_pencil_ref_radius(bicontact_curve* zone, point_list* work, link_params* lp,
                                         model* m);
// Points outside the kept triangulated boundary become breaks; 1 when any did.
int pencil_path_trim(point_list* path);
// Stock marking (points free of the stock model become breaks) and the holder check of the link
// record, with messages 6007 and 6012 on a collision stop; the check's result (1 when none ran).
int pencil_path_stock_holder(point_list* path, link_params* lp, model* m);

// After a holder collision that stops the calculation: writes the collision's position as the
// last point and gives the zone result of a holder stop.
int pencil_holder_stop();
// Gives every path point a tool axis in its second vector: vertical, tilted away from the
// zone's contacts at the ends of every run. Needs second vectors.
void pencil_side_axes(const tool_shape* tool, const bicontact_curve* zone, point_list* path);
// Arc value of the point of the zone's tool-centre polyline nearest to p (zone of 2 points or
// more).
[[nodiscard]] double zone_nearest_param(const bicontact_curve* zone, const vec3& p);
// The two points that enclose arc value s and the weight t of point i0 (i1 has 1 - t).
void zone_interval_at(const bicontact_curve* zone, double s, std::int32_t* i0, std::int32_t* i1,
                      double* t);

// The hooks of emit_path_with_macros: 1 makes it use another macro (approach) or a zero-length
// retract, 0 leaves it as it is.
int pencil_approach_hook(const vec3* from, const vec3* to, const link_params* lp, const model* m,
                         macro_params* mp, const point_list* path);
int pencil_retract_hook(const vec3* from, const vec3* to, const link_params* lp, const model* m,
                        macro_params* mp, const point_list* path);

}  // namespace tarnwick
