// The base step of the profile lines: 1.0 until the rest set-up lowers it to the product of
// its two factors (step factor and cutter radius) when that is smaller.
#pragma once

namespace tarnwick {

inline constexpr double profile_base_step_initial = 1.0;

void profile_step_limit(double factor, double radius);
[[nodiscard]] double profile_base_step();
// Back to the initial step; every run starts here, so that a small cutter of one job does not
// shrink the step of the jobs after it.
void profile_step_reset();

}  // namespace tarnwick
