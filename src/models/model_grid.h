// Bucket grids over a model's XY box: the facet grid of a model and of each of its parts,
// whose cells list the items that a cutter standing in the cell may touch, and the coarse grid
// for searches that reach further than the cutter (holder and head collision).
#pragma once

#include <cstdint>

#include "geom/grid.h"
#include "geom/model.h"

namespace tarnwick {

// Cells aimed at by model_build_grid and by the parts built from files.
inline constexpr std::int32_t model_grid_cells = 400;
inline constexpr std::int32_t model_part_grid_cells = 30;
inline constexpr std::int32_t model_grid_cell_capacity = 100;
// Neither side of a model grid exceeds this, however thin the box (a box of no number gives a
// grid of one cell).
inline constexpr std::int32_t model_grid_side_max = 4096;
// model_grid_new: slope angles below this in magnitude are taken as this; the angle is capped
// at a right angle, and a side has at most 30 cells.
inline constexpr double model_grid_min_slope = 0.001;
inline constexpr double model_grid_tol = 1e-5;
inline constexpr std::int32_t model_grid_new_side_max = 30;
inline constexpr double model_grid_deg_to_rad = 0.017453292519943295;
inline constexpr double model_grid_right_angle = 1.5707963267948966;

struct model_grid_size {
    std::int32_t rows;
    std::int32_t columns;
};

// Rows and columns of a grid of about `cells` cells shaped like the box:
// g = (dx + 1) / (dy + 1), rows = floor(sqrt(cells / g)) + 1, columns = floor(rows g) + 1.
[[nodiscard]] model_grid_size model_grid_dims(const vec3& box_min, const vec3& box_max,
                                              std::int32_t cells);
// How far the shape reaches from its axis: the radius, widened to the taper radius at the tip
// length for a tapered shape (contact_globals_set is called), at least half the shaft
// diameter.
[[nodiscard]] double model_shape_reach(const tool_shape* shape);

// Builds the grid of the model and of every part (replacing and releasing earlier ones):
// 1, or -1 when filling a grid failed (that grid is dropped, the others are built). The model's
// own grid and the parts' grids keep their filled lists in one block (bucket_grid_fill_block):
// read them, append to them, but do not reallocate or free them. The model's own grid stays
// when a new one would come out the same (bucket_grid_same_fill: same items, box and reach,
// lists unchanged), so a pointer to it may outlive the call.
int model_build_grid(model* m);
// A grid for searches at distance d along slope angle a (radians), cells 2 (sin a d + radius)
// wide, at most 30 x 30; null when the model has no geometry or memory runs out. The caller
// owns it.
[[nodiscard]] bucket_grid* model_grid_new(const model* m, double d, double a);

}  // namespace tarnwick
