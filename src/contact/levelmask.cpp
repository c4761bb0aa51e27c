// Level masks, seed lists, region labelling, integer grids with their 8-neighbour walks, and
// the integer stack the walks run on. The walks push (column, row) pairs and pop them in
// reverse; a cell may be pushed more than once and is then simply visited again.
#include "contact/levelmask.h"

#include <algorithm>
#include <type_traits>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// Turns a height net at a level z into a mask of cells, cut down on request to the regions that
// hold a seed. The net's own routine marks the mask, the mask is copied into an integer grid, each
// seed floods its region with its number, and the numbers then decide which cells stay free. Both
// the fill and the replace run on one walk with an explicit stack in place of recursion, so a
// large region cannot exhaust the call stack. Creating functions release what they had already
// taken and give back null when an allocation fails.
template <class T>
void rows_free(T** rows, std::int32_t n) {
    if (rows == nullptr) return;
    for (std::int32_t i = 0; i < n; ++i) sys_free(rows[i]);
    sys_free(rows);
}

// Each row is an allocation of its own, so freeing needs the row count as well as the pointer.
// When row 3 fails, rows 0 to 2 and the pointer array are freed before null goes back.
template <class T>
T** rows_new(std::int32_t rows, std::int32_t columns) {
    T** out = capacity_alloc<T*>(rows);
    if (out == nullptr) return nullptr;
    for (std::int32_t i = 0; i < rows; ++i) {
        out[i] = capacity_alloc<T>(columns);
        if (out[i] == nullptr) {
            rows_free(out, i);
            return nullptr;
        }
    }
    return out;
}

// Neighbour offsets (row, column) in push order: right, left, below, above, above-right,
// below-right, below-left, above-left.
constexpr std::int32_t neighbour_rows[8] = {0, 0, 1, -1, -1, 1, 1, -1};
// Both tables are read with the same k and must be changed together: k = 4 pairs row -1 with
// column 1, above-right. The last offset pushed is the first one popped, so the order steers the
// path of a walk but not which cells it reaches.
constexpr std::int32_t neighbour_columns[8] = {1, -1, 0, 0, 1, 1, -1, -1};

bool inside(const intgrid* g, std::int32_t row, std::int32_t column) {
    return row >= 0 && row < g->rows && column >= 0 && column < g->columns;
}

// The column goes in first because the walk pops the row first. If the second push fails, a lone
// column stays on the stack, so the caller has to give the stack up, as walk_region does.
bool push_cell(intstack* stack, std::int32_t row, std::int32_t column) {
    return intstack_push(stack, column) == 1 && intstack_push(stack, row) == 1;
}

// The walk shared by the fill and the replace: every cell holding from that is 8-connected to
// the start gets to. from must differ from to, and the start cell must hold from.
int walk_region(intgrid* g, std::int32_t row, std::int32_t column, std::int32_t from,
                std::int32_t to) {
    intstack_owner stack{intstack_new(intgrid_fill_stack)};
    if (!stack || !push_cell(stack.get(), row, column)) return -1;
    std::int32_t r = 0, c = 0;
    while (intstack_pop(stack.get(), &r) == 1 && intstack_pop(stack.get(), &c) == 1) {
        // The cell is changed when popped, not when pushed. From then on it no longer holds from
        // and cannot be pushed again, which is what ends the walk. Until then several neighbours
        // may push it: a 2 by 2 block of equal cells takes 7 pushes for its 4 cells, so the stack
        // can need more room than the region has cells.
        g->cells[r][c] = to;
        for (int k = 0; k < 8; ++k) {
            const std::int32_t nr = r + neighbour_rows[k];
            const std::int32_t nc = c + neighbour_columns[k];
            // The bounds test has to come before the cell is read. A failed push ends the walk
            // with the cells changed so far left at to.
            if (inside(g, nr, nc) && g->cells[nr][nc] == from && !push_cell(stack.get(), nr, nc))
                return -1;
        }
    }
    return 1;
}

