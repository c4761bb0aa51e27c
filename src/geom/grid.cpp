// Bucket grids, height grids, square segment grids and dynarrays.
#include "geom/grid.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/cell_bins.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Row and column ranges of a box widened by a margin.
struct cell_range {
    std::int32_t row0, col0, row1, col1;
};

template <class G>
cell_range covered_cells(const G& grid, double xmin, double ymin, double xmax, double ymax,
                         double margin) {
    return cell_range{grid_cell_index(ymin - margin, grid.y0, grid.cell_height, grid.rows),
                      grid_cell_index(xmin - margin, grid.x0, grid.cell_width, grid.columns),
                      grid_cell_index(ymax + margin, grid.y0, grid.cell_height, grid.rows),
                      grid_cell_index(xmax + margin, grid.x0, grid.cell_width, grid.columns)};
}

// Whether a cell's list lies in the grid's block of filled lists.
bool in_block(const bucket_grid& grid, const std::int32_t* items) {
    if (grid.block == nullptr || items == nullptr) return false;
    const std::less_equal<const std::int32_t*> not_after;
    return not_after(grid.block, items) && !not_after(grid.block + grid.block_slots, items);
}

void bucket_rows_free(const bucket_grid& grid) {
    bucket_cell** const cells = grid.cells;
    if (cells == nullptr) return;
    for (std::int32_t r = 0; r < grid.rows; ++r) {
        if (cells[r] == nullptr) continue;
        for (std::int32_t c = 0; c < grid.columns; ++c) {
            if (!in_block(grid, cells[r][c].items)) sys_free(cells[r][c].items);
        }
        sys_free(cells[r]);
    }
    sys_free(cells);
}

// A hint to back the (untouched) block with large pages where the system offers them: a fill
// of a large model writes tens of megabytes once. Nothing changes in what the block holds, and
// a refused hint is no failure.
void advise_large_pages(void* block, std::size_t bytes) { platform_advise_large_block(block, bytes); }

}  // namespace

// The arguments of a block fill and a copy of the item boxes it read, so that a caller asking
// for the same fill again can keep the grid: the copy, not the places of the arrays, shows that
// their boxes are still the ones the lists were made from.
struct bucket_grid_source {
    std::int32_t n;
    vec3 lower, upper;
    double margin;
    const vec3* item_lower;
    const vec3* item_upper;
    vec3* boxes;  // the n lower boxes, then the n upper ones
};

