// Lists of bi-contact points sorted by the x of their tool centre.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "rest/setup/rif.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {

// Keeps a growable array of bi-contact points with a parallel array of integer flags, where index
// i in both belongs to the same record. Appending puts records at the end with flag 0 and does not
// keep order, so the list must be sorted again before a lookup by x, which is a binary search. The
// last two functions are separate geometry helpers that use no list.
rif_list* rif_list_new(std::int32_t capacity) {
    if (capacity < 1) capacity = 1;
    auto* list = capacity_alloc<rif_list>(1);
    if (list == nullptr) return nullptr;
    list->count = 0;
    list->capacity = capacity;
    list->points = capacity_alloc<bicontact_point>(capacity);
    list->flags = capacity_alloc<std::int32_t>(capacity);
    if (list->points == nullptr || list->flags == nullptr) {
        rif_list_free(list);
        return nullptr;
    }
    return list;
}

void rif_list_free(rif_list* list) {
    if (list == nullptr) return;
    sys_free(list->points);
    sys_free(list->flags);
    sys_free(list);
}

int rif_list_append(rif_list* list, const bicontact_point* records, std::int32_t n) {
    if (list == nullptr || n < 0 || (n > 0 && records == nullptr)) return -1;
    // The sum is taken in 64 bits so it cannot overflow. Reaching the capacity exactly also grows
    // the arrays: with capacity 10, count 8 and n 2, 10 >= 10 holds, so a slot stays spare.
    if (list->count + static_cast<std::int64_t>(n) >= list->capacity) {
        const std::int64_t grown =
            static_cast<std::int64_t>(list->capacity) + std::max(n, rif_list_grow_min);
        if (grown > INT32_MAX) return -1;
        const auto g = static_cast<std::int32_t>(grown);
        if (!capacity_realloc(&list->points, g) || !capacity_realloc(&list->flags, g)) return -1;
        // Raised only once both arrays have grown, so a failed append leaves count and capacity as
        // they were.
        list->capacity = static_cast<std::int32_t>(grown);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        list->points[list->count + i] = records[i];
        list->flags[list->count + i] = 0;
    }
    list->count += n;
    return 1;
}

int rif_key_compare(const bicontact_point& a, const bicontact_point& b) {
    const double d = a.centre.x - b.centre.x;
    if (std::fabs(d) < rif_key_tol) return 0;
    return d < 0.0 ? -1 : 1;
}

void rif_list_sort(rif_list* list) {
    if (list == nullptr || list->count < 2) return;
    // Flags travel with their records.
    std::vector<std::int32_t> order(static_cast<std::size_t>(list->count));
    for (std::int32_t i = 0; i < list->count; ++i) order[static_cast<std::size_t>(i)] = i;
    // Sorting indices gives one permutation for both arrays; stability keeps points with equal
    // keys in their earlier order.
    std::stable_sort(order.begin(), order.end(), [list](std::int32_t a, std::int32_t b) {
        return rif_key_compare(list->points[a], list->points[b]) < 0;
    });
    std::vector<bicontact_point> pts(order.size());
    std::vector<std::int32_t> flags(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        pts[i] = list->points[order[i]];
        flags[i] = list->flags[order[i]];
    }
    std::copy(pts.begin(), pts.end(), list->points);
    std::copy(flags.begin(), flags.end(), list->flags);
}

// Returns the last record whose key is not above x, within the tolerance. Keys 1, 3, 5 and x = 4
// end with lo = 2 and give 1. The result 0 also stands for an empty list or an x before the first
// key.
std::int32_t rif_list_find(const rif_list* list, double x) {
    if (list == nullptr || list->count == 0) return 0;
    std::int32_t lo = 0;
    std::int32_t hi = list->count;  // first record whose key is above x
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (list->points[mid].centre.x - x < rif_key_tol) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo > 0 ? lo - 1 : 0;
}

std::int32_t rif_list_first_free(const rif_list* list) {
    if (list == nullptr) return -1;
    for (std::int32_t i = 0; i < list->count; ++i) {
        if (list->flags[i] == 0) return i;
    }
    return -1;
}

int contact_on_bottom(const vec3& centre, const vec3& contact, double radius, double corner) {
    const double dx = centre.x - contact.x;
    const double dy = centre.y - contact.y;
    if (std::fabs(dx) < rif_bottom_xy_tol && std::fabs(dy) < rif_bottom_xy_tol) return 1;
    // Without a corner radius, a contact at the rim does not count as bottom.
    if (corner < rif_bottom_xy_tol) return std::sqrt(dx * dx + dy * dy) < radius - rif_bottom_xy_tol ? 1 : 0;
    return std::fabs((centre.z - contact.z) - corner) < rif_bottom_height_tol ? 1 : 0;
}

double angle_diff(double x1, double y1, double x2, double y2) {
    double a = std::atan2(y2, x2) - std::atan2(y1, x1);
    // Both arc tangents lie within ±pi, so one full turn is enough: from 170 to -170 degrees, -340
    // becomes 20.
    if (a < -3.141592653) a += 6.283185307179586;
    if (a > 3.141592653) a -= 6.283185307179586;
    return a;
}

}  // namespace tarnwick
