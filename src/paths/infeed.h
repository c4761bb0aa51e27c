// The output of approach and retract macros: infeed_collision_check connects the tool to the
// macro's start and sends the macro, and macro_points_emit sends its points in the order of
// the move (an approach runs backwards from its outer end to the path).
#pragma once

#include "geom/link_macro.h"
#include "geom/link_params.h"
#include "geom/macro_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

// A projection starting this close to the known position is sent without a connection.
inline constexpr double infeed_no_connection = 0.02;
// Helices (with helix_check) and path ramps (without ramp_check) go unchecked while the
// allowed rise stays below this.
inline constexpr double infeed_rise_exempt = 0.01;
// Level 9: "* Warnung: Kein Memory fuer Zustell-Kollisionstest" (the macro is sent unprojected).
inline constexpr int infeed_msg_no_memory = 763;

// Sends the macro, connecting to its start first when direct is at least 0 (retracts pass -1);
// with a target the tool is moved on to it. 0 or a negative link code.
int infeed_collision_check(const link_macro* mac, const link_params* lp, const model* m,
                           int direct, const vec3* target);
// Approach: points from the second-to-last down to the first; retract: from the second to the
// last. 0 or the sink's negative result.
int macro_points_emit(double offset, int flag, const link_macro* mac);
// 1 when a helical approach at p would collide and is to be replaced by one along the path.
int helix_approach_blocked(const macro_params* mp, const model* m, const link_params* lp,
                           const vec3* p);

}  // namespace tarnwick
