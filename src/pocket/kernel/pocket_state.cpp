// Storage of the pocket kernel's process-wide values, with their values at load.
#include "pocket/kernel/pocket_state.h"

#include "pocket/kernel/pocket_errors.h"

namespace tarnwick {

constinit double pocket_epsilon = 1e-4;
constinit double pocket_eps_tiny = 1e-12;
constinit double pocket_scale = 1.0;
constinit double pocket_tool_radius = 0.0;
constinit double joint_tol_factor = 1.0;
constinit int offset_strict = 1;
constinit int offset_invalid = 0;
constinit int pocket_open_pocket_on = 0;
constinit int pocket_stock_mode = 0;
constinit int pocket_reversed_on = 0;
constinit int pocket_edge_movement = 0;

constinit int pocket_start_given = 0;
constinit pt2 pocket_start_point = {0.0, 0.0};
constinit double pocket_start_best = 100000.0;
constinit int pocket_start_node = -1;
constinit int pocket_start_switch = 0;

constinit cycle_class* pocket_current_cycle = nullptr;
constinit int pocket_islands_moved = 0;
constinit int pocket_stock_only_marked = 0;

constinit int pocket_last_error = 0;

void pocket_state_run_start() {
    pocket_epsilon = 1e-4;
    pocket_eps_tiny = 1e-12;
    pocket_scale = 1.0;
    pocket_tool_radius = 0.0;
    joint_tol_factor = 1.0;
    offset_strict = 1;
    offset_invalid = 0;
    pocket_open_pocket_on = 0;
    pocket_stock_mode = 0;
    pocket_reversed_on = 0;
    pocket_edge_movement = 0;
    pocket_start_given = 0;
    pocket_start_point = {0.0, 0.0};
    pocket_start_best = 100000.0;
    pocket_start_node = -1;
    pocket_start_switch = 0;
    pocket_islands_moved = 0;
    pocket_stock_only_marked = 0;
    pocket_last_error = 0;
}

void pocket_report_error(int number) {
    pocket_last_error = number;
    pocket_error_message_number(number);
}

void pocket_set_epsilon(double eps) {
    pocket_epsilon = eps;
    pocket_eps_tiny = eps * 1e-8;
}

}  // namespace tarnwick
