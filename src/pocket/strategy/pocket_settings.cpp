// Storage of the pocket's keyword settings, with their values at load.
#include "pocket/strategy/pocket_settings.h"

#include "pocket/strategy/pocket_strategy_state.h"

namespace tarnwick {

pocket_settings_record* const pocket_settings = &g_pocket_strategy.pocket_settings_data;

}  // namespace tarnwick
