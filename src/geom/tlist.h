// Typed growable lists: ints, doubles, 2D points, 3D points and 2D segments with running
// bounds, and counted arrays of fixed-size records. The contour library, the triangulation and
// the offset code collect intermediate results in them. Each family has a constructor, an
// append, a reset and a null-safe destructor; the caller owns every list it creates. All of
// them grow to trunc(capacity x 1.5 + 1) when an append finds them full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct int_list {
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t min;  // INT32_MAX when empty
    std::int32_t max;  // INT32_MIN when empty
    std::int32_t* items;
};

// Count, capacity and items of fixed-size records; the element size is fixed by the family's
// functions (pair 8, triple 12, quad 16, rec40 40 bytes).
struct counted_array {
    std::int32_t count;
    std::int32_t capacity;
    void* items;
};

inline constexpr std::size_t pair_item_size = 8;
inline constexpr std::size_t triple_item_size = 12;
inline constexpr std::size_t quad_item_size = 16;
inline constexpr std::size_t rec40_item_size = 40;

// pt2_list and seg_list share their head (count, capacity, box) so that bbox_list_free serves
// both. An empty box has its minimum at DBL_MAX and its maximum at -DBL_MAX.
struct pt2_list {
    std::int32_t count;
    std::int32_t capacity;
    double xmin, ymin, xmax, ymax;
    pt2* items;
};

struct seg_list {
    std::int32_t count;
    std::int32_t capacity;
    double xmin, ymin, xmax, ymax;  // covers both end points of every segment
    seg2* items;
};

struct pt3_list {
    std::int32_t count;
    std::int32_t capacity;
    vec3 min, max;
    vec3* items;
};

// Running bounds only widen: dbl_list_remove does not narrow them.
struct dbl_list {
    std::int32_t count;
    std::int32_t capacity;
    double min, max;
    double* items;
};

// Two segment end points closer than this (per coordinate) are the same point for the
// self-intersection test.
inline constexpr double tlist_shared_end_tol = 0.000001;
// Determinant below which two segment lines count as parallel in the self-intersection test.
inline constexpr double tlist_parallel_det_tol = 1e-12;
// Without a grid, the pair (i, j) whose start of i lies this close to the end of j is the
// closing pair of a closed contour, not a crossing.
inline constexpr double tlist_closing_gap = 0.001;

// Constructors: null when memory runs out.
[[nodiscard]] int_list* int_list_new(std::int32_t capacity);
[[nodiscard]] counted_array* pair_list_new(std::int32_t capacity);
[[nodiscard]] counted_array* pair_list_new3(std::int32_t capacity);
[[nodiscard]] counted_array* triple_list_new(std::int32_t capacity);
[[nodiscard]] counted_array* quad_list_new(std::int32_t capacity);
[[nodiscard]] counted_array* rec40_list_new(std::int32_t capacity);
[[nodiscard]] pt2_list* pt2_list_new(std::int32_t capacity);
[[nodiscard]] pt3_list* pt3_list_new(std::int32_t capacity);
[[nodiscard]] seg_list* seg_list_new(std::int32_t capacity);
[[nodiscard]] dbl_list* dbl_list_new(std::int32_t capacity);

// Appends: -1 for a null list, a list without items, or a growth that fails.
int int_list_push(int_list* list, std::int32_t value);        // index of the new item
int pair_list_push(counted_array* list, const void* item);    // index; 8 bytes copied
int pair_list_add(counted_array* list, const void* item);     // 1
int triple_list_push(counted_array* list, const void* item);  // index; 12 bytes
int quad_list_push(counted_array* list, const void* item);    // index; 16 bytes
int rec40_list_push(counted_array* list, const void* item);   // 1; 40 bytes
int pt2_list_add(pt2_list* list, pt2 p);
int pt3_list_add(pt3_list* list, vec3 p);
int seg_list_add(seg_list* list, const seg2& s);
int dbl_list_push(dbl_list* list, double value);

// Resets keep capacity and items; null is accepted.
int int_list_reset(int_list* list);
int counted_array_clear(counted_array* list);
counted_array* counted_array_reset(counted_array* list);
int pt2_list_reset(pt2_list* list);
int seg_list_reset(seg_list* list);
int pt3_list_reset(pt3_list* list);
int dbl_list_reset(dbl_list* list);

// Destructors: free the items, then the record; 0 for null, 1 otherwise.
int int_list_free(int_list* list);
int counted_array_free(counted_array* list);
int bbox_list_free(pt2_list* list);
int bbox_list_free(seg_list* list);
int pt3_list_free(pt3_list* list);
int dbl_list_free(dbl_list* list);
using int_list_owner = owner<int_list, int_list_free>;
using seg_list_owner = owner<seg_list, static_cast<int (*)(seg_list*)>(bbox_list_free)>;

// First index whose value differs from the given one by less than the tolerance; -1 when none.
[[nodiscard]] int dbl_list_find(const dbl_list* list, double value, double tolerance);
// Removes entry index (0 <= index < count), moving the later ones down. An index outside the
// list is ignored.
void dbl_list_remove(dbl_list* list, int index);
// Writes every value as a "%lf\n" line to a new file; 1 (also for a null or empty list, then
// no file is written), -1 when the file cannot be opened.
int dbl_list_dump(const dbl_list* list, const char* path);

// Signed area of the polygon through the start points of segments [first, end); positive
// counter-clockwise; 0 for a null list or fewer than two segments.
[[nodiscard]] double seg_list_area(const seg_list* list, int first, int end);
// Summed length of segments [first, end).
[[nodiscard]] double seg_list_total_length(const seg_list* list, int first, int end);
// 1 when two segments of the list cross away from their ends (crossing points appended to out
// when given), else 0. Without find_all the search stops at the first crossing.
int seg_lists_intersect(const seg_list* list, pt2_list* out, int find_all, double tolerance);

}  // namespace tarnwick
