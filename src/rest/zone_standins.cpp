// Stand-ins of the zone strategies of *METHOD 4, 5 and 6 and of the flow strategy until they
// are built: they machine nothing and report success, so the driver goes on with the next
// zone. The zone width that the parallel strategies share with the cross-valley paths lives
// here until those bring it.
#include "rest/zone_driver.h"
#include "rest/zone_parallel.h"

#include <algorithm>

#include "rest/bicontact.h"
#include "rest/rest_vec.h"

namespace tarnwick {

int zone_flow(bicontact_curve*, link_params*, model*, int) { return 0; }
int zone_cross_spline(bicontact_curve*, point_list*, link_params*, model*) { return 0; }
int zone_cross_refined(bicontact_curve*, point_list*, link_params*, model*) { return 0; }
int zone_cross_contact(bicontact_curve*, point_list*, link_params*, model*) { return 0; }

double zone_max_width(const bicontact_curve* zone) {
    double w = 0.0;
    if (zone == nullptr) return w;
    for (std::int32_t i = 0; i < zone->count; ++i) w = std::max(w, rv_dist(zone->points[i].first, zone->points[i].second));
    return w;
}

}  // namespace tarnwick
