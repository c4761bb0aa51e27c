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

}  // namespace tarnwick