// Gives 0 when at least one cell is counted as free, else -1, so a level with nothing free looks
// the same to the caller as a failure. Without seeds the count is the one the marking routine
// leaves in the mask, which is why it is zeroed first.
template <class Net>
int from_net(const Net* net, const seedlist* seeds, double z, levelmask* mask) {
    if (net == nullptr || mask == nullptr || mask->cells == nullptr) return -1;
    mask->count = 0;
    if constexpr (std::is_same_v<Net, DropNet>)
        (void)dropnet_mark_level(net, z, mask);
    else
        (void)fdropnet_mark_level(net, z, mask);
    if (seeds != nullptr && seeds->count > 0) {
        if (levelmask_label_regions(seeds, mask) < 0) return -1;
        // The marking routine's count covers regions without a seed too, so the free cells are
        // counted again from the labels.
        mask->count = 0;
        for (std::int32_t i = 0; i < mask->rows; ++i) {
            for (std::int32_t j = 0; j < mask->columns; ++j) {
                std::int16_t& c = mask->cells[i][j];
                // Labels run from 1 to the seed count: with 3 seeds, the values 1 to 3 turn back
                // into free cells. Other values become marked, which closes the regions no seed
                // reached, while cells without a height keep their own value.
                if (c >= 1 && c <= seeds->count) {
                    c = level_mask_free;
                    ++mask->count;
                } else if (c != level_mask_no_height) {
                    c = level_mask_marked;
                }
            }
        }
    }
    return mask->rows <= 0 || mask->count == 0 ? -1 : 0;
}

}  // namespace

// The origin is taken from the grid only when one is given; the spacings come from the arguments
// in either case.
levelmask* levelmask_new(const DropNet* grid, std::int32_t rows, std::int32_t columns,
                         double row_spacing, double column_spacing) {
    if (rows < 0 || columns < 0) return nullptr;
    auto* mask = capacity_alloc<levelmask>(1);
    if (mask == nullptr) return nullptr;
    mask->cells = rows_new<std::int16_t>(rows, columns);
    if (mask->cells == nullptr) {
        sys_free(mask);
        return nullptr;
    }
    if (grid != nullptr) {
        mask->x0 = grid->x0;
        mask->y0 = grid->y0;
    }
    mask->rows = rows;
    mask->columns = columns;
    mask->row_spacing = row_spacing;
    mask->column_spacing = column_spacing;
    // A new mask starts fully closed, the opposite of what levelmask_clear leaves.
    for (std::int32_t i = 0; i < rows; ++i) std::fill_n(mask->cells[i], columns, level_mask_marked);
    return mask;
}

int levelmask_clear(levelmask* mask) {
    if (mask == nullptr) return 1;
    for (std::int32_t i = 0; i < mask->rows; ++i)
        std::fill_n(mask->cells[i], mask->columns, level_mask_free);
    // The count has to agree with the cells just written: 4 rows of 5 columns give 20.
    mask->count = mask->rows * mask->columns;
    return 1;
}

int levelmask_free(levelmask* mask) {
    if (mask == nullptr) return 1;
    // The row count stored at creation says how many rows to free, so it must not be changed
    // during the mask's life.
    rows_free(mask->cells, mask->rows);
    sys_free(mask);
    return 1;
}

seedlist* seedlist_new(std::int32_t capacity) {
    // A request below the minimum, negative ones included, is raised to it.
    const std::int32_t n = std::max(capacity, seedlist_min_capacity);
    auto* list = capacity_alloc<seedlist>(1);
    if (list == nullptr) return nullptr;
    list->seeds = capacity_alloc<seed_point>(n);
    if (list->seeds == nullptr) {
        sys_free(list);
        return nullptr;
    }
    list->capacity = n;
    return list;
}

int seedlist_free(seedlist* list) {
    if (list == nullptr) return 0;
    sys_free(list->seeds);
    sys_free(list);
    return 1;
}

// Row and column are not checked against the grid here; labelling later skips a seed that lies
// outside the mask.
int seedlist_add(seedlist* list, const DropNet* grid, std::int32_t row, std::int32_t column,
                 double z) {
    if (list == nullptr || grid == nullptr) return -1;
    if (list->count >= list->capacity) {
        const std::int32_t grown = capacity_grow_double(list->capacity);
        if (grown < 0 || !capacity_realloc(&list->seeds, grown)) return -1;
        // Raised only after the array has grown, so the capacity does not claim room that is not
        // there.
        list->capacity = grown;
    }
    seed_point& s = list->seeds[list->count++];
    s = seed_point{};
    // x follows the column and y the row: with x0 = 10 and a column spacing of 0.5, column 4 lies
    // at x = 12.
    s.x = grid->x0 + column * grid->column_spacing;
    s.y = grid->y0 + row * grid->row_spacing;
    s.z = z;
    s.row = row;
    s.column = column;
    s.flag = 1;
    return 0;
}

