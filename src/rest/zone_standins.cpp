// Stand-ins of the zone strategies of *METHOD 1 and 2 (but flow) until they are built: they
// machine nothing and report success, so the driver goes on with the next zone.
#include "rest/zone_driver.h"

namespace tarnwick {

int zone_parallel_fillet(link_params*, model*, bicontact_curve*, int) { return 0; }
int zone_valley_bottom(bicontact_curve*, link_params*, model*) { return 0; }
int zone_parallel(model*, bicontact_curve*, link_params*, int) { return 0; }

}  // namespace tarnwick