namespace {

void source_free(bucket_grid* grid) {
    if (grid->source == nullptr) return;
    sys_free(grid->source->boxes);
    sys_free(grid->source);
    grid->source = nullptr;
}

// Keeps what the block fill entered. The copy is a memo, not part of the grid: it goes past
// the allocation countdown, and without memory for it the grid is only kept no copy of.
void source_keep(bucket_grid* grid, std::int32_t n, const vec3& lower, const vec3& upper,
                 const vec3* item_lower, const vec3* item_upper, double margin) {
    const std::size_t bytes = capacity_bytes(2 * static_cast<std::int64_t>(n), sizeof(vec3));
    if (bytes == 0) return;
    auto* source = static_cast<bucket_grid_source*>(mem_alloc_zero(sizeof(bucket_grid_source)));
    if (source == nullptr) return;
    source->boxes = static_cast<vec3*>(mem_realloc(nullptr, bytes));
    if (source->boxes == nullptr) {
        sys_free(source);
        return;
    }
    advise_large_pages(source->boxes, bytes);
    const std::size_t half = bytes / 2;
    std::memcpy(source->boxes, item_lower, half);
    std::memcpy(source->boxes + n, item_upper, half);
    *source = bucket_grid_source{n, lower, upper, margin, item_lower, item_upper, source->boxes};
    grid->source = source;
}

bool same_bits(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

void seggrid_rows_free(int_list*** cells, std::int32_t rows, std::int32_t columns) {
    if (cells == nullptr) return;
    for (std::int32_t r = 0; r < rows; ++r) {
        if (cells[r] == nullptr) continue;
        for (std::int32_t c = 0; c < columns; ++c) (void)int_list_free(cells[r][c]);
        sys_free(cells[r]);
    }
    sys_free(cells);
}

// Side of the square segment grid: 1 for no items, else the least i >= 2 with i^2 > sqrt(n),
// at most 30.
std::int32_t seggrid_side(std::int32_t n) {
    if (n <= 0) return 1;
    const double root = std::sqrt(static_cast<double>(n));
    std::int32_t side = 2;
    while (side < seggrid_max_side && static_cast<double>(side) * side <= root) ++side;
    return side;
}

int dynarray_grow(dynarray* array) {
    const std::int32_t grown = capacity_grow_half(array->capacity);
    if (grown < 0) return -1;
    void* raw = array->items;
    if (!capacity_realloc_bytes(&raw, grown, static_cast<std::size_t>(array->size))) return -1;
    array->items = static_cast<unsigned char*>(raw);
    array->capacity = grown;
    return 1;
}

// Gives a cell's list memory of its own with room for capacity items (at least its count), the
// items copied over; the list it had stays where it was. false when memory runs out.
bool list_to_own(bucket_cell* cell, std::int32_t capacity) {
    std::int32_t* own = nullptr;
    if (capacity < 0 || !capacity_realloc(&own, capacity)) return false;
    if (cell->count > 0) std::memcpy(own, cell->items, static_cast<std::size_t>(cell->count) * sizeof(std::int32_t));
    cell->items = own;
    cell->capacity = capacity;
    return true;
}

}  // namespace

void seg2_bbox(const void* item, double box[4]) {
    const auto* s = static_cast<const seg2*>(item);
    box[0] = s->x1 < s->x2 ? s->x1 : s->x2;
    box[1] = s->y1 < s->y2 ? s->y1 : s->y2;
    box[2] = s->x1 < s->x2 ? s->x2 : s->x1;
    box[3] = s->y1 < s->y2 ? s->y2 : s->y1;
}

std::int32_t grid_cell_index(double v, double origin, double cell_size, std::int32_t count) {
    const double cell = (v - origin) / cell_size;
    // Truncation toward zero followed by clamping to [0, count - 1]; written on the double so
    // that coordinates far outside the box (or no number at all) never reach the conversion.
    if (!(cell >= 1.0)) return 0;
    if (cell >= static_cast<double>(count)) return count > 0 ? count - 1 : 0;
    return static_cast<std::int32_t>(cell);
}

bucket_grid* bucket_grid_new(std::int32_t rows, std::int32_t columns, std::int32_t cell_capacity) {
    if (rows <= 0 || columns <= 0) return nullptr;
    if (cell_capacity < 0) cell_capacity = 0;
    auto* grid = static_cast<bucket_grid*>(mem_alloc_zero(sizeof(bucket_grid)));
    if (grid == nullptr) return nullptr;
    grid->rows = rows;
    grid->columns = columns;
    grid->cells = capacity_alloc<bucket_cell*>(rows);
    bool ok = grid->cells != nullptr;
    for (std::int32_t r = 0; ok && r < rows; ++r) {
        grid->cells[r] = capacity_alloc<bucket_cell>(columns);
        ok = grid->cells[r] != nullptr;
        for (std::int32_t c = 0; ok && c < columns; ++c) {
            bucket_cell& cell = grid->cells[r][c];
            cell.items = capacity_alloc<std::int32_t>(cell_capacity);
            cell.capacity = cell_capacity;
            ok = cell.items != nullptr;
        }
    }
    if (!ok) {
        bucket_grid_free(grid);
        return nullptr;
    }
    return grid;
}

void bucket_grid_free(bucket_grid* grid) {
    if (grid == nullptr) return;
    cell_bins_detach(grid);
    source_free(grid);
    bucket_rows_free(*grid);
    sys_free(grid->block);
    sys_free(grid);
}

int bucket_grid_append(bucket_grid* grid, std::int32_t row, std::int32_t column,
                       std::int32_t value) {
    if (grid == nullptr || grid->cells == nullptr || row < 0 || row >= grid->rows || column < 0 ||
        column >= grid->columns)
        return -1;
    // The index inside the cells and the fill's record describe the lists as they were.
    if (grid->bins != nullptr) cell_bins_detach(grid);
    source_free(grid);
    bucket_cell& cell = grid->cells[row][column];
    if (in_block(*grid, cell.items)) {
        // A list of the block has no room beyond its count: it moves to memory of its own, with
        // the room its capacity promises (or the doubled capacity when it is full).
        const std::int32_t capacity = cell.count >= cell.capacity ? capacity_grow_double(cell.capacity) : cell.capacity;
        if (!list_to_own(&cell, capacity)) return -1;
    }
    if (cell.count >= cell.capacity) {
        // A cell made with capacity 0 starts at 1, so that doubling always makes room.
        const std::int32_t grown = capacity_grow_double(cell.capacity);
        if (grown < 0 || !capacity_realloc(&cell.items, grown)) return -1;
        cell.capacity = grown;
    }
    cell.items[cell.count++] = value;
    return 1;
}

bucket_cell* bucket_grid_cell(const bucket_grid* grid, double x, double y) {
    if (grid == nullptr || grid->cells == nullptr) return nullptr;
    const std::int32_t r = grid_cell_index(y, grid->y0, grid->cell_height, grid->rows);
    const std::int32_t c = grid_cell_index(x, grid->x0, grid->cell_width, grid->columns);
    return &grid->cells[r][c];
}

namespace {

// bucket_grid_fill, with the lists of the cells that receive items in memory of their own
// each, or (one_block) all in one new block of the grid.
int fill_cells(bucket_grid* grid, std::int32_t n, const vec3& lower, const vec3& upper, const vec3* item_lower,
               const vec3* item_upper, double margin, bool one_block) {
    if (grid == nullptr) return -1;
    cell_bins_detach(grid);
    source_free(grid);
    grid->x0 = lower.x;
    grid->y0 = lower.y;
    grid->x1 = upper.x;
    grid->y1 = upper.y;
    grid->cell_height = (upper.y - lower.y) / grid->rows;
    grid->cell_width = (upper.x - lower.x) / grid->columns;
    if (n > 0 && (item_lower == nullptr || item_upper == nullptr)) return -1;
    if (n <= 0) return 1;
    if (grid->cells == nullptr) return -1;
    // Two passes: count what each cell receives, give every cell that receives items the
    // capacity that doubling at each full append would have reached, then enter the items. The
    // lists and capacities come out as with one append per item, without the repeated
    // reallocations. The counts are summed from a difference table: each item adds 1 at the
    // first row and column of its block of cells and takes it away again past the last ones,
    // so that the running sums over rows and columns give every cell's count at one step per
    // item.
    const std::int32_t rows = grid->rows;
    const std::int32_t columns = grid->columns;
    const auto ranges_of = [&](std::int32_t i) {
        return covered_cells(*grid, item_lower[i].x, item_lower[i].y, item_upper[i].x, item_upper[i].y,
                             margin);
    };
    // The counts come from the same allocator as the cells: running out of memory here is the
    // fill's own failure, as running out while growing a cell is.
    const std::int64_t table = (static_cast<std::int64_t>(rows) + 1) * (static_cast<std::int64_t>(columns) + 1);
    if (table > std::numeric_limits<std::int32_t>::max()) return -1;
    const mem_owner<std::int64_t> wanted_block{capacity_alloc<std::int64_t>(static_cast<std::int32_t>(table))};
    if (!wanted_block) return -1;
    std::int64_t* const wanted = wanted_block.get();
    const auto stride = static_cast<std::size_t>(columns) + 1;
    const auto at = [stride](std::int32_t r, std::int32_t c) {
        return static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c);
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const cell_range cr = ranges_of(i);
        if (cr.row0 > cr.row1 || cr.col0 > cr.col1) continue;
        ++wanted[at(cr.row0, cr.col0)];
        --wanted[at(cr.row0, cr.col1 + 1)];
        --wanted[at(cr.row1 + 1, cr.col0)];
        ++wanted[at(cr.row1 + 1, cr.col1 + 1)];
    }
    const auto capacity_for = [](std::int32_t capacity, std::int64_t need) {
        while (capacity >= 0 && capacity < need) capacity = capacity_grow_double(capacity);
        return capacity;
    };
    // A list already in the block of an earlier fill moves to the new block too, so that the
    // earlier block can go.
    const auto to_block = [&](std::int32_t r, std::int32_t c) {
        return wanted[at(r, c)] > 0 || in_block(*grid, grid->cells[r][c].items);
    };
    std::int64_t block_entries = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int64_t along = 0;  // running sum along the row
        for (std::int32_t c = 0; c < columns; ++c) {
            along += wanted[at(r, c)];
            const std::int64_t above = r > 0 ? wanted[at(r - 1, c)] : 0;
            wanted[at(r, c)] = along + above;  // now the cell's count
            bucket_cell& cell = grid->cells[r][c];
            const std::int64_t need = cell.count + wanted[at(r, c)];
            const std::int32_t capacity = capacity_for(cell.capacity, need);
            if (capacity < 0) return -1;
            if (one_block) {
                if (to_block(r, c)) block_entries += need;
            } else if (wanted[at(r, c)] > 0 && in_block(*grid, cell.items)) {
                // A list of an earlier block has no room beyond its count.
                if (!list_to_own(&cell, capacity)) return -1;
            } else if (capacity != cell.capacity) {
                if (!capacity_realloc(&cell.items, capacity)) return -1;
                cell.capacity = capacity;
            }
        }
    }
    // The block's every slot is written below (the lists moved in, then the items), so it is
    // taken without zeroing, and untouched, so that large pages can still back it.
    mem_owner<std::int32_t> block{nullptr};
    if (block_entries > 0) {
        const std::size_t bytes = capacity_bytes(block_entries, sizeof(std::int32_t));
        if (bytes == 0 || alloc_fault_hit()) return -1;
        block.reset(static_cast<std::int32_t*>(mem_realloc(nullptr, bytes)));
        if (!block) return -1;
        advise_large_pages(block.get(), bytes);
    }
    // Each cell's next free slot, kept apart from the cells: a store into a list could
    // otherwise be the cell's count, which would then be read back at every entry. It comes
    // from the cells' allocator too.
    const mem_owner<std::int32_t*> slot_block{capacity_alloc<std::int32_t*>(rows * columns)};
    if (!slot_block) return -1;
    std::int32_t** const next_slot = slot_block.get();
    const auto cell_at = [columns](std::int32_t r, std::int32_t c) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c);
    };
    std::int32_t* place = block.get();
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            bucket_cell& cell = grid->cells[r][c];
            if (block_entries > 0 && to_block(r, c)) {
                if (cell.count > 0)
                    std::memcpy(place, cell.items, static_cast<std::size_t>(cell.count) * sizeof(std::int32_t));
                if (!in_block(*grid, cell.items)) sys_free(cell.items);
                cell.items = place;
                cell.capacity = capacity_for(cell.capacity, cell.count + wanted[at(r, c)]);
                place += cell.count + wanted[at(r, c)];
            }
            next_slot[cell_at(r, c)] = cell.items + cell.count;
        }
    }
    if (block_entries > 0) {
        sys_free(grid->block);
        grid->block = block.release();
        grid->block_slots = static_cast<std::size_t>(block_entries);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const cell_range cr = ranges_of(i);
        for (std::int32_t r = cr.row0; r <= cr.row1; ++r) {
            std::int32_t** const slots = next_slot + cell_at(r, 0);
            for (std::int32_t c = cr.col0; c <= cr.col1; ++c) *slots[c]++ = i;
        }
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            bucket_cell& cell = grid->cells[r][c];
            cell.count = static_cast<std::int32_t>(next_slot[cell_at(r, c)] - cell.items);
        }
    }
    // The copy is kept where it costs less to write than the lists it can spare a second fill
    // of: a grid whose cells hold each item a few times is cheaper to fill again than to check.
    if (one_block && block_entries * static_cast<std::int64_t>(sizeof(std::int32_t)) >=
                         2 * static_cast<std::int64_t>(n) * static_cast<std::int64_t>(sizeof(vec3)))
        source_keep(grid, n, lower, upper, item_lower, item_upper, margin);
    return 1;
}

}  // namespace

