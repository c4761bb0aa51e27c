// Engine a of the guide-curve contact: the facet-array twin of engine b (contact_b.h), with
// its own installed model. Stand-ins until engine a lands: installing does nothing and the
// single-position contact finds nothing.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct facet_rec;
struct tool_shape;
struct model;
struct model_part;
struct box_cand_list;

// 0 no contact, 1 contact, 2 contact inside the z window, as contact_point_b.
int contact_point_a(vec3* position, double drop_height, const tool_shape* tool,
                    const std::int32_t* candidates, std::int32_t count, vec3* contact,
                    std::int32_t* flag);
void contact_set_model_a(facet_rec* facets, std::int32_t facet_count, const vec3* lower,
                         const vec3* upper, box_cand_list* cands, double z_low, double z_high,
                         int floor_contact);
void contact_push_model_a(const model_part* part);
void contact_push_model_a(const model* m);
void contact_pop_model_a();

}  // namespace tarnwick
