/*
 * Keeps bounded lists of group numbers in the shared work state and renumbers a layer so that an
 * entry's cut_group is the index of its row. Calls that change rows report an error for a row out
 * of range, while the queries answer 0 or -1 quietly. Numbering has to come before the rows are
 * filled, because it empties the row of every entry it numbers.
 */
#include "pocket/strategy/merge_table.h"

#include <array>
#include <vector>

#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// A row keeps only the items in use; its length never passes merge_row_items.

bool row_ok(int k) { return k >= 0 && k < merge_table_rows; }

int overrun() {
    pocket_report_error(3020);
    return -1;
}

}  // namespace

int merge_row_clear(int k) {
    if (!row_ok(k)) return overrun();
    g_pocket_state.work.merge_rows[static_cast<std::size_t>(k)].clear();
    return 0;
}

int merge_row_add(int k, int group) {
    if (!row_ok(k)) return overrun();
    auto& row = g_pocket_state.work.merge_rows[static_cast<std::size_t>(k)];
    if (static_cast<int>(row.size()) >= merge_row_items) return overrun();
    row.push_back(group);
    return 0;
}

int merge_row_copy(int from, int to) {
    if (!row_ok(from) || !row_ok(to)) return overrun();
    if (from != to) {
        g_pocket_state.work.merge_rows[static_cast<std::size_t>(to)] =
            g_pocket_state.work.merge_rows[static_cast<std::size_t>(from)];
    }
    return 0;
}

int merge_row_contains(int k, int group) {
    if (!row_ok(k)) return 0;
    for (const std::int32_t g : g_pocket_state.work.merge_rows[static_cast<std::size_t>(k)]) {
        if (g == group) return 1;
    }
    return 0;
}

int merge_row_count(int k) {
    return row_ok(k) ? static_cast<int>(g_pocket_state.work.merge_rows[static_cast<std::size_t>(k)].size()) : 0;
}

// Since -1 also stands for a missing item, bound i by merge_row_count rather than reading until
// -1.
int merge_row_item(int k, int i) {
    if (!row_ok(k) || i < 0 || i >= merge_row_count(k)) return -1;
    return g_pocket_state.work.merge_rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
}

int layer_number_entries(const char* name) {
    const int n = layer_count(name);
    if (n < 0) return -1;
    // Checked before the loop, so an oversized layer keeps its old numbers. A header failure
    // inside the loop leaves the earlier entries renumbered and their rows empty.
    if (n > merge_table_rows) return overrun();
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) return -1;
        h.cut_group = static_cast<std::int16_t>(i);
        if (layer_set_header(name, &h, i) < 0) return -1;
        g_pocket_state.work.merge_rows[static_cast<std::size_t>(i)].clear();
    }
    return n;
}

}  // namespace tarnwick