int bucket_grid_fill(bucket_grid* grid, const void* /*unused*/, std::int32_t n, const vec3& lower,
                     const vec3& upper, const vec3* item_lower, const vec3* item_upper,
                     double margin) {
    return fill_cells(grid, n, lower, upper, item_lower, item_upper, margin, false);
}

int bucket_grid_fill_block(bucket_grid* grid, std::int32_t n, const vec3& lower, const vec3& upper,
                           const vec3* item_lower, const vec3* item_upper, double margin) {
    return fill_cells(grid, n, lower, upper, item_lower, item_upper, margin, true);
}

bool bucket_grid_same_fill(const bucket_grid* grid, std::int32_t n, const vec3& lower, const vec3& upper,
                           const vec3* item_lower, const vec3* item_upper, double margin) {
    if (grid == nullptr || grid->source == nullptr || n <= 0) return false;
    const bucket_grid_source& s = *grid->source;
    if (s.n != n || s.item_lower != item_lower || s.item_upper != item_upper) return false;
    if (!same_bits(&s.lower, &lower, sizeof lower) || !same_bits(&s.upper, &upper, sizeof upper) ||
        !same_bits(&s.margin, &margin, sizeof margin))
        return false;
    const std::size_t half = static_cast<std::size_t>(n) * sizeof(vec3);
    return same_bits(s.boxes, item_lower, half) && same_bits(s.boxes + n, item_upper, half);
}

