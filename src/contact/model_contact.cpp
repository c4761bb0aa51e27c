// Model contact dispatch (stand-in): every position counts as free.
#include "contact/model_contact.h"

namespace tarnwick {

int model_contact_dir(model* m, const vec3* p, const vec3* axis, double length, bucket_grid* grid, double angle) {
    (void)m, (void)p, (void)axis, (void)length, (void)grid, (void)angle;
    return 1;
}

}  // namespace tarnwick
