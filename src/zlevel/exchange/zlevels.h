// Z-level lists: the heights at which the Z-level machining cuts the model, highest first, each
// with a small tag (0 for the levels of the constant step). Inserting merges a level with an
// existing one within a tolerance, so that nearby heights from different sources make one
// level; every stored height is the inserted z raised by the merge tolerance.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"

namespace tarnwick {

struct zlevels {
    std::int32_t capacity;  // slots of both arrays
    std::int32_t count;
    double top;     // highest admissible z
    double bottom;  // lowest admissible z
    double* z;              // descending
    std::int16_t* tag;      // parallel to z
};

// An insertion into a full list grows both arrays by this many slots.
inline constexpr std::int32_t zlevels_grow_step = 100;
// The merge tolerance: the fine one, or the coarse one when the computation scale times the
// recorded precision reaches the limit.
inline constexpr double zlevels_merge_fine = 0.001;
inline constexpr double zlevels_merge_coarse = 0.005;
inline constexpr double zlevels_merge_precision_limit = 0.02;
// Steps smaller than this fill nothing; the bottom level is reached within it; constant-step
// levels are inserted with it as tolerance.
inline constexpr double zlevels_step_min = 0.001;

[[nodiscard]] double zlevels_merge_tolerance();

// New empty list, or null when memory runs out (nothing is left allocated).
[[nodiscard]] zlevels* zlevels_new(std::int32_t capacity, double top, double bottom);
void zlevels_free(zlevels* list);
using zlevels_owner = owner<zlevels, zlevels_free>;

// 1 inserted, 0 merged or outside [bottom, top], -1 for a null list or no memory.
int zlevels_insert(zlevels* list, double z, double tolerance, std::int16_t tag);
// The same without the merge tolerance.
int zlevels_insert_raw(zlevels* list, double z, double tolerance, std::int16_t tag);
// Levels of a constant step from the top down to the bottom; 1, or -1 for a null list, a step
// below zlevels_step_min in magnitude, a negative or non-finite step, a non-finite top or
// bottom, or no memory. With *FINISH_PASS 2 and *SKIP_LAST_PLANE 1
// the lowest level is dropped.
int zlevels_fill_step(zlevels* list, double step);
int zlevels_fill_step_raw(zlevels* list, double step);
// zlevels_fill_step inserting only the levels from high down to low: the levels of the step
// keep the heights they have in the whole fill (the step is walked from the top), those above
// high are passed over and the fill ends below low, where the bottom level is not inserted and
// so not dropped either. Besides the failures of zlevels_fill_step -1 when the step no longer
// lowers the height (a step below the spacing of doubles there) or the window would take more
// than zlevels_fill_max levels.
int zlevels_fill_step_within(zlevels* list, double step, double high, double low);
// The most levels one fill makes; a step of more than 2^26 levels above the window is taken in
// one jump.
inline constexpr std::int32_t zlevels_fill_max = 1000000;
inline constexpr double zlevels_fill_walk_max = 67108864.0;
// Index of the last level above z (all before it lie above z); -1 when the first is not above
// z or the list is null.
[[nodiscard]] int zlevels_find_below(const zlevels* list, double z);
// Removes level i; an index outside the list changes nothing.
void zlevels_remove(zlevels* list, int i);
// 1 when some level lies closer to z than tolerance plus the merge tolerance, else 0.
[[nodiscard]] int zlevels_has_near(const zlevels* list, double z, double tolerance);

// Binary save: count (i32), top, bottom (f64), the z values (f64), the tags (i16), all
// little-endian. 1, or -1 for a null path, a file that cannot be created or a short write; a
// null list writes an empty file.
int zlevels_save(const zlevels* list, const char* path);
// The saved list with capacity = count, or null for a null path, a file that cannot be opened,
// a short read or a count that the file cannot hold.
[[nodiscard]] zlevels* zlevels_load(const char* path);

}  // namespace tarnwick
