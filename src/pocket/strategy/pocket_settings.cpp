// Storage of the pocket's keyword settings, with their values at load.
#include "pocket/strategy/pocket_settings.h"

namespace tarnwick {

constinit pocket_settings_record pocket_settings_data{};
pocket_settings_record* const pocket_settings = &pocket_settings_data;

}  // namespace tarnwick
