// The profile lines' base step.
#include "rest/setup/profile_step.h"

#include "rest/setup/rest_state.h"

namespace tarnwick {
// Can only lower the stored step: factor 0.5 with radius 1.2 gives 0.6 and replaces 1.0, while
// radius 4 gives 2.0 and changes nothing.
void profile_step_limit(double factor, double radius) {
    const double step = factor * radius;
    if (step < g_rest_state.profile_base_step) g_rest_state.profile_base_step = step;
}

double profile_base_step() { return g_rest_state.profile_base_step; }

void profile_step_reset() { g_rest_state.profile_base_step = profile_base_step_initial; }

}  // namespace tarnwick
