// Copying the triangles over a box.
#include "models/model_copy.h"

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/owner.h"
#include "geom/trilist.h"
#include "models/model_sort.h"

namespace tarnwick {

int model_copy_in_box(const model* source, model* target, pt2 lo, pt2 hi, double margin) {
    if (source == nullptr || target == nullptr || source->tris == nullptr) return 0;
    const std::int32_t n = source->tris->count;
    const bool valid = lo.x < hi.x && lo.y < hi.y;
    std::int32_t room = n;
    if (valid) room = n / 3 == 0 ? 3 : n / 3;
    trilist_owner list{trilist_new(room)};
    mem_owner<vec3> item_min{capacity_alloc<vec3>(n)};
    mem_owner<vec3> item_max{capacity_alloc<vec3>(n)};
    if (!list || !item_min || !item_max) return -1;
    if (!valid) {
        lo = pt2{source->box_min.x, source->box_min.y};
        hi = pt2{source->box_max.x, source->box_max.y};
    }
    lo = pt2{lo.x - margin, lo.y - margin};
    hi = pt2{hi.x + margin, hi.y + margin};
    for (std::int32_t i = 0; i < n; ++i) {
        const tri3& t = source->tris->items[i];
        vec3 tmin = t.v[0];
        vec3 tmax = t.v[0];
        for (const vec3& p : t.v) box_include(p, &tmin, &tmax);
        if (tmax.x > lo.x && tmin.x < hi.x && tmax.y > lo.y && tmin.y < hi.y) {
            if (trilist_append(list.get(), t) < 0) return -1;
        }
    }
    tri_item_boxes(list->items, list->count, item_min.get(), item_max.get());
    target->tris = list.release();
    target->item_min = item_min.release();
    target->item_max = item_max.release();
    target->box_min = source->box_min;
    target->box_max = source->box_max;
    target->z_top = source->z_top;
    target->grid = nullptr;
    return 0;
}

}  // namespace tarnwick
