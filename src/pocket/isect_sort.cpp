// The crossing-record comparator. It never answers 0, so callers that need a strict order
// derive one from two calls (a before b when cmp(a, b) < 0 and cmp(b, a) > 0).
#include "pocket/isect_sort.h"

#include "curves/isect_rec.h"

namespace tarnwick {

int sort_compare_a(const void* a, const void* b) {
    const auto* ra = static_cast<const isect_rec*>(a);
    const auto* rb = static_cast<const isect_rec*>(b);
    if (ra->first != rb->first) return ra->first > rb->first ? 1 : -1;
    return ra->t > rb->t ? 1 : -1;
}

}  // namespace tarnwick
