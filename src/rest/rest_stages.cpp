// Placeholder of the stage that builds the steep section curves; it reports that nothing was
// generated.
#include "rest/rest_main.h"

namespace tarnwick {

int rest_section_curves(model*, void*, void*) { return 0; }

}  // namespace tarnwick
