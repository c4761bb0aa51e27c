// Strategy dispatch for one region at one depth level (layer MAIN: outline first, then its
// islands), the default contour-parallel path generation, the contour-only generation, and
// the small level preparations the run stage calls.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

// More contours than this in MAIN are reordered by distance before the offsets.
inline constexpr int pocket_sort_contours_min = 40;
inline constexpr double stock_only_near = 0.07;

int pocket_strategy_dispatch();
int pocket_generate_paths();
int pocket_generate_contour_only();
int wall_angle_offsets(const char* name);
int stock_only_mark_outside(const char* name);
int layer_single_circle_centre(const char* name, pt2* centre);
[[nodiscard]] double span_island_min_distance();
// 1 when cut layers are wanted for tool diameter d, step-over w, fillet radius and stock mode.
[[nodiscard]] int cut_layers_wanted(int complete_pocket, int consider_tool_type, double d, double w,
                                    double fillet, int stock_mode);

}  // namespace tarnwick
