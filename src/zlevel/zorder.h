// Grouping and ordering of level contours before their paths are made: the nearest-neighbour
// order per level (mode 17), and the pocket grouping of modes 2 and 6, which gives each group
// an entry point that as many levels as possible share and orders the groups by height and
// nearness (mode 6 also orders a group's contours by their inner points). The entry and inner
// points and their indices are stored in the contours.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "zlevel/zpath_list.h"

namespace tarnwick {

// Bits of the ordering mode.
inline constexpr int zorder_bit_nearest_only = 1;
inline constexpr int zorder_bit_group = 2;
inline constexpr int zorder_bit_inner = 4;
inline constexpr int zorder_bit_nearest = 0x10;
// The modes the Z-level control passes.
inline constexpr int zorder_mode_pockets = 2;
inline constexpr int zorder_mode_pockets_inner = 6;
inline constexpr int zorder_mode_chains = 8;
inline constexpr int zorder_mode_nearest = 17;

// Level tolerance of the nearest-neighbour order.
inline constexpr double zorder_level_tol = 0.001;
// Heights within this count as equal in the grouping.
inline constexpr double zorder_height_tol = 1e-5;
// Entry point searches: the first step towards the incentre, the side step for a vertical
// edge or a boss, and the distances below which the search gives up.
inline constexpr double zorder_incentre_step = 1.0;
inline constexpr double zorder_side_step = 0.1;
inline constexpr double zorder_entry_limit = 0.0001;
inline constexpr double zorder_inner_limit = 0.01;
inline constexpr std::int32_t zorder_entry_capacity = 30;

// Failures of the point searches.
inline constexpr int zorder_err_entry = -70;
inline constexpr int zorder_err_inner = -71;

int zpath_list_order(zpath_list* list, int mode);
int zpath_group_entries(zpath_list* list);
int zpath_entry_point(const zPath* zp, pt2* result);
int zpath_inner_point(const zPath* zp, pt2* result);
// Points are (x, y) pairs; 1 with *index set, else 0.
int zpath_group_find_point(const zpath_list* list, int first, int end, const pt2* points,
                           int count, int* index);
void zpath_order_nearest(zPath* contours, int n, pt2 start);

}  // namespace tarnwick
