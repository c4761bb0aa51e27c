// Grouping and ordering of level contours before their paths are made: the nearest-neighbour
// order per level (mode 17), and the pocket grouping of modes 2 and 6, which gives each group
// an entry point that as many levels as possible share and orders the groups by height and
// nearness (mode 6 also orders a group's contours by their inner points). The entry and inner
// points and their indices are stored in the contours.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "zlevel/exchange/zpath_list.h"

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
// Chain ordering: the frame round the levels with bosses lies this far outside the box of all
// contours; the failures when the chain table (twice the contours) overflows and when a
// contour holds free points only.
inline constexpr double zorder_frame_margin = 10.0;
inline constexpr int zorder_err_chains = -27;
inline constexpr int zorder_err_free_only = -202;

int zpath_list_order(zpath_list* list, int mode);
int zpath_group_entries(zpath_list* list);
int zpath_entry_point(const zPath* zp, pt2* result);
int zpath_inner_point(const zPath* zp, pt2* result);
// Points are (x, y) pairs; 1 with *index set, else 0.
int zpath_group_find_point(const zpath_list* list, int first, int end, const pt2* points,
                           int count, int* index);
void zpath_order_nearest(zPath* contours, int n, pt2 start);

// A rectangle [x0, x1] x [y0, y1] at height z of four free points: closed, depth -1, flagged as
// a frame of the chain ordering; null when memory runs out.
[[nodiscard]] zPath* zpath_frame_new(double x0, double y0, double x1, double y1, double z);
// Chain ordering (mode 8) of a list sorted by z, highest first: contours of lower levels whose
// first point with a model contact lies inside a contour join the chain that contour starts;
// the chains go out highest first, nearest to the last one and, where possible, without
// crossing the contours already out; each contour's entry_index is its chain's number. Levels
// with bosses get a frame for the time of the ordering. 1; -202 (list unchanged) when a contour
// has free points only; -27 when more chains than max_chains arise and -1 when memory runs
// out, both with the list in its level order and no frame left.
int zpath_order_chains(zpath_list* list, pt2 start, int max_chains);

}  // namespace tarnwick
