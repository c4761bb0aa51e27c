// The merge table of the layer offsets: row k lists the island groups that have been merged
// into the contour whose cut_group is k. Rows and items are bounded; a merge that would run
// past either bound fails with pocket error 3020 instead of writing outside the table.
#pragma once

#include <cstdint>

#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

inline constexpr int merge_row_items = 11999;

// Empties row k; -1 (error 3020) when k is outside the table.
int merge_row_clear(int k);
// Appends a group to row k; -1 (error 3020) when k is outside the table or the row is full.
int merge_row_add(int k, int group);
// Row `to` := row `from`; -1 (error 3020) when either row is outside the table.
int merge_row_copy(int from, int to);
// 1 when row k lists the group, 0 otherwise (also for a row outside the table).
[[nodiscard]] int merge_row_contains(int k, int group);
// The number of groups in row k, 0 for a row outside the table.
[[nodiscard]] int merge_row_count(int k);
// The i-th group of row k, -1 when there is none.
[[nodiscard]] int merge_row_item(int k, int i);
// Sets every entry's cut_group to its index and empties those rows; -1 (error 3020) when the
// layer holds more entries than the table has rows, -1 without an error when it is not open.
int layer_number_entries(const char* name);

}  // namespace tarnwick
