// Storage of the pocket kernel's run state, its work arrays and its kept wiring (see
// pocket_state.h).
#include "pocket/kernel/pocket_state.h"

#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/tolerances.h"

namespace tarnwick {

constinit pocket_kernel_state g_pocket_kernel{};
constinit pocket_kernel_work g_pocket_kernel_work{};
constinit pocket_kernel_kept g_pocket_kernel_kept{contour_offset_once};

void pocket_kernel_state_reset() {
    layer_free_all();
    (void)pocket_tree_free();
    cycle_class* const current = g_pocket_kernel.pocket_current_cycle;
    g_pocket_kernel = pocket_kernel_state{};
    g_pocket_kernel.pocket_current_cycle = current;
}

void pocket_report_error(int number) {
    g_pocket_kernel.pocket_last_error = number;
    pocket_error_message_number(number);
}

void pocket_set_epsilon(double eps) {
    g_pocket_kernel.pocket_epsilon = eps;
    g_pocket_kernel.pocket_eps_tiny = eps * pocket_eps_tiny_factor;
}

}  // namespace tarnwick
