// Heapsorts and item boxes of model geometry.
#include "models/model_sort.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// Heapsort of n items into descending order of a key: a heap with the lowest key at the root
// is built by sifting down from the middle, then the root is swapped to the end and the new
// root sifted down again. lower(a, b) is true when a's key is lower than b's.
template <class T, class Lower>
void heapsort_desc(T* items, std::int32_t n, Lower lower) {
    const auto sift = [&](std::int32_t root, std::int32_t end) {
        for (;;) {
            std::int32_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && lower(items[child + 1], items[child])) ++child;
            if (!lower(items[child], items[root])) return;
            std::swap(items[child], items[root]);
            root = child;
        }
    };
    for (std::int32_t i = n / 2 - 1; i >= 0; --i) sift(i, n);
    for (std::int32_t end = n - 1; end > 0; --end) {
        std::swap(items[0], items[end]);
        sift(0, end);
    }
}

// The records sorted as heapsort_desc sorts them by their tops, with the heap built over
// (top, index) pairs and the records moved once at the end: each top is worked out once
// instead of at every comparison, and a swap moves a pair instead of a whole record. The pairs
// go through the same sift steps with the same comparisons, so ties end in the same places.
// False without memory for the pairs (nothing moved then).
struct top_key {
    double top;
    std::int32_t index;
};

// The sift of heapsort_desc on keys, with the same comparisons and so the same moves: the
// sifted key is held aside while the lower children move up into the hole, and the choice of
// child is an addition rather than a branch that a sort mispredicts half the time.
void keys_sift(top_key* k, std::int32_t root, std::int32_t end) {
    const top_key held = k[root];
    for (;;) {
        std::int32_t child = 2 * root + 1;
        if (child >= end) break;
        if (child + 1 < end) child += static_cast<std::int32_t>(k[child + 1].top < k[child].top);
        if (!(k[child].top < held.top)) break;
        k[root] = k[child];
        root = child;
    }
    k[root] = held;
}

template <class T, class Top>
bool keyed_sort_top_desc(T* items, std::int32_t n, Top top) {
    if (n < 2) return true;
    std::vector<top_key> keys;
    try {
        keys.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int32_t i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = top_key{top(items[i]), i};
    top_key* const k = keys.data();
    for (std::int32_t i = n / 2 - 1; i >= 0; --i) keys_sift(k, i, n);
    for (std::int32_t end = n - 1; end > 0; --end) {
        std::swap(k[0], k[end]);
        keys_sift(k, 0, end);
    }
    // Position p takes the record from k[p].index: follow each cycle of the permutation once,
    // marking the positions done by pointing them at themselves.
    for (std::int32_t start = 0; start < n; ++start) {
        if (k[start].index == start) continue;
        const T held = items[start];
        std::int32_t p = start;
        for (;;) {
            const std::int32_t from = k[p].index;
            k[p].index = p;
            if (from == start) {
                items[p] = held;
                break;
            }
            items[p] = items[from];
            p = from;
        }
    }
    return true;
}

}  // namespace

double tri_top_z(const tri3& t) { return std::fmax(std::fmax(t.v[0].z, t.v[1].z), t.v[2].z); }

double facet_top_z(const facet_rec& f) {
    double top = f.corner[0].z;
    for (const vec3& c : f.corner) top = std::fmax(top, c.z);
    return top;
}

int cmp_value_desc(const void* a, const void* b) {
    const double za = facet_top_z(*static_cast<const facet_rec*>(a));
    const double zb = facet_top_z(*static_cast<const facet_rec*>(b));
    if (std::fabs(za - zb) < facet_top_tol) return 0;
    return za < zb ? 1 : -1;
}

int cmp_max_z_desc(const void* a, const void* b) {
    const double za = tri_top_z(*static_cast<const tri3*>(a));
    const double zb = tri_top_z(*static_cast<const tri3*>(b));
    if (za < zb) return 1;
    if (za > zb) return -1;
    return 0;
}

void trilist_sort_top_desc(trilist* list) {
    if (list == nullptr || list->items == nullptr) return;
    if (keyed_sort_top_desc(list->items, list->count, tri_top_z)) return;
    heapsort_desc(list->items, list->count,
                  [](const tri3& a, const tri3& b) { return tri_top_z(a) < tri_top_z(b); });
}

// Facets whose tops lie within 1e-5 may end in any order, so the exact order of the tops is
// one the design allows; a comparison that took such tops as equal would be no strict weak
// order, and chains of near-equal tops then left facets more than 1e-5 below later ones.
void facets_sort_top_desc(std::int32_t count, facet_rec* facets) {
    if (facets == nullptr) return;
    if (keyed_sort_top_desc(facets, count, facet_top_z)) return;
    heapsort_desc(facets, count, [](const facet_rec& a, const facet_rec& b) {
        return facet_top_z(a) < facet_top_z(b);
    });
}

int cmp_facet_top_exact_desc(const void* a, const void* b) {
    const double za = facet_top_z(*static_cast<const facet_rec*>(a));
    const double zb = facet_top_z(*static_cast<const facet_rec*>(b));
    if (za < zb) return 1;
    if (za > zb) return -1;
    return 0;
}

void box_include(const vec3& point, vec3* box_min, vec3* box_max) {
    if (point.x < box_min->x) box_min->x = point.x;
    if (point.y < box_min->y) box_min->y = point.y;
    if (point.z < box_min->z) box_min->z = point.z;
    if (point.x > box_max->x) box_max->x = point.x;
    if (point.y > box_max->y) box_max->y = point.y;
    if (point.z > box_max->z) box_max->z = point.z;
}

void tri_item_boxes(const tri3* items, std::int32_t count, vec3* item_min, vec3* item_max) {
    for (std::int32_t i = 0; i < count; ++i) {
        item_min[i] = item_max[i] = items[i].v[0];
        for (const vec3& p : items[i].v) box_include(p, &item_min[i], &item_max[i]);
    }
}

void facet_item_boxes(const facet_rec* items, std::int32_t count, vec3* item_min,
                      vec3* item_max) {
    for (std::int32_t i = 0; i < count; ++i) {
        item_min[i] = item_max[i] = items[i].corner[0];
        for (const vec3& p : items[i].corner) box_include(p, &item_min[i], &item_max[i]);
    }
}

}  // namespace tarnwick
