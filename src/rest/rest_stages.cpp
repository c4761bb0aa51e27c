// Placeholders of the stages that follow detection: the steep section curves and the curve
// generation with its zone paths. They report that nothing was generated.
#include "rest/rest_main.h"

namespace tarnwick {

int rest_section_curves(model*, void*, void*) { return 0; }

int rest_generate_curves(model*, link_params*) { return 0; }

}  // namespace tarnwick
