// Segment-length index: built once and sorted with the C library sort, searched by bisection,
// and kept sorted by moving only the entries between the removed and the inserted position.
#include "geom/seglen.h"

#include <cstdlib>
#include <cstring>

#include "geom/sort.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {

bool indexed_type(const point_list* l, int i) {
    const pt_type t = plist_type(l, i);
    return t == pt_type::regular || t == pt_type::bridged;
}

}  // namespace

seglen_index* seglen_index_new(const point_list* list, int start, int end) {
    if (list == nullptr || list->count <= 0) return nullptr;
    if (start < 0 || end >= list->count) return nullptr;
    const int capacity = end >= start ? end - start + 1 : 0;
    auto* index = capacity_alloc<seglen_index>(1);
    if (index == nullptr) return nullptr;
    index->capacity = capacity;
    index->entries = capacity_alloc<seglen_entry>(capacity);
    if (index->entries == nullptr) {
        sys_free(index);
        return nullptr;
    }
    for (int k = start + 1; k <= end; ++k) {
        if (!indexed_type(list, k - 1) || !indexed_type(list, k)) continue;
        index->entries[index->count++] = seglen_entry{vec3_dist(&list->points[k - 1], &list->points[k]), k - 1, k};
    }
    std::qsort(index->entries, static_cast<std::size_t>(index->count), sizeof(seglen_entry), double_compare_first);
    return index;
}

void seglen_index_free(seglen_index* index) {
    if (index == nullptr) return;
    sys_free(index->entries);
    sys_free(index);
}

int seglen_index_find(const seglen_index* index, double length, int first, int second) {
    int from = 0;
    if (index->count >= 3) {
        // Narrow down to a start that is never after the first entry longer than length - tol.
        int lo = 0;
        int hi = index->count - 1;
        for (;;) {
            const int mid = (lo + hi) / 2;
            int candidate;
            if (index->entries[mid].length > length - seglen_find_tol) {
                hi = mid;
                candidate = lo;
            } else {
                candidate = mid;
            }
            if (hi - candidate <= 1) {
                from = candidate;
                break;
            }
            lo = candidate;
        }
    }
    // Equal lengths may come in any order: scan on to the end.
    for (int k = from; k < index->count; ++k) {
        if (index->entries[k].first == first && index->entries[k].second == second) return k;
    }
    return -1;
}

int seglen_index_upper(const seglen_index* index, double x) {
    if (index->count <= 0 || x > index->entries[index->count - 1].length) return index->count;
    int lo = 0;
    int hi = index->count - 1;
    while (hi - lo > 1) {
        const int mid = (hi + lo) / 2;
        if (x < index->entries[mid].length) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

void seglen_index_insert(seglen_index* index, int from, int to, const seglen_entry* entry) {
    if (from < 0 || from >= index->count || to < 0 || to > index->count) return;
    if (from < to) {
        std::memmove(index->entries + from, index->entries + from + 1,
                     static_cast<std::size_t>(to - 1 - from) * sizeof(seglen_entry));
        index->entries[to - 1] = *entry;
        return;
    }
    // A replacement shorter than the entry it replaces moves towards the front; moving the
    // entries the other way would leave the index unsorted.
    std::memmove(index->entries + to + 1, index->entries + to,
                 static_cast<std::size_t>(from - to) * sizeof(seglen_entry));
    index->entries[to] = *entry;
}

}  // namespace tarnwick
