// Storage of the move output's cycle values (see the header).
#include "pocket/strategy/pocket_move_settings.h"

namespace tarnwick {

constinit pocket_move_settings g_pocket_moves{};
constinit double pocket_tool_reference_offset = 0.0;
constinit double pocket_ramp_add_clearance = 0.0;
constinit double pocket_infeed_radius = 0.0;

}  // namespace tarnwick

namespace tarnwick {

constinit int pocket_stock_movement = 0;

void pocket_moves_run_start() {
    g_pocket_moves = pocket_move_settings{};
    pocket_tool_reference_offset = 0.0;
    pocket_ramp_add_clearance = 0.0;
    pocket_infeed_radius = 0.0;
    pocket_stock_movement = 0;
}

}  // namespace tarnwick
