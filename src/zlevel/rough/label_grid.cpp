// Label grid: creation, marking with neighbour lists in blocks of five, grouping by flooding
// and one-to-one matching of groups between levels.
#include "zlevel/rough/label_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// A clone has no label records, so each label fails this test there. Label 0 passes, because slot
// 0 exists in the array even though it stands for "no label".
bool label_ok(const label_grid* g, std::int32_t label) {
    return g != nullptr && g->labels != nullptr && label >= 0 && label < g->label_slots;
}

// Truncation plus one gives the partly covered last cell its own index: an extent of 10 with cells
// of 3 gives trunc(3.33) + 1 = 4 cells. An extent below zero or NaN still yields one cell, which
// keeps the rows and columns at 1 or more.
std::int32_t count_from(double extent, double inv_cell) {
    const double t = std::trunc(extent * inv_cell);
    // keep the conversion defined for huge or non-finite boxes
    if (!(t >= 0.0)) return 1;
    // The cap is applied before the cast, since converting a double beyond the int32 range is
    // undefined.
    if (t > 1e9) return 1000000000;
    return static_cast<std::int32_t>(t) + 1;
}

// Both limits are tested while the value is still a double, so the cast only sees values that fit.
// Count must be at least 1, or the upper limit would become -1.
std::int32_t clamp_index(double v, std::int32_t count) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<std::int32_t>(v);
}

// Next free overflow block, growing the array by the label slot count when full; 0 on failure.
std::int32_t take_block(label_grid* g) {
    // Index 0 marks the end of a chain in next and first_block, so the first block handed out has
    // to be 1.
    if (g->blocks_used == 0) g->blocks_used = 1;
    if (g->blocks_used >= g->block_capacity) {
        // Growth starts from the 2 * n blocks of label_grid_create. With n = 10 there are 11 slots
        // and 20 blocks: blocks 1 to 19 are handed out, then the array grows to 31. The sum is
        // formed in 64 bits so that the limit test sees the true value.
        const std::int64_t grown =
            static_cast<std::int64_t>(g->block_capacity) + std::max<std::int32_t>(g->label_slots, 1);
        if (grown > INT32_MAX) return 0;
        const auto n = static_cast<std::int32_t>(grown);
        // The array may move here, so a pointer or reference into g->blocks taken before the call
        // must not be used after it. On failure block_capacity keeps its old value.
        if (!capacity_realloc(&g->blocks, n)) return 0;
        // The added blocks get next = 0, which neighbour_at and the tail search read as the end of
        // a chain.
        for (std::int32_t i = g->block_capacity; i < n; ++i) g->blocks[i] = label_grid_block{};
        g->block_capacity = n;
    }
    return g->blocks_used++;
}

// Storage slot of neighbour k of a label, or null when the chain is shorter.
const std::int32_t* neighbour_at(const label_grid* g, const label_grid_label& rec, std::int32_t k) {
    // The first five neighbours lie in the record itself, so labels with few contacts need no
    // block.
    if (k < label_grid_inline_neighbours) return &rec.neighbour[k];
    std::int32_t block = rec.first_block;
    // Index 5 to 9 is in first_block, and each further five lie one link on. For k = 12 hop starts
    // at 2, one link is followed, and the slot is 12 % 5 = 2 of the second block.
    for (std::int32_t hop = k / label_grid_inline_neighbours; hop > 1 && block != 0; --hop)
        block = g->blocks[block].next;
    if (block <= 0 || block >= g->block_capacity) return nullptr;
    return &g->blocks[block].neighbour[k % label_grid_inline_neighbours];
}

// Gives every neighbour of the label without a group the group g; true when one changed.
bool spread(label_grid* g, std::int32_t label, std::int32_t group) {
    // Only direct neighbours are reached here; label_grid_flood repeats the call until the group
    // stops growing. A neighbour that already has a group keeps it, so groups never overwrite each
    // other.
    bool changed = false;
    const label_grid_label& rec = g->labels[label];
    for (std::int32_t k = 0; k < rec.neighbour_count; ++k) {
        const std::int32_t* n = neighbour_at(g, rec, k);
        if (n == nullptr || *n < 0 || *n >= g->label_slots) continue;
        if (g->labels[*n].group == 0) {
            g->labels[*n].group = group;
            changed = true;
        }
    }
    return changed;
}

}  // namespace

