// Level masks of drop-height grids and the small raster tools beneath them. A level mask cuts
// a DropNet or fDropNet at a level z: which nodes the tool reaches at that level, and, given
// seed points, which of them belong to the regions holding the seeds. The regions are
// labelled on integer grids with 8-neighbour flood fills driven by an explicit integer stack,
// so region size is bounded only by memory. The Z-level code builds its area masks on the
// same grids (region copy, search, one-cell dilation).
#pragma once

#include <cstdint>

#include "contact/dropnet.h"
#include "cycle/base/owner.h"
#include "geom/level_mask.h"
#include "geom/tlist.h"

namespace tarnwick {

struct seed_point {
    double x, y, z;
    std::int32_t row;
    std::int32_t column;
    std::int16_t flag;  // 1
};

struct seedlist {
    std::int32_t count;
    std::int32_t capacity;  // at least 3; doubles when full
    seed_point* seeds;
};

// The counted-array layout with int32 items; freed with counted_array_free.
using intstack = counted_array;

struct intgrid {
    std::int32_t rows;
    std::int32_t columns;
    std::int32_t** cells;  // one allocation per row
};

inline constexpr std::int32_t seedlist_min_capacity = 3;
inline constexpr std::int32_t intstack_min_capacity = 2;
// Capacity of the flood fills' work stack.
inline constexpr std::int32_t intgrid_fill_stack = 50;
// Temporary marker of intgrid_copy_region and intgrid_dilate; grids handed to them hold no
// cell of this value of their own.
inline constexpr std::int32_t intgrid_marker = 111;

// Every cell -1 (blocked), count 0, origin, sizes and spacings as given (the origin from the
// grid); null when memory runs out or a size is negative (nothing left allocated).
[[nodiscard]] levelmask* levelmask_new(const DropNet* grid, std::int32_t rows,
                                       std::int32_t columns, double row_spacing,
                                       double column_spacing);
// Every cell 0 and count = rows x columns; 1, also for null.
int levelmask_clear(levelmask* mask);
// 1, also for null.
int levelmask_free(levelmask* mask);
using levelmask_owner = owner<levelmask, levelmask_free>;

[[nodiscard]] seedlist* seedlist_new(std::int32_t capacity);
// 0 for null, 1 otherwise.
int seedlist_free(seedlist* list);
using seedlist_owner = owner<seedlist, seedlist_free>;
// Appends the seed of node (row, column) of the grid at height z: 0, or -1 when memory runs
// out or there is no list or grid.
int seedlist_add(seedlist* list, const DropNet* grid, std::int32_t row, std::int32_t column,
                 double z);

// Labels the free regions that hold the seeds with the seeds' numbers (from 1, in list order;
// a region reached from an earlier seed keeps that seed's number): 0, -1 when memory runs out.
int levelmask_label_regions(const seedlist* seeds, levelmask* mask);
// Cuts the grid at z into the mask; with seeds, free cells outside the seeds' regions become
// blocked. 0 when at least one cell is free, -1 otherwise (also when the labelling fails).
int levelmask_from_dropnet(const DropNet* net, const seedlist* seeds, double z, levelmask* mask);
int levelmask_from_fdropnet(const fDropNet* net, const seedlist* seeds, double z,
                            levelmask* mask);

[[nodiscard]] intstack* intstack_new(std::int32_t capacity);
// 1, 0 for a null stack or no memory.
int intstack_push(intstack* stack, std::int32_t value);
// 1, 0 when null or empty.
int intstack_pop(intstack* stack, std::int32_t* value);
using intstack_owner = owner<intstack, counted_array_free>;

// All cells 0; null when memory runs out or a size is negative (nothing left allocated).
[[nodiscard]] intgrid* intgrid_new(std::int32_t rows, std::int32_t columns);
// 0 for null, 1 otherwise.
int intgrid_free(intgrid* grid);
using intgrid_owner = owner<intgrid, intgrid_free>;

// Sets the 8-connected region of 0 cells around (row, column) to label (not 0): 1 (also when
// the start cell is not 0 or lies outside), -1 when memory runs out.
int intgrid_flood_fill(intgrid* grid, std::int32_t row, std::int32_t column, std::int32_t label);
// Sets the 8-connected region of cells holding from around (row, column) to to: 1 (also when
// from equals to or the start cell holds another value), -1 when memory runs out.
int intgrid_flood_replace(intgrid* grid, std::int32_t row, std::int32_t column, std::int32_t from,
                          std::int32_t to);
// Writes the start cell's value into target at every cell of the start cell's region: 1, -1
// when memory runs out.
int intgrid_copy_region(intgrid* grid, std::int32_t row, std::int32_t column, intgrid* target);
// The start cell when it lies in the grid and is not 0, else the first non-zero cell in row
// order: 1, 0 when every cell is 0.
int intgrid_find_set_cell(const intgrid* grid, std::int32_t row, std::int32_t column,
                          std::int32_t* row_out, std::int32_t* column_out);
// 1 when one of the up to eight cells around (row, column) holds key, else 0.
[[nodiscard]] int intgrid_has_neighbour(const intgrid* grid, std::int32_t row, std::int32_t key,
                                        std::int32_t column);
// Grows the region of 1 cells by one cell in the 8-neighbourhood.
void intgrid_dilate(intgrid* grid);

}  // namespace tarnwick
