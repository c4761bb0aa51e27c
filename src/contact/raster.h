// Raster lines: the model's height at every node of a square raster, traced one grid column
// at a time with engine b and an infinitely thin flat tool; and the width of the band a cutter
// engages at a cut depth.
#pragma once

namespace tarnwick {

struct height_grid;
struct model;

inline constexpr double raster_min_spacing = 1e-5;
inline constexpr double chord_width_limit = 1.8;

// 1 (also when a trace fails part-way, and when the spacing is below 1e-5: nothing done), -1
// when memory for the path or a guide runs out. Nodes without a usable station get
// z_bottom - 1; the grid's empty value becomes the model's z_bottom.
int raster_lines_project(height_grid* grid, const model* m);
// 1.8 r when h > r, else min(1.8 r, 2 sqrt(2 r h - h^2)).
[[nodiscard]] double cut_chord_width(double r, double h);

}  // namespace tarnwick
