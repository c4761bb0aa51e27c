// Interval lists: growth by 100, runs of a point type, and merging by one pass over the sorted
// input that absorbs every interval overlapping or touching the new one.
#include "geom/intervals.h"

#include <algorithm>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/plist.h"

namespace tarnwick {

// Keeps growable lists of parameter intervals and builds new ones from point types or by merging.
// The union copies its first list and then passes each interval of the second through the
// single-interval merge, which writes a fresh list every time. That merge relies on its input list
// being sorted and free of overlaps, and it keeps its output that way. Lists returned here belong
// to the caller, who releases them with the free function.
interval_list* interval_list_new() { return capacity_record_new<interval_list>(interval_list_step); }

// Frees the whole chain linked through next, so a list further down the chain must not be freed
// separately.
void interval_list_free(interval_list* list) {
    while (list != nullptr) {
        interval_list* next = list->next;
        sys_free(list->items);
        sys_free(list);
        list = next;
    }
}

int interval_list_append(interval_list* list, const interval* item) {
    if (list == nullptr || item == nullptr) return -1;
    if (list->count >= list->capacity) {
        // Tested before the addition, which could otherwise overflow the 32-bit capacity.
        if (list->capacity > INT32_MAX - interval_list_step) return -1;
        const std::int32_t cap = list->capacity + interval_list_step;
        if (!capacity_realloc(&list->items, cap)) return -1;
        list->capacity = cap;
    }
    list->items[list->count++] = *item;
    return 1;
}

int interval_list_contains(const interval_list* list, double t) {
    if (list == nullptr) return 0;
    for (int i = 0; i < list->count; ++i) {
        const interval& iv = list->items[i];
        // The margin shrinks both ends, so an interval no longer than twice the margin contains no
        // value.
        if (iv.start + interval_inside_margin < t && t < iv.end - interval_inside_margin) return 1;
    }
    return 0;
}

// Both indices are inclusive: for types 5 5 7 7 5, type 7 and start 0 it gives first 2 and last 3.
// With no match, first and last stay untouched.
int interval_list_find_type_run(int start, const point_list* list, int type, int* first, int* last) {
    if (list == nullptr) return -1;
    auto has_type = [list, type](int i) { return static_cast<int>(plist_type(list, i)) == type; };
    int i = std::max(start, 0);
    while (i < list->count && !has_type(i)) ++i;
    if (i >= list->count) return -1;
    int j = i;
    while (j + 1 < list->count && has_type(j + 1)) ++j;
    *first = i;
    *last = j;
    return 1;
}

interval_list* interval_list_from_point_types(point_list* list, int type) {
    interval_list* out = interval_list_new();
    if (out == nullptr || list == nullptr || list->count <= 0) return out;
    // Only the two end parameters decide the direction; the list is turned round for the scan so
    // that starts do not exceed ends.
    const bool reversed = list->params[0] > list->params[list->count - 1];
    if (reversed) plist_reverse(list);
    int first = 0;
    int last = 0;
    for (int at = 0; interval_list_find_type_run(at, list, type, &first, &last) == 1; at = last + 1) {
        const interval iv{list->params[first], list->params[last], type, 0};
        if (interval_list_append(out, &iv) != 1) break;
    }
    // Also reached after a failed append, so the caller gets the points back in their original
    // order.
    if (reversed) plist_reverse(list);
    return out;
}

int interval_list_copy(interval_list* dst, const interval_list* src) {
    if (dst == nullptr) return -1;
    dst->count = 0;
    if (src == nullptr) return 1;
    for (int i = 0; i < src->count; ++i) {
        if (interval_list_append(dst, &src->items[i]) != 1) return -1;
    }
    return 1;
}

// Merging [3, 6] into [1, 2], [4, 5], [6, 8], [10, 12] gives [1, 2], [3, 8], [10, 12]. A null item
// gives an empty list.
interval_list* interval_list_merge_one(const interval* item, const interval_list* list) {
    interval_list* out = interval_list_new();
    if (out == nullptr || item == nullptr) return out;
    interval w = *item;
    const int n = list != nullptr ? list->count : 0;
    for (int k = 0; k < n; ++k) {
        const interval& cur = list->items[k];
        if (w.end < cur.start) {
            // w lies wholly before the rest of the sorted input.
            if (interval_list_append(out, &w) != 1) return out;
            for (int r = k; r < n; ++r) {
                if (interval_list_append(out, &list->items[r]) != 1) return out;
            }
            return out;
        }
        if (w.start > cur.end) {
            if (interval_list_append(out, &cur) != 1) return out;
        } else {
            // Overlapping or touching: absorbed, w keeps its own type and reserved word.
            w.start = std::min(w.start, cur.start);
            w.end = std::max(w.end, cur.end);
        }
    }
    (void)interval_list_append(out, &w);  // no room: the list as far as it got
    return out;
}

// The first list must be sorted and disjoint, while the second may come in any order. Where
// intervals join, the type comes from the second list's item.
interval_list* interval_list_union(const interval_list* a, const interval_list* b) {
    interval_list* cur = interval_list_new();
    if (cur == nullptr) return nullptr;
    if (interval_list_copy(cur, a) != 1) return cur;
    const int n = b != nullptr ? b->count : 0;
    for (int i = 0; i < n; ++i) {
        interval_list* merged = interval_list_merge_one(&b->items[i], cur);
        if (merged == nullptr) return cur;
        // Released only once the merged list exists, so a failed merge can still return the union
        // so far.
        interval_list_free(cur);
        cur = merged;
    }
    return cur;
}

}  // namespace tarnwick
