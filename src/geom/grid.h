// Grids and fixed-size arrays shared by the geometry, contact and machining code: the bucket
// grid (rows x columns of item-index lists over a box, for point queries), the height grid
// (one double per node), the square segment grid of the contour code and the byte-record
// dynarray. All are plain records with constructor and null-safe destructor functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/tlist.h"
#include "geom/types.h"

namespace tarnwick {

struct bucket_cell {
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t* items;  // item indices; the capacity doubles when full
};

struct cell_bins_index;
struct bucket_grid_source;

// Rows run along y, columns along x. bucket_grid_fill_block puts the lists of the cells it
// enters items into in one block that the grid owns (block, block_slots entries, each such
// list exactly as long as its count); such a list is not reallocated or freed on its own: the
// grid functions move it out before it grows, and free the block with the grid.
struct bucket_grid {
    std::int32_t rows;
    std::int32_t columns;
    double x0, y0, x1, y1;  // lower and upper corner of the box
    double cell_height;     // (y1 - y0) / rows
    double cell_width;      // (x1 - x0) / columns
    bucket_cell** cells;    // rows arrays of columns cells
    cell_bins_index* bins;  // the index inside the cells (geom/cell_bins.h), or null
    std::int32_t* block;    // the filled cells' lists, or null
    std::size_t block_slots;
    // What bucket_grid_fill_block entered, while nothing has changed the lists since; or null.
    bucket_grid_source* source;
};

// Node (row r, column c) lies at (x0 + c x cell_size, y0 + r x cell_size).
struct height_grid {
    std::int32_t rows;
    std::int32_t columns;
    double x0, y0;
    double cell_size;
    double base_height;  // -10000 at creation; the code that fills the grid overwrites it
    double** heights;    // rows arrays of columns doubles
    bucket_grid* buckets;  // null at creation; freed with the grid when set
};

// Square grid (rows equal columns) of int_list cells over the extent of a set of items.
struct seggrid {
    std::int32_t rows;
    std::int32_t columns;
    double x0, y0, x1, y1;
    double cell_height;
    double cell_width;
    int_list*** cells;  // rows arrays of columns list pointers
};

struct dynarray {
    std::int32_t count;
    std::int32_t capacity;  // at least 3
    std::int32_t size;      // element size in bytes
    unsigned char* items;   // capacity x size bytes, zeroed at creation
};

inline constexpr double hgrid_min_cell = 0.00001;
inline constexpr double hgrid_base_height = -10000.0;
inline constexpr std::int32_t seggrid_max_side = 30;
inline constexpr std::int32_t seggrid_cell_capacity = 100;
inline constexpr std::int32_t dynarray_min_capacity = 3;

// An item's box as xmin, ymin, xmax, ymax.
using seggrid_box_fn = void (*)(const void* item, double box[4]);
// The box function of seg2 items: the two end points ordered.
void seg2_bbox(const void* item, double box[4]);

// Cell of a coordinate: trunc((v - origin) / cell size) clamped to [0, count - 1]. A point
// outside the box lands in the nearest border cell; a coordinate that gives no number (a cell
// size of 0) lands in cell 0.
[[nodiscard]] std::int32_t grid_cell_index(double v, double origin, double cell_size,
                                           std::int32_t count);

// Null when rows or columns are 0 or less, or when memory runs out. The box is not set.
[[nodiscard]] bucket_grid* bucket_grid_new(std::int32_t rows, std::int32_t columns,
                                           std::int32_t cell_capacity);
void bucket_grid_free(bucket_grid* grid);
using bucket_grid_owner = owner<bucket_grid, bucket_grid_free>;
// 1, or -1 when memory runs out or the cell lies outside the grid.
int bucket_grid_append(bucket_grid* grid, std::int32_t row, std::int32_t column,
                       std::int32_t value);
[[nodiscard]] bucket_cell* bucket_grid_cell(const bucket_grid* grid, double x, double y);
// Sets the box and cell sizes, then enters item i into every cell its box (lower[i], upper[i])
// widened by the margin touches. `unused` is not read. 1, or -1 when memory runs out.
int bucket_grid_fill(bucket_grid* grid, const void* unused, std::int32_t n, const vec3& lower,
                     const vec3& upper, const vec3* item_lower, const vec3* item_upper,
                     double margin);
// As bucket_grid_fill (the same lists and capacities), with the lists of the cells that receive
// items in one new block of the grid, which a large fill writes at a fraction of the page
// faults. The caller must not reallocate or free those lists (appends are fine).
int bucket_grid_fill_block(bucket_grid* grid, std::int32_t n, const vec3& lower, const vec3& upper,
                           const vec3* item_lower, const vec3* item_upper, double margin);

// Whether the grid's lists are the ones bucket_grid_fill_block made from these very arguments
// with nothing changed since: the same box and margin, the item arrays at the same places and
// holding the same boxes bit for bit (compared with a copy the fill kept). A new grid of the
// same size filled from them would then come out exactly as this one is. False when the fill
// kept no copy (memory ran short, or its lists hold fewer bytes than the copy would, so that
// filling again costs less than keeping one) or for any other grid.
[[nodiscard]] bool bucket_grid_same_fill(const bucket_grid* grid, std::int32_t n, const vec3& lower,
                                         const vec3& upper, const vec3* item_lower,
                                         const vec3* item_upper, double margin);

[[nodiscard]] height_grid* hgrid_new(double cell_size, const vec3& lower, const vec3& upper);
// range: first column, first row, last column, last row. 1, or -1 when the range is empty.
int hgrid_cell_range(const height_grid* grid, pt2 lower, pt2 upper, std::int32_t range[4]);
void hgrid_free(height_grid* grid);
using hgrid_owner = owner<height_grid, hgrid_free>;

// A grid over count items at first + i x stride; null when memory runs out.
[[nodiscard]] seggrid* seggrid_build(const void* first, std::size_t stride, std::int32_t count,
                                     double margin, seggrid_box_fn box);
[[nodiscard]] int_list* seggrid_cell_at(const seggrid* grid, double x, double y);
// The cells that seggrid_build enters a box into (widened by the margin): first row, first
// column, last row, last column, each clamped to the grid.
void seggrid_box_cells(const seggrid* grid, const double box[4], double margin,
                       std::int32_t cells[4]);
void seggrid_free(seggrid* grid);

[[nodiscard]] dynarray* dynarray_new(std::int32_t capacity, std::int32_t element_size);
void dynarray_free(dynarray* array);
using dynarray_owner = owner<dynarray, dynarray_free>;
int dynarray_append(dynarray* array, const void* element);
// size must not exceed the element size (callers pass the element size); -1 otherwise, and for
// a null array, one without storage, or no memory.
int dynarray_append_sized(dynarray* array, const void* element, std::int32_t size);
[[nodiscard]] int dynarray_append_ok(dynarray* array, const void* element, std::int32_t size);
// Null for an index outside the array.
[[nodiscard]] void* dynarray_get(const dynarray* array, std::int32_t index);
// 1, or 0 (out untouched) for an index outside the array.
int dynarray_copy_out(const dynarray* array, void* out, std::int32_t index);
void dynarray_remove_at(dynarray* array, std::int32_t index);
// Copies the last element (size bytes, at most the element size) to out and removes it; 1, or
// 0 when the array is empty.
int dynarray_pop(dynarray* array, void* out, std::int32_t size);
dynarray* dynarray_clear(dynarray* array);

}  // namespace tarnwick
