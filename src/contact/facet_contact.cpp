// Facet-model directional searches (stand-ins).
#include "contact/facet_contact.h"

namespace tarnwick {

// Stand-in until the facet engine lands: no contact.
int facet_contact_dir_max(model*, const std::int32_t*, std::int32_t, const vec3*, const vec3*,
                          double, double* dist, vec3*) {
    *dist = 0.0;
    return 0;
}
// Stand-in until the facet engine lands: no contact.
int facet_contact_dir_max_parts(model*, const std::int32_t*, std::int32_t, const vec3*,
                                const vec3*, double, double* dist, vec3*) {
    *dist = 0.0;
    return 0;
}
// Stand-in until the facet engine lands: no contact.
int facet_contact_first(model*, const std::int32_t*, std::int32_t, const vec3*, const vec3*,
                        double, vec3*) {
    return 0;
}

}  // namespace tarnwick
