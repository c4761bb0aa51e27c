// Engine a (stand-ins).
#include "contact/contact_a.h"

namespace tarnwick {

// Stand-in until engine a lands: no contact.
int contact_point_a(vec3*, double, const tool_shape*, const std::int32_t*, std::int32_t, vec3*,
                    std::int32_t* flag) {
    if (flag != nullptr) *flag = 0;
    return 0;
}
// Stand-in until engine a lands: nothing is installed.
void contact_set_model_a(facet_rec*, std::int32_t, const vec3*, const vec3*, box_cand_list*,
                         double, double, int) {}
// Stand-in until engine a lands.
void contact_push_model_a(const model_part*) {}
// Stand-in until engine a lands.
void contact_push_model_a(const model*) {}
// Stand-in until engine a lands.
void contact_pop_model_a() {}

}  // namespace tarnwick
