// Sliding tool positions free of the model along the move from an origin.
#include "rest/rest_slide.h"

#include <algorithm>
#include <cmath>

#include "contact/facet_dir.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "rest/profile_section.h"
#include "rest/rest_vec.h"

namespace tarnwick {

int rest_point_free(model* m, const vec3* p, const std::int32_t*, std::int32_t) {
    vec3 rest{}, contact{};
    if (rest_drop_at(m, p->x, p->y, &rest, &contact) == 0) return 1;
    return rest.z < p->z + m->step_min ? 1 : 0;
}

int rest_point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n) {
    if (m == nullptr || m->tool == nullptr || target == nullptr || origin == nullptr) return -1;
    if (rest_point_free(m, origin, cells, n) == 0) return -1;
    const vec3 o = *origin;
    const vec3 move = rv_sub(*target, o);
    const double dist = rv_len(move);
    if (dist < rest_len_tol) return 1;
    // hi: a blocked position of the move (the target, or the first blocked sample).
    double hi = dist;
    if (rest_point_free(m, target, cells, n) != 0) {
        // A radius below the tolerance would ask for endless samples: one sample per radius,
        // at most a million.
        const double r = std::max(m->tool->radius, rest_len_tol);
        const int k = static_cast<int>(std::min(std::floor(dist / r), 1e6));
        int blocked = 0;
        for (int i = 1; i <= k && blocked == 0; ++i) {
            const vec3 q = rv_add(o, rv_scale(move, static_cast<double>(i) / (k + 1)));
            if (rest_point_free(m, &q, cells, n) == 0) blocked = i;
        }
        if (blocked == 0) return 1;
        hi = dist * blocked / (k + 1);
    }
    // Halving between the free origin and the blocked position.
    double lo = 0.0;
    while (hi - lo >= rest_slide_min_step) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        const vec3 q = rv_add(o, rv_scale(move, mid / dist));
        if (rest_point_free(m, &q, cells, n) != 0) lo = mid;
        else hi = mid;
    }
    *target = rv_add(o, rv_scale(move, lo / dist));
    return 1;
}

int plist_slide_free_own(model* m, point_list* list) {
    if (m == nullptr || m->tool == nullptr || list == nullptr || list->vectors == nullptr) return -1;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const vec3 origin = list->vectors[i];
        if (rest_point_slide(m, &list->points[i], &origin, nullptr, 0) < 0) return -1;
    }
    // Bends of the slid list get midpoints, slid from the midpoint of their origins, until the
    // parameter gaps fall to the model's smallest step; every insert halves a gap, so this ends.
    const tool_shape* t = m->tool;
    double factor = rest_slide_bend_factor;
    if (t->type == tool_type_flat) factor = rest_slide_bend_factor_flat;
    else if (t->type == tool_type_torus && t->corner < m->step_max) factor = rest_slide_bend_factor_torus;
    for (;;) {
        int inserted = 0;
        std::int32_t i = 1;
        while (i < list->count) {
            const double gap = list->params[i] - list->params[i - 1];
            if (gap > m->step_min + rest_len_tol &&
                (refine_segment_bends(list, t, m->step_max, i - 1, i, i + 1, factor) != 0 ||
                 refine_segment_bends(list, t, m->step_max, i, i - 1, i - 2, factor) != 0)) {
                vec3 p = rv_mid(list->points[i - 1], list->points[i]);
                const vec3 origin = rv_mid(list->vectors[i - 1], list->vectors[i]);
                if (rest_point_slide(m, &p, &origin, nullptr, 0) < 0) return -1;
                const double param = 0.5 * (list->params[i - 1] + list->params[i]);
                const int k = plist_insert_sorted(list, param, &p, list->kinds[i], &origin, 1);
                if (k < 0) return -1;
                ++inserted;
                i = std::max(1, k - 1);
                continue;
            }
            ++i;
        }
        if (inserted == 0) break;
    }
    return 1;
}

}  // namespace tarnwick
