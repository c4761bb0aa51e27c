// Label grid: a raster of integer labels over an XY box. Paths are burnt into it one label per
// path, touching labels become neighbours, neighbour sets are flooded into groups, and the
// groups of one level are matched against those of the level above so that a region keeps its
// number while it neither splits nor merges.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"

namespace tarnwick {

inline constexpr double label_grid_min_cell = 1e-5;
inline constexpr int label_grid_inline_neighbours = 5;

// Overflow block: next block of the chain (0 = none), then five neighbour labels.
struct label_grid_block {
    std::int32_t next;
    std::int32_t neighbour[label_grid_inline_neighbours];
};
static_assert(sizeof(label_grid_block) == 6 * sizeof(std::int32_t));

// Label record: group (0 = none yet), neighbour count, first overflow block (0 = none), the
// first five neighbours.
struct label_grid_label {
    std::int32_t group;
    std::int32_t neighbour_count;
    std::int32_t first_block;
    std::int32_t neighbour[label_grid_inline_neighbours];
};
static_assert(sizeof(label_grid_label) == 8 * sizeof(std::int32_t));

struct label_grid {
    std::int32_t rows;     // cells along Y, >= 1
    std::int32_t columns;  // cells along X, >= 1
    double origin_x;       // left edge of column 0
    double origin_y;       // lower edge of row 0
    double cell;
    std::int32_t group_count;  // highest group handed out; never reset by clearing
    std::int32_t label_slots;  // labels + 1; slot 0 is "no label"
    std::int32_t block_capacity;
    std::int32_t blocks_used;  // block 0 is never handed out
    label_grid_block* blocks;  // null in a clone
    std::int32_t** cells;      // one array per row
    label_grid_label* labels;  // null in a clone
};

[[nodiscard]] label_grid* label_grid_create(double x_min, double x_max, double y_min, double y_max,
                                            double cell, std::int32_t n);
[[nodiscard]] label_grid* label_grid_clone(const label_grid* g);
void label_grid_copy_cells(label_grid* target, const label_grid* source);
void label_grid_clear(label_grid* g);
void label_grid_free(label_grid* g);
using label_grid_owner = owner<label_grid, label_grid_free>;

// Inclusive cell range of the square of half width r around (x, y): 1, or -1 when empty.
[[nodiscard]] int label_grid_cell_range(const label_grid* g, double x, double y, double r,
                                        std::int32_t* first_col, std::int32_t* last_col,
                                        std::int32_t* first_row, std::int32_t* last_row);
[[nodiscard]] int label_grid_mark(label_grid* g, double x, double y, double r, std::int32_t label);
[[nodiscard]] int label_grid_add_neighbour(label_grid* g, std::int32_t label, std::int32_t other);
[[nodiscard]] int label_grid_has_neighbour(const label_grid* g, std::int32_t label,
                                           std::int32_t other);
void label_grid_group(label_grid* g, std::int32_t first, std::int32_t last);
void label_grid_flood(label_grid* g, std::int32_t label, std::int32_t group);
void label_grid_apply_groups(label_grid* g);
[[nodiscard]] int label_grid_match(label_grid* current, const label_grid* previous);
[[nodiscard]] int label_grid_cells_overlap(const label_grid* a, const label_grid* b);

}  // namespace tarnwick
