// The comparators of records that lead with a double: the segment-length index hands the first
// to the record sort, the 3D offset trace sorts its boxes and edges with the second.
#pragma once

namespace tarnwick {

// -1 when the first double of a is less than that of b, 1 when greater, 0 when equal.
[[nodiscard]] int double_compare_first(const void* a, const void* b);
// The same order.
[[nodiscard]] int double_compare(const void* a, const void* b);

}  // namespace tarnwick
