// Copy of a point list without its deleted points into an existing list, used where a reduced
// path is handed on. The new arrays are made before the old ones go, so a copy that runs out of
// memory leaves the target as it was.
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/plist.h"

namespace tarnwick {

int plist_copy_into(const point_list* source, point_list* target) {
    if (target == nullptr || source == nullptr || source->count < 0) return -1;
    const std::int32_t n = source->count;
    const bool extras = source->vectors != nullptr;
    const bool marks = source->marks != nullptr;
    auto* points = capacity_alloc<vec3>(n);
    auto* params = capacity_alloc<double>(n);
    auto* kinds = capacity_alloc<std::uint16_t>(n);
    auto* vectors = extras ? capacity_alloc<vec3>(n) : nullptr;
    auto* mark_bytes = marks ? capacity_alloc<std::uint8_t>(n) : nullptr;
    if (points == nullptr || params == nullptr || kinds == nullptr || (extras && vectors == nullptr) ||
        (marks && mark_bytes == nullptr)) {
        sys_free(points);
        sys_free(params);
        sys_free(kinds);
        sys_free(vectors);
        sys_free(mark_bytes);
        return -1;
    }
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (plist_type(source, i) == pt_type::deleted) continue;
        points[k] = source->points[i];
        params[k] = source->params[i];
        kinds[k] = source->kinds[i];
        if (vectors != nullptr) vectors[k] = source->vectors[i];
        if (mark_bytes != nullptr) mark_bytes[k] = source->marks[i];
        ++k;
    }
    sys_free(target->points);
    sys_free(target->params);
    sys_free(target->kinds);
    sys_free(target->vectors);
    sys_free(target->marks);
    target->points = points;
    target->params = params;
    target->kinds = kinds;
    target->vectors = vectors;
    target->marks = mark_bytes;
    target->capacity = n;
    target->count = k;
    target->direction = source->direction;
    return 1;
}

}  // namespace tarnwick
