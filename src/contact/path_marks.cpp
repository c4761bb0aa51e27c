// stand-in
#include "contact/path_marks.h"

#include <cmath>

#include "contact/model_contact.h"

namespace tarnwick {

int path_mark_collisions(point_list* path, model* m, int refine, int use_axes) {
    (void)refine;
    (void)use_axes;
    if (path == nullptr || m == nullptr || m->tool == nullptr) return -1;
    const double tol = m->step_min > 0.0 ? m->step_min : model_step_min_default;
    int marked = 0;
    for (int i = 0; i < path->count; ++i) {
        const vec3& q = path->points[i];
        vec3 p{q.x, q.y, std::fmin(m->box_min.z, q.z) - 1.0};
        vec3 contact{};
        std::int32_t kind = 0;
        if (model_contact_point(m, &p, &contact, &kind) > 0 && p.z > q.z + tol) {
            plist_set_type(path, i, pt_type::break_point);
            marked = 1;
        }
    }
    return marked;
}

}  // namespace tarnwick