height_grid* hgrid_new(double cell_size, const vec3& lower, const vec3& upper) {
    auto* grid = static_cast<height_grid*>(mem_alloc_zero(sizeof(height_grid)));
    if (grid == nullptr) return nullptr;
    grid->x0 = lower.x;
    grid->y0 = lower.y;
    grid->cell_size = cell_size;
    grid->base_height = hgrid_base_height;
    if (std::fabs(cell_size) < hgrid_min_cell) return grid;
    // Node counts along each axis; 0 or less (or no number) becomes 1, a count beyond the
    // int32 range is refused as out of memory.
    const auto nodes = [](double extent, double cell) -> std::int64_t {
        const double n = std::trunc(extent / cell) + 1.0;
        if (!(n >= 1.0)) return 1;
        if (n > 2147483647.0) return -1;
        return static_cast<std::int64_t>(n);
    };
    const std::int64_t rows = nodes(upper.y - lower.y, cell_size);
    const std::int64_t columns = nodes(upper.x - lower.x, cell_size);
    if (rows < 0 || columns < 0) {
        sys_free(grid);
        return nullptr;
    }
    grid->heights = capacity_alloc<double*>(static_cast<std::int32_t>(rows));
    if (grid->heights == nullptr) {
        sys_free(grid);
        return nullptr;
    }
    grid->rows = static_cast<std::int32_t>(rows);
    grid->columns = static_cast<std::int32_t>(columns);
    for (std::int32_t r = 0; r < grid->rows; ++r) {
        // Zeroed rather than left undefined: the filling code writes every node anyway.
        grid->heights[r] = capacity_alloc<double>(grid->columns);
        if (grid->heights[r] == nullptr) {
            hgrid_free(grid);
            return nullptr;
        }
    }
    return grid;
}

