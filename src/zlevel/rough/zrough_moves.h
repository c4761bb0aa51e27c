// Approach, retract and plunge moves of Z-level roughing. zrough_place_macros finds macro
// positions that stay clear of the model (searching a closed path for a common start, turning
// a blocked straight macro in 5-degree steps, falling back to the ramping entry of kind 8), and
// the plunge and return moves run straight between the plunge point and a path end.
#pragma once

#include <numbers>

#include "geom/link_macro.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"

namespace tarnwick {

// Modes of zrough_place_macros.
inline constexpr int zrough_macros_closed = 0;
inline constexpr int zrough_macros_retract = 1;
inline constexpr int zrough_macros_open = 2;
// Results of the placement.
inline constexpr int zrough_macros_placed = 1;
inline constexpr int zrough_macros_no_retract = 2;

inline constexpr double zrough_zero_tol = 1e-5;
// Contact points of a macro may rise this far above its first point, but no more than the
// machining tolerance (*PRECISION; zrough_clear_tolerance). The turned macros start this far
// off the path.
inline constexpr double zrough_macro_clear_tol = 0.02;
// The fallback entry: kind 8 with a ramp of this many degrees.
inline constexpr int zrough_fallback_kind = 8;
inline constexpr double zrough_fallback_length = 5.0;
// The variable-angle macro of kind 14, turned in steps of 5 degrees below pi.
inline constexpr int zrough_rotate_kind = 14;
inline constexpr double zrough_rotate_step = 0.0872639;
inline constexpr double zrough_rotate_limit = 3.141582653589793;
// A closed path is searched at every tenth point.
inline constexpr int zrough_closed_search_parts = 10;
// Degrees to radians as the roughing code converts them.
inline constexpr double zrough_deg_to_rad = std::numbers::pi * 0.005555555555555556;

inline constexpr int zrough_msg_macro_collides = 6103;
inline constexpr const char* zrough_msg_macro_collides_text = "* macro collides";
inline constexpr int zrough_msg_collision = 2002;
inline constexpr const char* zrough_msg_collision_text = "* Collision error detected !!!\n";
inline constexpr int zrough_msg_holder = 6007;
inline constexpr const char* zrough_msg_holder_text = "* Tool holder Collision";
inline constexpr int zrough_msg_stop = 6012;
inline constexpr const char* zrough_msg_stop_text = "* Stop calculation";

// The rise that zrough_place_macros and zrough_macro_rotate allow a macro's contact points:
// zrough_macro_clear_tol, or the machining tolerance when that is smaller.
[[nodiscard]] double zrough_clear_tolerance();
int zrough_place_macros(point_list* path, link_params* lp, model* m, int mode);
int zrough_place_macros_closed(point_list* path, link_params* lp, model* m);
// 1 and the clear kind-14 angle in the parameters; -1 none.
int zrough_macro_rotate(const point_list* path, int type, link_params* lp, model* m);
// 1 clear, 0 collides; -1 when the projection fails (0 with the macro failure fatal flag).
int zrough_macro_clear(const link_macro* macro, const link_params* lp, const model* m, double tolerance);
int zrough_macro_clear_sloped(const link_macro* macro, const link_params* lp, const model* m,
                              double tolerance);
// 1 emitted, 0 collides, -1 failure.
int zrough_plunge_move(const pt2* plunge, const point_list* path, const link_params* lp, model* m,
                       double depth);
int zrough_return_to_plunge(const pt2* plunge, const point_list* path, const link_params* lp, model* m,
                            double depth);
// 1 reduced to its two ends, 0 unchanged.
int zrough_straighten(point_list* list, double tolerance);
// Point spacing of the holder checks: 2 sqrt(2cr - c^2) with c = *HOLDER_CLEARANCE and r the tool
// radius, at least the model's point spacing.
[[nodiscard]] double zrough_holder_spacing(const model* m);
// The holder check of the link parameters' mode on a path: 1 free, -2 after messages 6007 and
// 6012, else the check's result; 1 when the mode is 0.
int zrough_holder_check(model* m, const link_params* lp, point_list* path);

}  // namespace tarnwick
