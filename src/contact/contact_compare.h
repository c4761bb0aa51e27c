// The comparator of records that lead with a double, which the segment-length index hands to
// the C library sort.
#pragma once

namespace tarnwick {

// -1 when the first double of a is less than that of b, 1 when greater, 0 when equal.
[[nodiscard]] int double_compare_first(const void* a, const void* b);

}  // namespace tarnwick
