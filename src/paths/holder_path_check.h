// The holder collision checks of whole paths. Every finished path goes through
// holder_collision_check or holder_collision_check_avoid before it is emitted: the checks drop
// the tool's shaft and neck at every point (and the avoiding check also tests the holder body
// on the height grid or the collision trees), then mark, cut or stop the path by the check
// mode and report the collision. They live with the linking code because a collision also
// switches the macro builders to plain retracts (macro_retract_plain_set); the point tests
// they build on are in contact/holder_check.h.
#pragma once

#include "contact/holder_check.h"

namespace tarnwick {

struct model;
struct link_params;
struct point_list;

// Message of the path checks in modes 2 and 3.
inline constexpr int holder_msg_collision = 6007;
inline constexpr const char* holder_msg_collision_text = "* Tool holder Collision";
inline constexpr int holder_msg_level = 9;
// Result of a check that marked points or stopped the output instead of cutting.
inline constexpr int holder_marked_result = 0;

// 1 free or -2, acting on the path by the current mode (the contact position of a failed drop
// becomes the stored collision position).
int holder_path_shank_check(point_list* path, model* m);
// 1 free; on a collision -2 in modes 0 and 1 (the path was cut), else 0.
int holder_collision_check(model* m, const link_params* lp, point_list* path, int mode, double widening);
// 1 free; on a collision -2 in modes 0, 1 and 4, else 0. Tests the holder body first.
int holder_collision_check_avoid(model* m, const link_params* lp, point_list* path, int mode,
                                 double widening);

// The holder lift step of a link height: puts every point of the path at *z, runs the avoiding
// check without reduction and raises *z by the lift it adds. Nothing without a holder grid or
// with the holder check off.
void holder_lift_step(point_list* path, double* z, const link_params* lp, model* m);

}  // namespace tarnwick