label_grid* label_grid_create(double x_min, double x_max, double y_min, double y_max, double cell,
                              std::int32_t n) {
    // Written as a negated >= so that a NaN cell size is refused too. The limit on n keeps both n
    // + 1 and 2 * n within int32.
    if (!(std::fabs(cell) >= label_grid_min_cell) || n < 0 || n >= INT32_MAX / 2) return nullptr;
    // The owner runs label_grid_free on each early return below. That function reads rows and
    // cells of a half-built grid, so fields not yet filled are relied on to read as null.
    label_grid_owner g{capacity_alloc<label_grid>(1)};
    if (!g) return nullptr;
    const double inv = 1.0 / cell;
    g->rows = count_from(y_max - y_min, inv);
    g->columns = count_from(x_max - x_min, inv);
    g->origin_x = x_min;
    g->origin_y = y_min;
    g->cell = cell;
    // Labels run from 1 to n and index the array directly; the extra slot is number 0, the value
    // of an unmarked cell.
    g->label_slots = n + 1;
    // Room for two blocks per label, about fifteen neighbours each, before take_block has to grow
    // the array.
    g->block_capacity = 2 * n;
    g->cells = capacity_alloc<std::int32_t*>(g->rows);
    g->labels = capacity_alloc<label_grid_label>(g->label_slots);
    g->blocks = capacity_alloc<label_grid_block>(g->block_capacity);
    if (g->cells == nullptr || g->labels == nullptr || g->blocks == nullptr) return nullptr;
    for (std::int32_t r = 0; r < g->rows; ++r) {
        g->cells[r] = capacity_alloc<std::int32_t>(g->columns);
        if (g->cells[r] == nullptr) return nullptr;
    }
    return g.release();
}

// Takes over the box, the cell size and the cell contents, but no label records or blocks. The
// result serves as the stored level for matching and overlap tests; adding a neighbour to it fails
// in label_ok.
label_grid* label_grid_clone(const label_grid* src) {
    if (src == nullptr) return nullptr;
    label_grid_owner g{capacity_alloc<label_grid>(1)};
    if (!g) return nullptr;
    g->rows = src->rows;
    g->columns = src->columns;
    g->origin_x = src->origin_x;
    g->origin_y = src->origin_y;
    g->cell = src->cell;
    g->label_slots = src->label_slots;
    g->cells = capacity_alloc<std::int32_t*>(g->rows);
    if (g->cells == nullptr) return nullptr;
    for (std::int32_t r = 0; r < g->rows; ++r) {
        g->cells[r] = capacity_alloc<std::int32_t>(g->columns);
        if (g->cells[r] == nullptr) return nullptr;
    }
    label_grid_copy_cells(g.get(), src);
    return g.release();
}

// Cells of the target beyond the overlap keep their old values, and label records are not touched.
void label_grid_copy_cells(label_grid* target, const label_grid* source) {
    if (target == nullptr || source == nullptr) return;
    // copy only the overlap, so a mismatched pair never reads or writes out of bounds
    const std::int32_t rows = std::min(target->rows, source->rows);
    const std::int32_t cols = std::min(target->columns, source->columns);
    for (std::int32_t r = 0; r < rows; ++r)
        std::memcpy(target->cells[r], source->cells[r], sizeof(std::int32_t) * cols);
}

// Keeps the rows and the grown block array allocated, so the next level can be marked without new
// memory. Cells go back to 0, which label_grid_mark reads as free.
void label_grid_clear(label_grid* g) {
    if (g == nullptr) return;
    for (std::int32_t r = 0; r < g->rows; ++r)
        std::memset(g->cells[r], 0, sizeof(std::int32_t) * g->columns);
    if (g->labels != nullptr)
        for (std::int32_t i = 0; i < g->label_slots; ++i) g->labels[i].neighbour_count = 0;
    g->blocks_used = 0;
}

// The rows go before the array that holds their pointers.
void label_grid_free(label_grid* g) {
    if (g == nullptr) return;
    if (g->cells != nullptr)
        for (std::int32_t r = 0; r < g->rows; ++r) sys_free(g->cells[r]);
    sys_free(g->cells);
    sys_free(g->labels);
    sys_free(g->blocks);
    sys_free(g);
}

int label_grid_cell_range(const label_grid* g, double x, double y, double r, std::int32_t* first_col,
                          std::int32_t* last_col, std::int32_t* first_row, std::int32_t* last_row) {
    const double inv = 1.0 / g->cell;
    // Takes the cell that holds the left edge. With origin 0, cell 1, x = 3.5 and r = 1 this is
    // trunc(2.5) = 2.
    const std::int32_t c0 = clamp_index(std::trunc((x - r - g->origin_x) * inv), g->columns);
    const std::int32_t r0 = clamp_index(std::trunc((y - r - g->origin_y) * inv), g->rows);
    // The double negation gives one more than the truncated right edge: for the same numbers 1 -
    // trunc(-4.5) = 5, one column beyond the cell that holds 4.5. The clamp then keeps it inside
    // the grid.
    const std::int32_t c1 = clamp_index(1.0 - std::trunc(-(x + r - g->origin_x) * inv), g->columns);
    const std::int32_t r1 = clamp_index(1.0 - std::trunc(-(y + r - g->origin_y) * inv), g->rows);
    // A square wholly outside the box has been clamped onto the border cells and is not empty.
    // This test catches a negative r that turns the range round; the four outputs then stay unset.
    if (c1 < c0 || r1 < r0) return -1;
    *first_col = c0;
    *last_col = c1;
    *first_row = r0;
    *last_row = r1;
    return 1;
}

