// The module's generic record sort: Shell sort up to 9999 records, heapsort from 10000, in
// place, by a comparator over pointers to two records; neither is stable. The pair variant
// moves the records of a second array along with those of the first, so companions stay
// together.
#pragma once

#include <cstddef>

namespace tarnwick {

// Negative when the first record belongs before the second.
using sort_compare_fn = int (*)(const void* a, const void* b);

// Largest count sorted by Shell sort; larger arrays are heapsorted.
inline constexpr std::size_t sort_shell_max = 9999;

// Sorts n records of size bytes ascending by cmp; 1, or 0 (array untouched) when the one
// temporary record cannot be allocated. Nothing is compared for n <= 1.
int sort_records(void* base, std::size_t n, std::size_t size, sort_compare_fn cmp);
// The same comparisons on base, mirroring every record move in second (records of
// second_size bytes); with a null second or second_size 0 it is sort_records.
int sort_records_pair(void* base, std::size_t n, std::size_t size, sort_compare_fn cmp,
                      void* second, std::size_t second_size);

// Comparators of records that lead with a double: -1 when the first double of a is less than
// that of b, 1 when greater, 0 when equal. The segment-length index hands the first to the
// record sort, the 3D offset trace sorts its boxes and edges with the second (the same order).
[[nodiscard]] int double_compare_first(const void* a, const void* b);
[[nodiscard]] int double_compare(const void* a, const void* b);

// Order of crossing records (isect_rec): by the first segment, then by the parameter on it;
// 1 when a comes after b, -1 otherwise (also for equal keys, never 0), so callers that need a
// strict order derive one from two calls. The chain offsets sort the crossings of each segment
// with it.
[[nodiscard]] int sort_compare_a(const void* a, const void* b);
// The same order with the parameter descending (crossings along a clockwise arc, whose
// parameter is its counter-clockwise angle); never 0 either.
[[nodiscard]] int sort_compare_b(const void* a, const void* b);

}  // namespace tarnwick
