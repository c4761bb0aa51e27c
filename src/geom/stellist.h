// Segment lists and hatching. A stellist is a growable list of 2D segments with a little state
// for sorted lookups. The Z-level code turns a level mask (grid nodes still to be machined)
// into hatch segments, picks a start hatch at random, traces a tool path from it with the 3D
// offset, and removes every hatch that the traced path covers, until none is left. The 2D
// contour offset uses the list as a plain segment list for its seeds.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct level_mask;
struct kont2d_contour;

struct stellist {
    std::int32_t count;
    std::int32_t capacity;    // at least 3; trunc(capacity x 1.5) when full
    std::int32_t sort_state;  // 0 unsorted, 2 sorted by stellist_cmp_hatch
    std::int32_t kind;        // 1 run hatches, 0 boundary-step hatches and plain lists
    seg2* items;
    std::int32_t window_flag;  // 1: the next window update splits the sorted list afresh
    std::int32_t nonvertical_count;
    std::int32_t vertical_count;  // the index of the first non-vertical segment
    seg2* first_nonvertical;
    seg2* split_items;
};

inline constexpr std::int32_t stellist_min_capacity = 3;
inline constexpr std::int32_t stellist_mask_capacity = 100;
inline constexpr std::int32_t stellist_sorted = 2;
inline constexpr std::int32_t stellist_kind_runs = 1;
inline constexpr std::int32_t stellist_kind_steps = 0;
// A segment is vertical (horizontal) when its x (y) ends differ by less than this.
inline constexpr double stellist_axis_tol = 0.00001;
// Window spacings below this make the window the whole list.
inline constexpr double stellist_spacing_min = 0.000001;
// The filter's box margin and the predicates' distances.
inline constexpr double stellist_box_margin = 0.5;
inline constexpr double stellist_move_max = 0.2;
inline constexpr double stellist_foot_dist_sq = 0.2;
inline constexpr double stellist_end_dist_sq = 0.1;
inline constexpr double stellist_near_radius = 0.2;
// Source text of the list's error reports.
inline constexpr const char* stellist_source = "Kvgex5\\stellist";

// The window of one filter call: vertical candidates [v_first, v_end), non-vertical ones
// [n_first, n_end), and the spacings of the vertical and horizontal hatches.
struct stellist_window {
    std::int32_t v_first, v_end;
    std::int32_t n_first, n_end;
    double wx, wy;
};

[[nodiscard]] stellist* stellist_new(std::int32_t capacity);
void stellist_free(stellist* list);
using stellist_owner = owner<stellist, stellist_free>;
// 1, or -1 for a null list, a list without items, or no memory.
int stellist_append(stellist* list, const seg2& s);
// Swaps the first segment with a randomly chosen other one (the module's generator seeded with
// the seed) and marks the list unsorted.
void stellist_shuffle_first(stellist* list, unsigned seed);
// Run hatches of the marked cells, kept when their start lies inside the region; null for a
// null mask or when memory runs out.
[[nodiscard]] stellist* stellist_from_mask(const level_mask* mask, const kont2d_contour* region);
// Boundary-step hatches from each free node into a marked neighbour.
[[nodiscard]] stellist* stellist_from_mask_b(const level_mask* mask, const kont2d_contour* region);
// Moves the window of candidates to the box (xmin, ymin, xmax, ymax) of one contour segment.
void stellist_window_update(stellist* list, stellist_window* w, const double box[4]);
// Removal predicates of the two hatch kinds: 1 when the contour segment a (side t) covers h.
[[nodiscard]] int stellist_covers_run(const seg2& a, const seg2& h, int t);
[[nodiscard]] int stellist_covers_edge(const seg2& a, const seg2& h, int t);
// The boundary-step predicate of the earlier release: a near start point of h counts only
// when it does not lie opposite v (the contact segment's vector in plan) across a's line.
[[nodiscard]] int stellist_covers_edge_side(const seg2& a, const seg2& h, int t, pt2 v);
// Vertical segments before the others; verticals by x1, the others by y1.
[[nodiscard]] int stellist_cmp_hatch(const void* a, const void* b);
// By lower y ascending, upper y descending, lower x ascending, upper x descending.
[[nodiscard]] int stellist_cmp_ybox(const void* a, const void* b);

}  // namespace tarnwick