int hgrid_cell_range(const height_grid* grid, pt2 lower, pt2 upper, std::int32_t range[4]) {
    if (grid == nullptr || grid->rows <= 0 || grid->columns <= 0) return -1;
    const double k = 1.0 / grid->cell_size;
    const auto clamp = [](double v, std::int32_t count) -> std::int32_t {
        if (!(v >= 0.0)) return 0;
        if (v >= static_cast<double>(count - 1)) return count - 1;
        return static_cast<std::int32_t>(v);
    };
    range[0] = clamp(std::trunc((lower.x - grid->x0) * k), grid->columns);
    range[1] = clamp(std::trunc((lower.y - grid->y0) * k), grid->rows);
    range[2] = clamp(1.0 - std::trunc(-(upper.x - grid->x0) * k), grid->columns);
    range[3] = clamp(1.0 - std::trunc(-(upper.y - grid->y0) * k), grid->rows);
    return (range[2] < range[0] || range[3] < range[1]) ? -1 : 1;
}

void hgrid_free(height_grid* grid) {
    if (grid == nullptr) return;
    if (grid->heights != nullptr) {
        for (std::int32_t r = 0; r < grid->rows; ++r) sys_free(grid->heights[r]);
        sys_free(grid->heights);
    }
    bucket_grid_free(grid->buckets);
    sys_free(grid);
}

