// Drop-height grids: for every node of a regular XY grid the tool tip height at which a cutter
// comes to rest on the model, with a state (1: height set) and a steep flag (1: the contact
// point lies off the tool axis). DropNet keeps double heights, fDropNet is its compact twin
// with float heights and byte states. A grid is filled column by column: each column is a
// straight guide line in Y traced by the guide-curve engine over a clone of the model, and the
// trace's stations on the grid rows give the heights. The Z-level code cuts the grids at its
// levels through the level masks of contact/levelmask.h.
#pragma once

#include <cstdint>
#include <span>

#include "cycle/base/owner.h"
#include "geom/level_mask.h"
#include "geom/types.h"

namespace tarnwick {

struct model;
struct boundary_rec;
struct bucket_grid;
struct tool_profile;

// Node (row i, column j) lies at (x0 + j x column_spacing, y0 + i x row_spacing). Every array
// is held as rows row pointers with one allocation per row.
struct DropNet {
    double x0, y0;
    std::int32_t rows;
    std::int32_t columns;
    double row_spacing;
    double column_spacing;
    double** height;       // tool tip height: contact height minus the corner radius
    std::int16_t** state;  // 1 when the height is set
    std::uint8_t** flag;   // steep flag
};

struct fDropNet {
    double x0, y0;
    std::int32_t rows;
    std::int32_t columns;
    double row_spacing;
    double column_spacing;
    float** height;
    std::uint8_t** state;
    std::uint8_t** flag;
};

// A contact point this far from the tool position in x or in y makes a node steep.
inline constexpr double dropnet_steep_tol_default = 0.01;
// A node is blocked at a level when its height exceeds the level by more than this.
inline constexpr double dropnet_level_tol = 1e-5;
// The fill's path has room for the rows plus this many points.
inline constexpr std::int32_t dropnet_path_spare = 10;

// Grid files: a 40-byte header (x0, y0 f64; rows, columns i32; row and column spacing f64),
// then the cells row after row: DropNet height f64, state i16, flag byte; fDropNet height f32,
// state byte, flag byte.
inline constexpr long long dropnet_file_header = 40;
inline constexpr long long dropnet_file_cell = 11;
inline constexpr long long fdropnet_file_cell = 6;

// fDropNetipol: the point lies outside the grid's cells.
inline constexpr int dropnet_ipol_outside = -202;
inline constexpr const char* dropnet_ipol_log_text = "fDropNetipol gescheitert";

// All cells 0; null when memory runs out or a size is negative (nothing left allocated).
[[nodiscard]] DropNet* dropnet_new(double x0, double y0, std::int32_t rows, std::int32_t columns,
                                   double row_spacing, double column_spacing);
[[nodiscard]] fDropNet* fdropnet_new(double x0, double y0, std::int32_t rows,
                                     std::int32_t columns, double row_spacing,
                                     double column_spacing);
// 0 for null, 1 otherwise.
int dropnet_free(DropNet* net);
int fdropnet_free(fDropNet* net);
using dropnet_owner = owner<DropNet, dropnet_free>;
using fdropnet_owner = owner<fDropNet, fdropnet_free>;

// Fills the grid for a cutter of the radius and corner radius over the model (within the
// boundary when one is given): 0 done, -1 failure (no memory, guide, or a trace that fails;
// columns already filled keep their values), -2 cancelled by the user (DropNet only).
[[nodiscard]] int dropnet_compute(DropNet* net, const model* m, boundary_rec* boundary,
                                  double radius, double corner);
[[nodiscard]] int fdropnet_compute(fDropNet* net, const model* m, boundary_rec* boundary,
                                   double radius, double corner);

// Every node of the mask: -2 without height, -1 when the height exceeds z + 1e-5, else 0
// (each 0 adds one to the mask's count). 0.
int dropnet_mark_level(const DropNet* net, double z, levelmask* mask);
int fdropnet_mark_level(const fDropNet* net, double z, levelmask* mask);

void dropnet_set_steep_tol(double value);
void fdropnet_set_steep_tol(double value);

// 1 written (a null net writes an empty file), -1 for a null name, a file that cannot be
// opened or a failing write.
int dropnet_save(const DropNet* net, const char* path);
int fdropnet_save(const fDropNet* net, const char* path);
// A new grid, or null for a null name, no file, a bad size, a short file or no memory.
[[nodiscard]] DropNet* dropnet_load(const char* path);
[[nodiscard]] fDropNet* fdropnet_load(const char* path);
// One "x y height state flag" line per node, rows outer: 1, or -1 when the file cannot be
// opened.
int dropnet_dump(const DropNet* net, const char* path);
int fdropnet_dump(const fDropNet* net, const char* path);

// Copies origin, sizes and spacings into out and sets its three arrays to null.
void dropnet_copy_header(const DropNet* net, DropNet* out);

// The node nearest to the point, clamped to the grid.
void fdropnet_nearest_cell(pt2 p, const fDropNet* net, std::int32_t* row, std::int32_t* column);
// The height of the plane through the cell's triangle that holds the point: 1, 0 when the
// point lies in neither triangle of its cell, -202 outside the grid (logged).
int fDropNetipol(const fDropNet* net, pt2 p, double* height);

// The points that fdropnet_drop_points drops the profile onto, sorted into the cells of a bucket
// grid: item i of a cell is points[i]. Fill the grid with bucket_grid_fill over the points
// themselves (item boxes of zero size), so that every point lies in exactly one cell.
struct drop_point_grid {
    const bucket_grid* grid;
    const vec3* points;
    std::int32_t count;
};

// Window query: the cells (first row, first column, last row, last column) that the box
// [xmin, xmax] x [ymin, ymax] touches, clamped to the grid; 0 for a grid without cells.
int drop_point_grid_window(const drop_point_grid& points, double xmin, double ymin, double xmax,
                           double ymax, std::int32_t range[4]);
// Cell query: the indices of the points of cell (row, column); empty outside the grid.
[[nodiscard]] std::span<const std::int32_t> drop_point_grid_cell(const drop_point_grid& points,
                                                                 std::int32_t row,
                                                                 std::int32_t column);

// Distances below this are counted inside a profile segment that starts there.
inline constexpr double profile_point_reach_tol = 1e-5;
// A profile segment shorter than this in r takes its start height.
inline constexpr double profile_point_flat_tol = 1e-8;

// Every node of the net gets the floor height and state 1; then each node is raised to the
// highest tip height at which the profile, centred on the node, touches a point of the grid
// within the profile's largest radius. 0, or -1 for no profile, an empty profile or no net.
int fdropnet_drop_points(fDropNet* net, const drop_point_grid& points, const tool_profile* profile,
                         double floor_height);
// Raises height to the tip height at which the profile centred at the cell centre touches the
// point (its z less the profile height at the point's distance from the axis): 1 when it
// raised the height, else 0 (also beyond the profile's reach and for an empty profile).
int profile_point_height(const tool_profile* profile, pt2 centre, const vec3& point, double* height);

}  // namespace tarnwick
