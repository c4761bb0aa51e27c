// Exchange-format geometry conversion. Placeholder until the exchange-format reader is built:
// nothing is converted.
#include "models/bnd_kvx.h"

namespace tarnwick {

int bnd_from_kvx(cycle_class*) { return 0; }

}  // namespace tarnwick