// The first label in a cell keeps it. If label 1 holds columns 2 to 5 and label 2 is marked over 4
// to 7, columns 4 and 5 stay 1, columns 6 and 7 become 2, and the two labels are recorded as
// neighbours. On -1 the cells marked so far remain.
int label_grid_mark(label_grid* g, double x, double y, double r, std::int32_t label) {
    std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (label_grid_cell_range(g, x, y, r, &c0, &c1, &r0, &r1) < 0) return 1;
    for (std::int32_t row = r0; row <= r1; ++row) {
        for (std::int32_t col = c0; col <= c1; ++col) {
            std::int32_t& cell = g->cells[row][col];
            if (cell == 0) {
                cell = label;
            } else if (cell != label) {
                // The contact is stored in both lists, because flooding follows a list only from
                // the label that owns it. The lookup before each insertion keeps repeated contact
                // over many cells from filling the lists with duplicates.
                const std::int32_t other = cell;
                if (label_grid_has_neighbour(g, other, label) == 0 &&
                    label_grid_add_neighbour(g, other, label) < 0)
                    return -1;
                if (label_grid_has_neighbour(g, label, other) == 0 &&
                    label_grid_add_neighbour(g, label, other) < 0)
                    return -1;
            }
        }
    }
    return 1;
}

// Does not look for duplicates; label_grid_mark asks label_grid_has_neighbour first.
int label_grid_add_neighbour(label_grid* g, std::int32_t label, std::int32_t other) {
    if (!label_ok(g, label)) return -1;
    label_grid_label& rec = g->labels[label];
    const std::int32_t k = rec.neighbour_count;
    if (k < label_grid_inline_neighbours) {
        rec.neighbour[k] = other;
        ++rec.neighbour_count;
        return 1;
    }
    // A block is needed just when the count reaches a multiple of five: the sixth neighbour (k =
    // 5) opens the first block, the eleventh (k = 10) the second.
    if (k % label_grid_inline_neighbours == 0) {
        const std::int32_t fresh = take_block(g);
        if (fresh == 0) return -1;
        // A block handed out again after label_grid_clear still holds its old link and neighbours,
        // so it is emptied before use.
        g->blocks[fresh] = label_grid_block{};
        if (rec.first_block == 0) {
            rec.first_block = fresh;
        } else {
            std::int32_t tail = rec.first_block;
            while (g->blocks[tail].next != 0) tail = g->blocks[tail].next;
            g->blocks[tail].next = fresh;
        }
    }
    // slot resolved after a possible reallocation of the block array
    auto* slot = const_cast<std::int32_t*>(neighbour_at(g, rec, k));
    if (slot == nullptr) return -1;
    *slot = other;
    // The count rises only after the slot is written, so a failed insertion leaves the list at its
    // old length.
    ++rec.neighbour_count;
    return 1;
}

int label_grid_has_neighbour(const label_grid* g, std::int32_t label, std::int32_t other) {
    if (!label_ok(g, label)) return 0;
    const label_grid_label& rec = g->labels[label];
    for (std::int32_t k = 0; k < rec.neighbour_count; ++k) {
        const std::int32_t* n = neighbour_at(g, rec, k);
        if (n != nullptr && *n == other) return 1;
    }
    return 0;
}

// Run after marking is complete. For labels 1-2-3 touching in a row and 4 alone, starting from a
// count of 0, labels 1 to 3 get group 1 and label 4 gets group 2. The flood may also reach labels
// outside first to last.
void label_grid_group(label_grid* g, std::int32_t first, std::int32_t last) {
    if (g == nullptr || g->labels == nullptr) return;
    first = std::max<std::int32_t>(first, 0);
    last = std::min<std::int32_t>(last, g->label_slots - 1);
    for (std::int32_t l = first; l <= last; ++l) {
        if (g->labels[l].group != 0) continue;
        ++g->group_count;
        label_grid_flood(g, l, g->group_count);
    }
}

