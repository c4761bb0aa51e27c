// The module-wide values that the holder checks, the collision data and the height-grid body
// test share: the stored position of the last collision, the current check mode and the flags
// and values that the cycle drivers and the link code set around single checks. The stored
// collision and the reported flag last for one run: holder_state_reset clears everything back
// to the load values at the start of a run, so a new run does not begin with a stopped output.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// Every value back to its load value (no-reduce flag 1, everything else zero).
void holder_state_reset();

// Copies the stored collision position; returns its flag.
int holder_ref_get(vec3* out);
// Stores the position and sets the flag.
void holder_ref_set(const vec3& position);
void holder_infinite_top_set(int flag);
[[nodiscard]] int holder_infinite_top();
void holder_lift_set(double value);
[[nodiscard]] double holder_lift_get();
// Sets the force flag and the quiet flag to the same value.
void holder_check_force_set(int flag);
[[nodiscard]] int holder_check_forced();
[[nodiscard]] int holder_check_quiet();
void holder_trees_ready_set(int flag);
[[nodiscard]] int holder_trees_ready();
void holder_check_no_reduce_set(int flag);
[[nodiscard]] int holder_check_no_reduce();
// The mode of the current check (0 to 4), written by every check.
void holder_check_mode_set(int mode);
[[nodiscard]] int holder_check_mode();
// Messages of the checks given once per run.
void holder_reported_set(int flag);
[[nodiscard]] int holder_reported();

}  // namespace tarnwick
