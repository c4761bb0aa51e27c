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

// A second countdown of the same kind for the C++ allocations (the growth of std::vector
// work arrays, strings and every other operator new), so that tests can reach the
// out-of-memory boundaries of the runs. The module never asks it: a test program that
// replaces operator new asks it on every call and throws std::bad_alloc when it says so
// (testkit/alloc_fault_new.cpp).
void alloc_fault_arm_new(int first, int how_many = 1);
[[nodiscard]] bool alloc_fault_new_hit() noexcept;

}  // namespace tarnwick
