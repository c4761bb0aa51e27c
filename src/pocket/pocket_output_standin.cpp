// Least form of the pocket cycle record (see the header).
#include "pocket/pocket_output_standin.h"

namespace tarnwick {

cycle_class* pocket_current_cycle = nullptr;

}  // namespace tarnwick
