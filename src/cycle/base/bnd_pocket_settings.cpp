/*
 * Defines the shared settings record, its defaults in place before dynamic initialisation.
 */
#include "cycle/base/bnd_pocket_settings.h"

namespace tarnwick {

constinit bnd_pocket_settings boundary_pocket_settings{};

}  // namespace tarnwick
