// A countdown that makes chosen allocations of the module's allocation helpers fail (capacity.h:
// the records, arrays and growth of point lists, interval lists, segment-length indexes, the
// segment-order optimiser and every other family that allocates through them), so that tests
// can reach the out-of-memory paths that those records promise: null from the constructors,
// -1 from the appends, the list left as it was. Off unless a test arms it.
#pragma once

namespace tarnwick {

// Arms the countdown: allocations first .. first + how_many - 1 from now (1 = the next one)
// fail; first <= 0 disarms it.
void alloc_fault_arm(int first, int how_many = 1);
// Counts one allocation; true when this one must fail.
[[nodiscard]] bool alloc_fault_hit();

}  // namespace tarnwick