seggrid* seggrid_build(const void* first, std::size_t stride, std::int32_t count, double margin,
                       seggrid_box_fn box) {
    if (box == nullptr || (count > 0 && first == nullptr)) return nullptr;
    if (count < 0) count = 0;
    auto* grid = static_cast<seggrid*>(mem_alloc_zero(sizeof(seggrid)));
    if (grid == nullptr) return nullptr;
    const std::int32_t side = seggrid_side(count);
    grid->rows = grid->columns = side;
    grid->cells = capacity_alloc<int_list**>(side);
    bool ok = grid->cells != nullptr;
    for (std::int32_t r = 0; ok && r < side; ++r) {
        grid->cells[r] = capacity_alloc<int_list*>(side);
        ok = grid->cells[r] != nullptr;
        for (std::int32_t c = 0; ok && c < side; ++c) {
            grid->cells[r][c] = int_list_new(seggrid_cell_capacity);
            ok = grid->cells[r][c] != nullptr;
        }
    }
    if (!ok) {
        seggrid_free(grid);
        return nullptr;
    }
    const auto* base = static_cast<const unsigned char*>(first);
    // Item boxes are computed once; with no items the grid box stays at the origin.
    std::vector<double> boxes;
    try {
        boxes.resize(static_cast<std::size_t>(count) * 4);
    } catch (...) {
        seggrid_free(grid);
        return nullptr;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        double* b = &boxes[static_cast<std::size_t>(i) * 4];
        box(base + static_cast<std::size_t>(i) * stride, b);
        if (i == 0 || b[0] < grid->x0) grid->x0 = b[0];
        if (i == 0 || b[1] < grid->y0) grid->y0 = b[1];
        if (i == 0 || b[2] > grid->x1) grid->x1 = b[2];
        if (i == 0 || b[3] > grid->y1) grid->y1 = b[3];
    }
    grid->cell_height = (grid->y1 - grid->y0) / side;
    grid->cell_width = (grid->x1 - grid->x0) / side;
    for (std::int32_t i = 0; i < count; ++i) {
        const double* b = &boxes[static_cast<std::size_t>(i) * 4];
        const cell_range cr = covered_cells(*grid, b[0], b[1], b[2], b[3], margin);
        for (std::int32_t r = cr.row0; r <= cr.row1; ++r) {
            for (std::int32_t c = cr.col0; c <= cr.col1; ++c) {
                if (int_list_push(grid->cells[r][c], i) < 0) {
                    seggrid_free(grid);
                    return nullptr;
                }
            }
        }
    }
    return grid;
}

int_list* seggrid_cell_at(const seggrid* grid, double x, double y) {
    if (grid == nullptr || grid->cells == nullptr) return nullptr;
    const std::int32_t r = grid_cell_index(y, grid->y0, grid->cell_height, grid->rows);
    const std::int32_t c = grid_cell_index(x, grid->x0, grid->cell_width, grid->columns);
    return grid->cells[r][c];
}

