// The run stage of the pocket cycle: depth levels per group (or for the whole input), the
// contours of each level in layer MAIN handed to path generation, the reference-tool rest
// passes, and the pocket-by-pocket run of collected rest pockets.
#pragma once

#include "cycle/base/cycle_class.h"
#include "pocket/cycle/depth_list.h"

namespace tarnwick {

inline constexpr int pocket_depth_items_max = 12000;

int pocket_level_groups_run(int orientation);
// Pockets the single rest area in INPUT: collected for the pocket-by-pocket run with
// "stepStrategy" "pocket", else through pocket_level_groups_run with the orientation.
int pocket_rest_area_pocket(int orientation);
int pocket_rest_pass(double radius);
// One item per contour of the layer (only group g in orientation mode 2); -1 when full.
int pocket_depth_list_fill(cycle_class* cycle, depth_list* list, const char* name, int g);
int pocket_copy_nested_islands(const char* from, const char* to, int g, double z);
int pocket_copy_clamps_hitting(const char* clamps, const char* target);
int pocket_stock_contours_first(const char* name);
int pocket_collect_level(const char* name);
int pocket_next_level_number(int index, const char* name);
int pocket_sort_pockets(const char* name);
int pocket_by_pocket_run(const char* name);

}  // namespace tarnwick