// Works on a wider integer copy and writes the mask only at the end, so a failed fill leaves the
// mask as it was.
int levelmask_label_regions(const seedlist* seeds, levelmask* mask) {
    if (seeds == nullptr || mask == nullptr) return 0;
    intgrid_owner grid{intgrid_new(mask->rows, mask->columns)};
    if (!grid) return -1;
    for (std::int32_t i = 0; i < mask->rows; ++i)
        std::copy_n(mask->cells[i], mask->columns, grid->cells[i]);
    for (std::int32_t k = 0; k < seeds->count; ++k) {
        const seed_point& s = seeds->seeds[k];
        // Only a cell still at 0 starts a fill. If seeds 0 and 2 share a region, it gets label 1
        // from the first, and label 3 goes unused.
        if (!inside(grid.get(), s.row, s.column) || grid->cells[s.row][s.column] != 0) continue;
        if (intgrid_flood_fill(grid.get(), s.row, s.column, k + 1) < 0) return -1;
    }
    // Just the positive cells are written back, so zero and negative mask values stay as they are.
    for (std::int32_t i = 0; i < mask->rows; ++i)
        for (std::int32_t j = 0; j < mask->columns; ++j)
            if (grid->cells[i][j] > 0) mask->cells[i][j] = static_cast<std::int16_t>(grid->cells[i][j]);
    return 0;
}

int levelmask_from_dropnet(const DropNet* net, const seedlist* seeds, double z, levelmask* mask) {
    return from_net(net, seeds, z, mask);
}

int levelmask_from_fdropnet(const fDropNet* net, const seedlist* seeds, double z,
                            levelmask* mask) {
    return from_net(net, seeds, z, mask);
}

intstack* intstack_new(std::int32_t capacity) {
    const std::int32_t n = std::max(capacity, intstack_min_capacity);
    auto* stack = capacity_alloc<intstack>(1);
    if (stack == nullptr) return nullptr;
    stack->items = capacity_alloc<std::int32_t>(n);
    if (stack->items == nullptr) {
        sys_free(stack);
        return nullptr;
    }
    stack->capacity = n;
    return stack;
}

// Gives 1 on success and 0 for a null stack or failed growth, unlike the walks, which report
// failure as -1.
int intstack_push(intstack* stack, std::int32_t value) {
    if (stack == nullptr) return 0;
    if (stack->count >= stack->capacity) {
        const std::int32_t grown = capacity_grow_half(stack->capacity);
        // The items are stored without an element type, so the growth call needs the element size.
        if (grown < 0 || !capacity_realloc_bytes(&stack->items, grown, sizeof(std::int32_t)))
            return 0;
        stack->capacity = grown;
    }
    static_cast<std::int32_t*>(stack->items)[stack->count++] = value;
    return 1;
}

int intstack_pop(intstack* stack, std::int32_t* value) {
    // An empty stack gives 0 and leaves *value alone; this is the normal end of a walk.
    if (stack == nullptr || stack->count <= 0) return 0;
    const std::int32_t v = static_cast<std::int32_t*>(stack->items)[--stack->count];
    if (value != nullptr) *value = v;
    return 1;
}

intgrid* intgrid_new(std::int32_t rows, std::int32_t columns) {
    if (rows < 0 || columns < 0) return nullptr;
    auto* grid = capacity_alloc<intgrid>(1);
    if (grid == nullptr) return nullptr;
    grid->cells = rows_new<std::int32_t>(rows, columns);
    if (grid->cells == nullptr) {
        sys_free(grid);
        return nullptr;
    }
    grid->rows = rows;
    grid->columns = columns;
    return grid;
}

int intgrid_free(intgrid* grid) {
    if (grid == nullptr) return 0;
    rows_free(grid->cells, grid->rows);
    sys_free(grid);
    return 1;
}

