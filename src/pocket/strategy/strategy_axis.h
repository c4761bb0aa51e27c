// The axis-parallel strategy: passes along the walls at fractions of the step-over, then a
// zigzag of straight scan lines parallel to the outline's narrowest direction, clipped by the
// contours, entered from their more open ends and joined along the boundary. Every pass
// becomes a pocket tree node; the nodes are emitted in creation order.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/isect_rec.h"
#include "geom/types.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

inline constexpr int scan_list_initial_min = 1000;
inline constexpr int scan_line_none = -1;
// A chain ends where a leftover segment lies closer than this factor times the next link.
inline constexpr double scan_chain_break = 1.2;
// Links along the boundary are limited to this many tool radii.
inline constexpr double scan_link_limit_radii = 10.0;
// scan_min_distance_to of an empty list.
inline constexpr double scan_distance_none = 100000.0;
inline constexpr int axis_wall_steps = 10;

struct scan_segment {
    pt2 start;
    pt2 end;
    std::int32_t line;
    std::int32_t start_contour;
    std::int32_t end_contour;
    isect_rec start_isect;
    isect_rec end_isect;
    std::int32_t used;
};

struct scan_list {
    std::int32_t count;
    std::int32_t capacity;
    scan_segment* items;
    std::int32_t smallest;
    std::int32_t largest;
};

[[nodiscard]] scan_list* scan_list_new(int capacity);
void scan_list_free(scan_list* list);
using scan_list_owner = owner<scan_list, scan_list_free>;
int scan_list_append(scan_list* list, const scan_segment* rec);
int scan_list_insert(scan_list* list, const scan_segment* rec, int pos);
void scan_list_reset(scan_list* list);
void scan_lines_renumber_reversed(scan_list* list);
void scan_segment_swap_ends(scan_segment* s);
[[nodiscard]] double segment_distance(const scan_segment* a, const scan_segment* b);
[[nodiscard]] double scan_min_distance_to(const scan_segment* s, const scan_segment* const* others, int n);

int pocket_axis_parallel();
int axis_prepare_walls(double s, int side);
int axis_zigzag(double r, double s);
// seg: x0, y0, x1, y1 of the narrow-direction segment.
[[nodiscard]] scan_list* scan_lines_build(const double* seg, double w, double r, double s);
int scan_lines_clip(scan_list* list, const pocket_element* contour, int count, int index, int outside);
[[nodiscard]] int scan_end_more_open(int end_a, const scan_segment* a, const scan_segment* b, int end_b);
void scan_orient_segments(scan_list* list);
int scan_connect_zigzag(scan_list* list, double limit);
int scan_link_along_contour(const scan_list* list, const scan_segment* chosen,
                            const scan_segment* previous, double limit);
int tree_emit_in_order();
// Offsets with offset_strict off: the element count of the only piece (copied to out, room
// for pocket_work_max), or -1 unless exactly one piece results.
int contour_offset_single(const pocket_element* contour, int count, double distance, pocket_element* out,
                          int side);
// The there-and-back contour of a wall run offset the same way: 1 with *out_count, else -1.
int run_offset_single(const pocket_element* contour, int count, int first, int last, double distance,
                      int side, pocket_element* out, int* out_count);
// Elements from the one of a to the one of b (cyclic), starting at a's point and ending at b's;
// flag 0 takes the records' first element numbers, 1 their second. The count.
int contour_span_between(int flag, int count, pocket_element* out, const pocket_element* contour,
                         const isect_rec* a, const isect_rec* b);
// The open (negative tag) elements from the crossing's element (its second number) onward,
// the first starting at the crossing point; the count.
int contour_open_tail_from(pocket_element* out, const pocket_element* contour, int count, const isect_rec* at);
int axis_wall_pass_pieces(const pocket_element* piece, int count, const pocket_element* contour, int n,
                          const void* header);
// Replaces contour (count *n, room for pocket_work_max) by its inset at r / 2: the whole
// contour without a run (first < 0), otherwise only the run. 1, or -1 (contour unchanged).
int axis_inset_contour(pocket_element* contour, int* n, int last, double r, int side, int first);
int tree_add_run(int first, int last, const pocket_element* contour, int n, const void* header);

}  // namespace tarnwick