void seggrid_box_cells(const seggrid* grid, const double box[4], double margin,
                       std::int32_t cells[4]) {
    const cell_range cr = covered_cells(*grid, box[0], box[1], box[2], box[3], margin);
    cells[0] = cr.row0;
    cells[1] = cr.col0;
    cells[2] = cr.row1;
    cells[3] = cr.col1;
}

void seggrid_free(seggrid* grid) {
    if (grid == nullptr) return;
    seggrid_rows_free(grid->cells, grid->rows, grid->columns);
    sys_free(grid);
}

dynarray* dynarray_new(std::int32_t capacity, std::int32_t element_size) {
    if (element_size <= 0) return nullptr;
    if (capacity <= dynarray_min_capacity) capacity = dynarray_min_capacity;
    auto* array = static_cast<dynarray*>(mem_alloc_zero(sizeof(dynarray)));
    if (array == nullptr) return nullptr;
    const std::size_t bytes = capacity_bytes(capacity, static_cast<std::size_t>(element_size));
    array->items = bytes == 0 ? nullptr : static_cast<unsigned char*>(mem_alloc_zero(bytes));
    if (array->items == nullptr) {
        sys_free(array);
        return nullptr;
    }
    array->capacity = capacity;
    array->size = element_size;
    return array;
}

void dynarray_free(dynarray* array) {
    if (array == nullptr) return;
    sys_free(array->items);
    sys_free(array);
}

int dynarray_append(dynarray* array, const void* element) {
    return array == nullptr ? -1 : dynarray_append_sized(array, element, array->size);
}

int dynarray_append_sized(dynarray* array, const void* element, std::int32_t size) {
    if (array == nullptr || array->items == nullptr || element == nullptr || size <= 0 ||
        size > array->size)
        return -1;
    const auto usize = static_cast<std::size_t>(size);
    if (array->count >= array->capacity) {
        // The element may lie inside the array that the growth moves: keep a copy first.
        std::vector<unsigned char> held;
        try {
            held.assign(static_cast<const unsigned char*>(element),
                        static_cast<const unsigned char*>(element) + usize);
        } catch (...) {
            return -1;
        }
        if (dynarray_grow(array) < 0) return -1;
        std::memcpy(array->items + static_cast<std::size_t>(array->count) * array->size,
                    held.data(), usize);
    } else {
        std::memcpy(array->items + static_cast<std::size_t>(array->count) * array->size, element,
                    usize);
    }
    ++array->count;
    return 1;
}

int dynarray_append_ok(dynarray* array, const void* element, std::int32_t size) {
    return dynarray_append_sized(array, element, size) == 1 ? 1 : 0;
}

void* dynarray_get(const dynarray* array, std::int32_t index) {
    if (array == nullptr || index < 0 || index >= array->count) return nullptr;
    return array->items + static_cast<std::size_t>(index) * array->size;
}

int dynarray_copy_out(const dynarray* array, void* out, std::int32_t index) {
    const void* element = dynarray_get(array, index);
    if (element == nullptr || out == nullptr) return 0;
    std::memcpy(out, element, static_cast<std::size_t>(array->size));
    return 1;
}

void dynarray_remove_at(dynarray* array, std::int32_t index) {
    if (array == nullptr || index < 0 || index >= array->count) return;
    const auto size = static_cast<std::size_t>(array->size);
    std::memmove(array->items + static_cast<std::size_t>(index) * size,
                 array->items + static_cast<std::size_t>(index + 1) * size,
                 static_cast<std::size_t>(array->count - index - 1) * size);
    --array->count;
}

int dynarray_pop(dynarray* array, void* out, std::int32_t size) {
    if (array == nullptr || array->count <= 0 || out == nullptr) return 0;
    const std::int32_t n = size < array->size ? (size < 0 ? 0 : size) : array->size;
    std::memcpy(out, array->items + static_cast<std::size_t>(array->count - 1) * array->size,
                static_cast<std::size_t>(n));
    --array->count;
    return 1;
}

dynarray* dynarray_clear(dynarray* array) {
    if (array != nullptr) array->count = 0;
    return array;
}

}  // namespace tarnwick
