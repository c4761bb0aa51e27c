// Order of crossing records: by the first segment, then by the parameter on it. The chain
// offsets sort the crossings of each segment with it.
#pragma once

namespace tarnwick {

// Over two isect_rec: 1 when a comes after b, -1 otherwise (also for equal keys, never 0).
[[nodiscard]] int sort_compare_a(const void* a, const void* b);

}  // namespace tarnwick