// The group must not be 0: that value means "ungrouped", so spread would report a change for ever.
void label_grid_flood(label_grid* g, std::int32_t label, std::int32_t group) {
    if (!label_ok(g, label) || g->labels[label].group != 0) return;
    g->labels[label].group = group;
    spread(g, label, group);
    bool changed = true;
    // One pass carries the group upward through rising slots, while falling slots may need more
    // passes. From label 3 in a row 3-2-1, label 2 is set first, then 1 in the first pass, and the
    // second pass changes nothing. Each pass that changes something uses up ungrouped labels, so
    // the loop ends.
    while (changed) {
        changed = false;
        for (std::int32_t s = 0; s < g->label_slots; ++s)
            if (g->labels[s].group == group && spread(g, s, group)) changed = true;
    }
}

// Must run once per marking and after grouping, since a second run would read the group numbers as
// labels.
void label_grid_apply_groups(label_grid* g) {
    if (g == nullptr || g->labels == nullptr) return;
    for (std::int32_t r = 0; r < g->rows; ++r)
        for (std::int32_t c = 0; c < g->columns; ++c) {
            std::int32_t& cell = g->cells[r][c];
            if (cell > 0 && cell < g->label_slots) cell = g->labels[cell].group;
        }
}

// Both grids must hold group numbers in their cells by now. All memory is obtained before the
// first write to current, so a result of -1 leaves current unchanged.
int label_grid_match(label_grid* current, const label_grid* previous) {
    if (current == nullptr || previous == nullptr) return -1;
    // sized to hold every group number either grid can carry, so no index runs past a table
    const std::int64_t size = std::max<std::int64_t>(
        {current->label_slots, static_cast<std::int64_t>(current->group_count) + 1,
         static_cast<std::int64_t>(previous->group_count) + 1});
    std::vector<std::int32_t> prev_to_cur;
    std::vector<std::int32_t> cur_to_prev;
    if (!capacity_reserve(prev_to_cur, static_cast<std::size_t>(size)) ||
        !capacity_reserve(cur_to_prev, static_cast<std::size_t>(size)))
        return -1;
    prev_to_cur.assign(static_cast<std::size_t>(size), 0);
    cur_to_prev.assign(static_cast<std::size_t>(size), 0);
    const std::int32_t rows = std::min(current->rows, previous->rows);
    const std::int32_t cols = std::min(current->columns, previous->columns);
    auto in = [&](std::int32_t v) { return v > 0 && v < size; };
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < cols; ++c) {
            const std::int32_t a = current->cells[r][c];
            const std::int32_t b = previous->cells[r][c];
            if (!in(a) || !in(b)) continue;
            // In both tables 0 means no partner seen, a positive value the only partner so far,
            // and -1 more than one. A -1 is final, because it equals no later group number.
            std::int32_t& pc = prev_to_cur[b];
            if (pc == 0) pc = a; else if (pc != a) pc = -1;
            std::int32_t& cp = cur_to_prev[a];
            if (cp == 0) cp = b; else if (cp != b) cp = -1;
        }
    // renumber all groups at once, so a number taken by one group is not renumbered again
    std::vector<std::int32_t> renumber;
    if (!capacity_reserve(renumber, static_cast<std::size_t>(size))) return -1;
    renumber.resize(static_cast<std::size_t>(size));
    for (std::int32_t a = 0; a < size; ++a) {
        const std::int32_t b = cur_to_prev[a];
        // A number is taken over only if each group has the other as its sole partner. If 4 lies
        // only over previous 2, and 2 only under 4, then 4 becomes 2. If 4 and 5 both lie over 2,
        // its entry is -1 and both keep their numbers.
        renumber[a] = (a > 0 && b > 0 && prev_to_cur[b] == a) ? b : a;
    }
    if (current->labels != nullptr)
        for (std::int32_t s = 0; s < current->label_slots; ++s) {
            std::int32_t& grp = current->labels[s].group;
            if (in(grp)) grp = renumber[grp];
        }
    // Covers the whole current grid and not just the overlap, so a group has the same number in
    // all its cells.
    for (std::int32_t r = 0; r < current->rows; ++r)
        for (std::int32_t c = 0; c < current->columns; ++c) {
            std::int32_t& cell = current->cells[r][c];
            if (in(cell)) cell = renumber[cell];
        }
    return 1;
}

// Compares cells by row and column index and does not look at the origins, so both grids must be
// laid over the same box with the same cell size.
int label_grid_cells_overlap(const label_grid* a, const label_grid* b) {
    if (a == nullptr || b == nullptr) return 0;
    const std::int32_t rows = std::min(a->rows, b->rows);
    const std::int32_t cols = std::min(a->columns, b->columns);
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < cols; ++c)
            if (a->cells[r][c] != 0 && b->cells[r][c] != 0) return 1;
    return 0;
}

}  // namespace tarnwick