// Gives 1 both after a fill and when there was nothing to fill; only -1, from the stack, is a
// failure.
int intgrid_flood_fill(intgrid* grid, std::int32_t row, std::int32_t column, std::int32_t label) {
    // A label of 0 would leave the filled cells looking unfilled and walk them forever.
    if (grid == nullptr || label == 0 || !inside(grid, row, column) || grid->cells[row][column] != 0)
        return 1;
    return walk_region(grid, row, column, 0, label);
}

int intgrid_flood_replace(intgrid* grid, std::int32_t row, std::int32_t column, std::int32_t from,
                          std::int32_t to) {
    if (grid == nullptr || from == to || !inside(grid, row, column) ||
        grid->cells[row][column] != from)
        return 1;
    return walk_region(grid, row, column, from, to);
}

// Copies the one connected region around the start cell. The region is first switched to the
// marker, which sets it apart from other cells of equal value: with two separate patches of 2,
// only the patch holding the start reaches the target. The grid must not hold the marker
// beforehand, or those cells would be copied as well.
int intgrid_copy_region(intgrid* grid, std::int32_t row, std::int32_t column, intgrid* target) {
    if (grid == nullptr || target == nullptr || !inside(grid, row, column)) return 1;
    const std::int32_t a = grid->cells[row][column];
    if (intgrid_flood_replace(grid, row, column, a, intgrid_marker) < 0) return -1;
    // The grids may differ in size; only the overlap is copied, and target cells outside the
    // region keep their values.
    const std::int32_t rows = std::min(grid->rows, target->rows);
    const std::int32_t columns = std::min(grid->columns, target->columns);
    for (std::int32_t i = 0; i < rows; ++i)
        for (std::int32_t j = 0; j < columns; ++j)
            if (grid->cells[i][j] == intgrid_marker) target->cells[i][j] = a;
    // Puts the old value back. A failure here gives -1 although the target is already written.
    return intgrid_flood_replace(grid, row, column, intgrid_marker, a);
}

int intgrid_find_set_cell(const intgrid* grid, std::int32_t row, std::int32_t column,
                          std::int32_t* row_out, std::int32_t* column_out) {
    if (grid == nullptr) return 0;
    auto found = [&](std::int32_t i, std::int32_t j) {
        if (row_out != nullptr) *row_out = i;
        if (column_out != nullptr) *column_out = j;
        return 1;
    };
    // The given cell is preferred; if it is outside or 0, the first set cell in row order is
    // taken. The outputs stay untouched when the whole grid is 0.
    if (inside(grid, row, column) && grid->cells[row][column] != 0) return found(row, column);
    for (std::int32_t i = 0; i < grid->rows; ++i)
        for (std::int32_t j = 0; j < grid->columns; ++j)
            if (grid->cells[i][j] != 0) return found(i, j);
    return 0;
}

// The key stands between row and column in the argument list, and all three have the same type, so
// a swap compiles. The cell itself is not tested.
int intgrid_has_neighbour(const intgrid* grid, std::int32_t row, std::int32_t key,
                          std::int32_t column) {
    if (grid == nullptr) return 0;
    for (int k = 0; k < 8; ++k) {
        const std::int32_t r = row + neighbour_rows[k];
        const std::int32_t c = column + neighbour_columns[k];
        if (inside(grid, r, c) && grid->cells[r][c] == key) return 1;
    }
    return 0;
}

// Grows the cells holding 1 by one ring into cells holding 0; other values neither spread nor get
// overwritten. New cells wait as markers so that they do not count as neighbours in the same pass:
// the row 1 0 0 0 becomes 1 1 0 0, where writing 1 at once would fill it to the end.
void intgrid_dilate(intgrid* grid) {
    if (grid == nullptr) return;
    for (std::int32_t i = 0; i < grid->rows; ++i)
        for (std::int32_t j = 0; j < grid->columns; ++j)
            if (grid->cells[i][j] == 0 && intgrid_has_neighbour(grid, i, 1, j) == 1)
                grid->cells[i][j] = intgrid_marker;
    // Only now do the new cells become 1. A marker present before the call would be turned into 1
    // too.
    for (std::int32_t i = 0; i < grid->rows; ++i)
        for (std::int32_t j = 0; j < grid->columns; ++j)
            if (grid->cells[i][j] == intgrid_marker) grid->cells[i][j] = 1;
}

}  // namespace tarnwick
