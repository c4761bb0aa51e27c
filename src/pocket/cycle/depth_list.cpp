// Depth lists and infeed levels. The level list has a fixed capacity computed from the height,
// the step and the number of intervals; a build that would exceed it fails as a whole.
#include "pocket/cycle/depth_list.h"

#include <cmath>
#include <limits>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/syslib.h"

namespace tarnwick {

// Keeps depth intervals in an array of fixed size and derives the descending cutting heights from
// them. A caller makes a list, fills it by index and hands it to depth_levels_build, which takes
// the extent from depth_list_range and then walks down from bound to bound with
// depth_list_next_below. Items with a nonzero flag are passed over in that walk. Lists and levels
// are heap records, each released by its own free function.
depth_list* depth_list_new(int n) {
    if (n < 0) return nullptr;
    auto* l = capacity_alloc<depth_list>(1);
    if (l == nullptr) return nullptr;
    if (n > 0) {
        l->items = capacity_alloc<depth_item>(n);
        if (l->items == nullptr) {
            sys_free(l);
            return nullptr;
        }
    }
    l->capacity = n;
    for (int i = 0; i < n; ++i) l->items[i] = {0.0, 0.0, 0, -1};
    return l;
}

int depth_list_free(depth_list* list) {
    if (list == nullptr) return 0;
    sys_free(list->items);
    sys_free(list);
    return 1;
}

// The index may skip ahead: count becomes the highest index set plus one, and skipped items keep
// the zero bounds and the link -1 from depth_list_new.
int depth_list_set(depth_list* list, int i, double top, double bottom, int flag, int link) {
    if (list == nullptr || i < 0 || i >= list->capacity) return -1;
    list->items[i] = {top, bottom, flag, link};
    if (list->count < i + 1) list->count = i + 1;
    return 1;
}

// The top itself lies outside: with top 0 and bottom -5, z = 0 gives 0 and z = -5 gives 1. A
// nonzero flag drops the lower limit, so z = -50 then counts too.
int depth_item_contains(const depth_item* item, double z) {
    if (item == nullptr) return 0;
    return z <= item->top - depth_tol && (item->flag != 0 || z >= item->bottom - depth_tol) ? 1 : 0;
}

int depth_list_range(const depth_list* list, double* highest, double* lowest) {
    if (list == nullptr || list->count <= 0) return -1;
    double h = list->items[0].top;
    double l = list->items[0].bottom;
    for (int i = 1; i < list->count; ++i) {
        if (list->items[i].flag != 0) continue;
        h = std::fmax(h, list->items[i].top);
        l = std::fmin(l, list->items[i].bottom);
    }
    if (highest != nullptr) *highest = h;
    if (lowest != nullptr) *lowest = l;
    return 1;
}

int depth_list_next_below(const depth_list* list, double z, double* value) {
    if (list == nullptr) return -1;
    int best = -1;
    double bv = 0.0;
    for (int i = 0; i < list->count; ++i) {
        const depth_item& it = list->items[i];
        if (it.flag != 0) continue;
        for (const double v : {it.top, it.bottom}) {
            // A bound within depth_tol of z counts as z itself, so the walk in depth_levels_build
            // cannot stop twice at one height.
            if (v < z - depth_tol && (best < 0 || v > bv)) {
                best = i;
                bv = v;
            }
        }
    }
    if (best >= 0 && value != nullptr) *value = bv;
    return best;
}

int depth_levels_free(depth_levels* levels) {
    if (levels == nullptr) return 0;
    sys_free(levels->levels);
    sys_free(levels);
    return 1;
}

depth_levels* depth_levels_build(const depth_list* list, double step) {
    double hi = 0.0;
    double lo = 0.0;
    if (depth_list_range(list, &hi, &lo) < 0) return nullptr;
    const double height = hi - lo;
    double s = std::fabs(step);
    if (s < depth_tol) s = height;
    const double d = std::fmin(s, height);
    // The capacity formula; a height without extent (or a step that cannot advance) gives
    // just the extra room of the intervals.
    double steps = d > 0.0 ? std::floor(height / d) : 0.0;
    // Height 10, step 3 and one interval give 3 + 2 + 10 = 15 places.
    const double cap_d = steps + 2.0 * list->count + 10.0;
    // The negated comparison also refuses a NaN, which must not reach the cast to int.
    if (!(cap_d < static_cast<double>(std::numeric_limits<int>::max() / 2))) return nullptr;
    const int capacity = static_cast<int>(cap_d);
    auto* out = capacity_alloc<depth_levels>(1);
    if (out == nullptr) return nullptr;
    out->levels = capacity_alloc<double>(capacity);
    if (out->levels == nullptr) {
        sys_free(out);
        return nullptr;
    }
    out->capacity = capacity;
    auto append = [out](double v) {
        if (out->count >= out->capacity - 1) return false;
        out->levels[out->count++] = v;
        return true;
    };
    (void)append(hi);  // the first level always fits
    double u = hi;
    const double floor_z = lo + depth_tol;
    while (u > floor_z) {
        double b = 0.0;
        if (depth_list_next_below(list, u, &b) < 0) break;
        if (d > 0.0) {
            // Steps are multiplied out from u, so rounding does not add up. Intervals 0 to -4 and
            // -4 to -10 with step 3 give 0, -3, -4, -7, -10.
            for (double k = 1.0, v = u - d; v > b + depth_tol; k += 1.0, v = u - k * d) {
                if (!append(v)) {
                    (void)depth_levels_free(out);
                    return nullptr;
                }
            }
        }
        if (!append(b)) {
            (void)depth_levels_free(out);
            return nullptr;
        }
        u = b;
        if (b <= floor_z) break;
    }
    return out;
}

}  // namespace tarnwick
