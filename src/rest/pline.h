// Pencil lines: point lists of the rest cycle's pencil paths and their clean-up.
#pragma once

namespace tarnwick {

struct point_list;

// A point is a reversal spike when its two segments turn back by more than this cosine.
inline constexpr double pline_spike_cos = -0.5;

// Removes in one sweep every point j (2 <= j < count - 2) where the path reverses (no break
// point among j - 1, j, j + 1); the new count.
int plist_remove_spikes(point_list* list);

}  // namespace tarnwick
