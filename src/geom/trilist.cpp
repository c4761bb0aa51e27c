// Triangle lists in double and single precision.
#include "geom/trilist.h"

#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "platform/platform.h"

namespace tarnwick {

// Grows arrays of triangles one append at a time and keeps a box around the vertices stored so
// far. A new list starts with an inverted box, so the first triangle with coordinates inside the
// 1e10 range sets both corners. Append makes room first, then stores, widens the box and raises
// the count, so a failed growth returns before the box or count is touched here. The box only ever
// widens. Each list owns its item array, and its free function releases both.
trilist* trilist_new(std::int32_t capacity) {
    trilist* list = capacity_record_new<trilist>(
        capacity < trilist_min_capacity ? trilist_min_capacity : capacity);
    if (list == nullptr) return nullptr;
    // A reader that sizes the list from its file fills it from end to end.
    platform_advise_large_block(list->items, static_cast<std::size_t>(list->capacity) * sizeof(tri3));
    list->min = vec3{trilist_empty_box, trilist_empty_box, trilist_empty_box};
    list->max = vec3{-trilist_empty_box, -trilist_empty_box, -trilist_empty_box};
    return list;
}

int trilist_append(trilist* list, const tri3& t) {
    if (list == nullptr || list->items == nullptr) return -1;
    const tri3 copy = t;  // t may lie in the array that the growth moves
    if (!capacity_make_room(list, capacity_grow_half)) return -1;
    list->items[list->count] = copy;
    // Both comparisons run for every vertex, because the first one must set both corners: x = 5 is
    // below 1e10 and above -1e10. With an else, the maximum would stay at -1e10.
    for (const vec3& p : copy.v) {
        if (p.x < list->min.x) list->min.x = p.x;
        if (p.y < list->min.y) list->min.y = p.y;
        if (p.z < list->min.z) list->min.z = p.z;
        if (p.x > list->max.x) list->max.x = p.x;
        if (p.y > list->max.y) list->max.y = p.y;
        if (p.z > list->max.z) list->max.z = p.z;
    }
    return ++list->count;
}

int trilist_free(trilist* list) {
    if (list == nullptr) return 0;
    // The array goes first, since its pointer is read from the record.
    sys_free(list->items);
    sys_free(list);
    return 1;
}

ftrilist* ftrilist_new(std::int32_t capacity) {
    ftrilist* list = capacity_record_new<ftrilist>(
        capacity < ftrilist_min_capacity ? ftrilist_min_capacity : capacity);
    if (list == nullptr) return nullptr;
    // 1e10 is exactly representable as a float, so both precisions start from the same empty box.
    constexpr auto box = static_cast<float>(trilist_empty_box);
    list->min_x = list->min_y = list->min_z = box;
    list->max_x = list->max_y = list->max_z = -box;
    return list;
}

int ftrilist_append(ftrilist* list, const ftri3& t) {
    if (list == nullptr || list->items == nullptr) return -1;
    // Copied for the same reason as in trilist_append: t may refer to an element of this list.
    const ftri3 copy = t;
    if (!capacity_make_room(list, capacity_grow_half)) return -1;
    list->items[list->count] = copy;
    for (int k = 0; k < 3; ++k) {
        const float x = copy.c[3 * k], y = copy.c[3 * k + 1], z = copy.c[3 * k + 2];
        if (x < list->min_x) list->min_x = x;
        if (y < list->min_y) list->min_y = y;
        if (z < list->min_z) list->min_z = z;
        if (x > list->max_x) list->max_x = x;
        if (y > list->max_y) list->max_y = y;
        if (z > list->max_z) list->max_z = z;
    }
    return ++list->count;
}

void ftrilist_free(ftrilist* list) {
    if (list == nullptr) return;
    sys_free(list->items);
    sys_free(list);
}

void counted_buffer_free(counted_buffer* buffer) {
    if (buffer == nullptr) return;
    sys_free(buffer->data);
    sys_free(buffer);
}

}  // namespace tarnwick
