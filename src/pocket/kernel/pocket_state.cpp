// Storage of the pocket's run state (see pocket_state.h), with the keyword settings pointer
// into it.
#include "pocket/kernel/pocket_state.h"

#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_settings.h"
#include "pocket/kernel/tolerances.h"

namespace tarnwick {

constinit pocket_state g_pocket_state{};

pocket_settings_record* const pocket_settings = &g_pocket_state.pocket_settings_data;

void pocket_report_error(int number) {
    g_pocket_state.pocket_last_error = number;
    pocket_error_message_number(number);
}

void pocket_set_epsilon(double eps) {
    g_pocket_state.pocket_epsilon = eps;
    g_pocket_state.pocket_eps_tiny = eps * pocket_eps_tiny_factor;
}

}  // namespace tarnwick
