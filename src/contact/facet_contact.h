// The directional maximum searches over the facets of a facet model (every kind but 3) and
// its parts. Stand-ins until the facet engine lands: they find nothing.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;

// 1 with the largest penetration dist and its contact when one reaches 1e-5, else 0.
int facet_contact_dir_max(model* m, const std::int32_t* items, std::int32_t count,
                          const vec3* p, const vec3* a, double length, double* dist,
                          vec3* contact);
int facet_contact_dir_max_parts(model* m, const std::int32_t* items, std::int32_t count,
                                const vec3* p, const vec3* a, double length, double* dist,
                                vec3* contact);
// 1 and the contact of the first facet whose penetration reaches step_min, else 0.
int facet_contact_first(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
                        const vec3* a, double length, vec3* contact);

}  // namespace tarnwick
