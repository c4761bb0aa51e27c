// Interval lists: sorted, disjoint closed parameter intervals along a tool path. The linking
// and rest code mark the stretches of a point list whose points carry a point type, join such
// stretches of several paths into one union, and ask whether a path parameter lies inside a
// marked stretch. Lists are made by interval_list_new or the builders and freed with
// interval_list_free, which also frees every list chained behind through next.
#pragma once

#include <cstdint>

namespace tarnwick {

struct point_list;

struct interval {
    double start;
    double end;
    std::int32_t type;      // point type of the run it was made from
    std::int32_t reserved;  // 0 when made from point types
};

struct interval_list {
    std::int32_t capacity;  // 100 at creation, raised by 100 when full
    std::int32_t count;
    interval* items;
    interval_list* next;  // null at creation
};

inline constexpr std::int32_t interval_list_step = 100;
// interval_list_contains keeps this far inside both ends.
inline constexpr double interval_inside_margin = 0.00001;

// An empty list with capacity 100; null when memory runs out.
[[nodiscard]] interval_list* interval_list_new();
void interval_list_free(interval_list* list);
// 1, or -1 with the list unchanged when it cannot grow.
int interval_list_append(interval_list* list, const interval* item);
// 1 when start + margin < t < end - margin for an interval of this list (not the chained ones).
[[nodiscard]] int interval_list_contains(const interval_list* list, double t);
// From index start on: the first point of the type and the last point of its run; 1, or -1
// when no point from there on has the type.
int interval_list_find_type_run(int start, const point_list* list, int type, int* first, int* last);
// One interval per run of the point type, in increasing parameter (a descending point list is
// reversed for the scan and back afterwards). Null when memory runs out at the start; a list
// that cannot grow further is returned as far as it got.
[[nodiscard]] interval_list* interval_list_from_point_types(point_list* list, int type);
// Empties dst and appends every interval of src: 1, or -1 when dst cannot grow.
int interval_list_copy(interval_list* dst, const interval_list* src);
// A new sorted list: the list with the interval merged in (touching intervals join).
[[nodiscard]] interval_list* interval_list_merge_one(const interval* item, const interval_list* list);
// A new sorted list holding the union of a and b; a and b stay with the caller.
[[nodiscard]] interval_list* interval_list_union(const interval_list* a, const interval_list* b);

}  // namespace tarnwick
