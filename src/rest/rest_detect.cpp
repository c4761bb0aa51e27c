// Rest-area detection: placeholder until the scans are built; it finds no rest areas.
#include "rest/rest_detect.h"

namespace tarnwick {

int rest_detect_areas() { return 1; }

}  // namespace tarnwick
