// Adopting a triangle list into a model.
#include "models/model_tris.h"

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "models/model_sort.h"

namespace tarnwick {

int model_take_tris(model* m, trilist* tris) {
    trilist_owner list{tris};
    if (m == nullptr || !list || list->count <= 0) return -1;
    // Both arrays are obtained before the model is written to, so a failed allocation returns with
    // m unchanged.
    vec3* lo = capacity_alloc<vec3>(list->count);
    vec3* hi = capacity_alloc<vec3>(list->count);
    if (lo == nullptr || hi == nullptr) {
        sys_free(lo);
        sys_free(hi);
        return -1;
    }
    // The sort has to precede the boxes: box i is computed from items[i], so reordering afterwards
    // would pair boxes with other triangles.
    trilist_sort_top_desc(list.get());
    tri_item_boxes(list->items, list->count, lo, hi);
    m->kind = model_kind_triangles;
    m->box_min = list->min;
    m->box_max = list->max;
    m->item_min = lo;
    m->item_max = hi;
    m->tris = list.release();
    return 0;
}

}  // namespace tarnwick
