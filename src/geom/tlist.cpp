// Typed growable lists, the polygon measures of a segment list and its self-intersection test.
#include "geom/tlist.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/box_tree.h"
#include "geom/geom2d.h"
#include "geom/grid.h"

namespace tarnwick {
namespace {

// Appends go through one sequence: refuse a null list or one without items, grow the array when
// count has reached capacity, store the item at count, and widen the running bounds where the list
// keeps them. Constructors set those bounds inside out, so the first append defines them. The
// polygon measures read a segment list by index range after clamping it. The self-intersection
// test picks one of three searches: box tree when no points are wanted, grid when they are or the
// tree cannot answer, and plain pairs when no grid can be built.
constexpr const char* lists_source = "Kvgex5\\Lists";
// Passed to error_report to tell which search stopped at its first crossing; the grid and box
// searches share the first number because they stand in for each other.
constexpr int line_stop_grid = 5218;
constexpr int line_stop_pairs = 5249;

// Capacity rule of the constructors: below the threshold (or at it, when inclusive) the list
// starts with room for 3.
std::int32_t start_capacity(std::int32_t requested, std::int32_t threshold) {
    // With threshold 1, a request of 2 stays 2 while 1, 0 or a negative value becomes 3, so the
    // capacity handed on is positive.
    return requested <= threshold ? 3 : requested;
}

// Must run before items[count] is written. Growth may move the array, so pointers and references
// into items do not survive an append. From 3 the capacity goes to 5, then 8, then 13.
template <class L>
bool list_make_room(L* list) {
    return capacity_make_room(list, capacity_grow_half_plus_one);
}

template <class L>
int list_free(L* list) {
    if (list == nullptr) return 0;
    sys_free(list->items);
    sys_free(list);
    return 1;
}

// The zeroed record gives count 0. A byte size of 0 counts as failure just like a failed
// allocation, and the record is then released, so the caller gets either a usable list or null.
counted_array* counted_new(std::int32_t capacity, std::size_t item_size) {
    auto* list = static_cast<counted_array*>(mem_alloc_zero(sizeof(counted_array)));
    if (list == nullptr) return nullptr;
    const std::size_t bytes = capacity_bytes(capacity, item_size);
    list->items = bytes == 0 ? nullptr : mem_alloc_zero(bytes);
    if (list->items == nullptr) {
        sys_free(list);
        return nullptr;
    }
    list->capacity = capacity;
    return list;
}

// Appends item_size bytes; the index of the new item or -1.
int counted_push(counted_array* list, const void* item, std::size_t item_size) {
    if (list == nullptr || list->items == nullptr || item == nullptr) return -1;
    if (list->count >= list->capacity) {
        const std::int32_t grown = capacity_grow_half_plus_one(list->capacity);
        // Capacity is raised only after the reallocation succeeds, so a failed growth leaves count
        // and capacity as they were.
        if (grown < 0 || !capacity_realloc_bytes(&list->items, grown, item_size)) return -1;
        list->capacity = grown;
    }
    // The offset is in bytes: with 12-byte items and count 2 the new item starts at byte 24.
    // Copying bytes spares the function from knowing the record type.
    std::memcpy(static_cast<unsigned char*>(list->items) + list->count * item_size, item,
                item_size);
    return list->count++;
}

// The inverted box makes the first point replace all four limits. The upper limits need -DBL_MAX,
// since DBL_MIN is the smallest positive normal double and would hide negative coordinates.
template <class L>
void box_reset(L* list) {
    list->xmin = list->ymin = DBL_MAX;
    list->xmax = list->ymax = -DBL_MAX;
}

template <class L>
void box_widen(L* list, double x, double y) {
    // The four tests are independent, not else branches, because the first point has to set both
    // the minimum and the maximum. A NaN coordinate fails its comparisons and leaves the box
    // unchanged.
    if (x < list->xmin) list->xmin = x;
    if (y < list->ymin) list->ymin = y;
    if (x > list->xmax) list->xmax = x;
    if (y > list->ymax) list->ymax = y;
}

void pt3_bounds_reset(pt3_list* list) {
    list->min = vec3{DBL_MAX, DBL_MAX, DBL_MAX};
    list->max = vec3{-DBL_MAX, -DBL_MAX, -DBL_MAX};
}

// Tries all four end pairings because the segments may run in either direction. Neighbours in a
// contour meet at such an end, which is no crossing.
bool ends_shared(const seg2& a, const seg2& b) {
    const pt2 a1{a.x1, a.y1}, a2{a.x2, a.y2}, b1{b.x1, b.y1}, b2{b.x2, b.y2};
    return pt2_equal_tol(a1, b1, tlist_shared_end_tol) != 0 ||
           pt2_equal_tol(a1, b2, tlist_shared_end_tol) != 0 ||
           pt2_equal_tol(a2, b1, tlist_shared_end_tol) != 0 ||
           pt2_equal_tol(a2, b2, tlist_shared_end_tol) != 0;
}

// Uses the caller's tolerance, whereas ends_shared works with a fixed one.
bool near_an_end(const pt2& p, const seg2& s, double tolerance) {
    return pt2_equal_tol(p, pt2{s.x1, s.y1}, tolerance) != 0 ||
           pt2_equal_tol(p, pt2{s.x2, s.y2}, tolerance) != 0;
}

// The grid search: every pair of one cell's entries, in entry order.
int intersect_by_grid(const seg_list* list, const seggrid* grid, pt2_list* out, int find_all,
                      double tolerance) {
    int result = 0;
    for (std::int32_t r = 0; r < grid->rows; ++r) {
        for (std::int32_t c = 0; c < grid->columns; ++c) {
            const int_list* cell = grid->cells[r][c];
            for (std::int32_t i = 0; i < cell->count; ++i) {
                const seg2& a = list->items[cell->items[i]];
                // Starting at i + 1 tests a pair once per cell. A pair that stands together in
                // several cells is tested in each, so with find_all set its point can be added to
                // out more than once.
                for (std::int32_t j = i + 1; j < cell->count; ++j) {
                    const seg2& b = list->items[cell->items[j]];
                    if (ends_shared(a, b) || geocalc_segs_intersect(b, a) != 1) continue;
                    pt2 p{};
                    // Parallel lines yield no single point, so collinear segments that overlap are
                    // not counted as a crossing.
                    if (line_line_intersect_tol(a, b, tlist_parallel_det_tol, &p) != 1) continue;
                    // A point is dropped only when it lies near an end of both segments. If a ends
                    // at (5,0) on b from (0,0) to (10,0), the point is near an end of a but 5 away
                    // from both ends of b, so this T contact is kept.
                    if (near_an_end(p, a, tolerance) && near_an_end(p, b, tolerance)) continue;
                    result = 1;
                    if (out != nullptr) (void)pt2_list_add(out, p);  // the answer stands without
                    if (find_all == 0) {
                        error_report(1, lists_source, line_stop_grid);
                        return result;
                    }
                }
            }
        }
    }
    return result;
}

// The grid search's answer when no crossing point is wanted, found without the grid: a pair
// can only count when geocalc_segs_intersect passes its box test, that is when the closed boxes
// touch, and such boxes always share a grid cell. So testing the touching pairs (found through
// a box tree) with the same tests, the lower index as a, gives the grid's answer, while a
// grid of at most 30 x 30 cells over a long contour compares each segment with thousands in its
// cell. -1 when it cannot answer: memory ran out, or a coordinate is not finite (the grid
// search is left to decide what such segments do).
int intersect_by_boxes(const seg_list* list, int find_all, double tolerance) {
    std::vector<double> boxes;
    try {
        // Four doubles per segment in list order, so the index the tree reports is also the
        // segment's index.
        boxes.resize(4 * static_cast<std::size_t>(list->count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (std::int32_t i = 0; i < list->count; ++i) {
        const seg2& s = list->items[i];
        if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) ||
            !std::isfinite(s.y2)) {
            return -1;
        }
        seg2_bbox(&s, &boxes[4 * static_cast<std::size_t>(i)]);
    }
    box_tree tree;
    if (box_tree_build(&tree, boxes) != 0) return -1;
    int result = 0;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const seg2& a = list->items[i];
        bool stop = false;
        box_tree_query(tree, &boxes[4 * static_cast<std::size_t>(i)], [&](std::int32_t j) {
            // The query around segment i also finds i itself and lower indices. Skipping them
            // tests each pair once with the lower index as a: for touching segments 2 and 7, the
            // query of 2 tests the pair and the query of 7 passes over it.
            if (j <= i) return true;
            const seg2& b = list->items[j];
            if (ends_shared(a, b) || geocalc_segs_intersect(b, a) != 1) return true;
            pt2 p{};
            if (line_line_intersect_tol(a, b, tlist_parallel_det_tol, &p) != 1) return true;
            if (near_an_end(p, a, tolerance) && near_an_end(p, b, tolerance)) return true;
            result = 1;
            // The callback's return value tells the query whether to go on, and stop carries the
            // same decision out to the loop over i, which would otherwise start the next query.
            stop = find_all == 0;
            return !stop;
        });
        if (stop) {
            // Reports with the grid search's number, so the caller sees the same outcome from
            // either search. With find_all set, a crossing gives 1 without a report.
            error_report(1, lists_source, line_stop_grid);
            return result;
        }
    }
    return result;
}

// Without a grid: every pair that is not a pair of neighbours in the list.
int intersect_by_pairs(const seg_list* list, pt2_list* out, int find_all) {
    int result = 0;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const seg2& a = list->items[i];
        // Segment i + 1 starts where i ends in a contour, so that contact must not count.
        for (std::int32_t j = i + 2; j < list->count; ++j) {
            const seg2& b = list->items[j];
            if (geocalc_segs_intersect(a, b) != 1) continue;
            pt2 p{};
            if (line_line_intersect_tol(a, b, tlist_parallel_det_tol, &p) != 1) continue;
            // In a closed square of four segments, the pair (0, 3) is not adjacent by index, yet
            // segment 0 starts where segment 3 ends. The distance is 0 and the pair is skipped.
            if (pt2_distance(pt2{a.x1, a.y1}, pt2{b.x2, b.y2}) <= tlist_closing_gap) continue;
            result = 1;
            if (out != nullptr) (void)pt2_list_add(out, p);
            if (find_all == 0) {
                error_report(1, lists_source, line_stop_pairs);
                return result;
            }
        }
    }
    return result;
}

// Clamps a caller's range [first, end) to the list.
void clamp_range(const seg_list* list, int* first, int* end) {
    if (*first < 0) *first = 0;
    if (*end > list->count) *end = list->count;
}

}  // namespace

int_list* int_list_new(std::int32_t capacity) {
    int_list* list = capacity_record_new<int_list>(start_capacity(capacity, 1));
    if (list != nullptr) (void)int_list_reset(list);
    return list;
}

counted_array* pair_list_new(std::int32_t capacity) {
    return counted_new(start_capacity(capacity, 1), pair_item_size);
}
// Differs from pair_list_new only for a request of 2, which gives room for 3 here and for 2 there.
counted_array* pair_list_new3(std::int32_t capacity) {
    return counted_new(start_capacity(capacity, 3), pair_item_size);
}
counted_array* triple_list_new(std::int32_t capacity) {
    return counted_new(start_capacity(capacity, 1), triple_item_size);
}
counted_array* quad_list_new(std::int32_t capacity) {
    return counted_new(start_capacity(capacity, 2), quad_item_size);
}
counted_array* rec40_list_new(std::int32_t capacity) {
    return counted_new(start_capacity(capacity, 3), rec40_item_size);
}

pt2_list* pt2_list_new(std::int32_t capacity) {
    pt2_list* list = capacity_record_new<pt2_list>(start_capacity(capacity, 1));
    if (list != nullptr) box_reset(list);
    return list;
}

pt3_list* pt3_list_new(std::int32_t capacity) {
    pt3_list* list = capacity_record_new<pt3_list>(start_capacity(capacity, 1));
    if (list != nullptr) pt3_bounds_reset(list);
    return list;
}

seg_list* seg_list_new(std::int32_t capacity) {
    seg_list* list = capacity_record_new<seg_list>(start_capacity(capacity, 2));
    if (list != nullptr) box_reset(list);
    return list;
}

dbl_list* dbl_list_new(std::int32_t capacity) {
    dbl_list* list = capacity_record_new<dbl_list>(start_capacity(capacity, 2));
    if (list != nullptr) (void)dbl_list_reset(list);
    return list;
}

// Returns the index, which is 0 for the first item, so success has to be tested as not negative.
int int_list_push(int_list* list, std::int32_t value) {
    if (list == nullptr || list->items == nullptr || !list_make_room(list))
        return -1;
    list->items[list->count] = value;
    if (value < list->min) list->min = value;
    if (value > list->max) list->max = value;
    return list->count++;
}

int pair_list_push(counted_array* list, const void* item) {
    return counted_push(list, item, pair_item_size);
}
// Stores exactly as pair_list_push does but returns a status in place of the index.
int pair_list_add(counted_array* list, const void* item) {
    return counted_push(list, item, pair_item_size) < 0 ? -1 : 1;
}
int triple_list_push(counted_array* list, const void* item) {
    return counted_push(list, item, triple_item_size);
}
int quad_list_push(counted_array* list, const void* item) {
    return counted_push(list, item, quad_item_size);
}
// Returns a status, unlike the pair, triple and quad push functions, which return the index.
int rec40_list_push(counted_array* list, const void* item) {
    return counted_push(list, item, rec40_item_size) < 0 ? -1 : 1;
}

int pt2_list_add(pt2_list* list, pt2 p) {
    if (list == nullptr || list->items == nullptr || !list_make_room(list))
        return -1;
    list->items[list->count++] = p;
    box_widen(list, p.x, p.y);
    return 1;
}

int pt3_list_add(pt3_list* list, vec3 p) {
    if (list == nullptr || list->items == nullptr || !list_make_room(list))
        return -1;
    list->items[list->count++] = p;
    if (p.x < list->min.x) list->min.x = p.x;
    if (p.y < list->min.y) list->min.y = p.y;
    if (p.z < list->min.z) list->min.z = p.z;
    if (p.x > list->max.x) list->max.x = p.x;
    if (p.y > list->max.y) list->max.y = p.y;
    if (p.z > list->max.z) list->max.z = p.z;
    return 1;
}

int seg_list_add(seg_list* list, const seg2& s) {
    if (list == nullptr || list->items == nullptr) return -1;
    const seg2 copy = s;  // s may lie in the array that the growth moves
    if (!list_make_room(list)) return -1;
    list->items[list->count++] = copy;
    // Reads the copy, not s, since the growth may have released the memory s refers to. Both ends
    // are needed because either can be the extreme point.
    box_widen(list, copy.x1, copy.y1);
    box_widen(list, copy.x2, copy.y2);
    return 1;
}

int dbl_list_push(dbl_list* list, double value) {
    if (list == nullptr || list->items == nullptr || !list_make_room(list))
        return -1;
    list->items[list->count++] = value;
    if (value < list->min) list->min = value;
    if (value > list->max) list->max = value;
    return 1;
}

int int_list_reset(int_list* list) {
    if (list != nullptr) {
        list->count = 0;
        list->min = std::numeric_limits<std::int32_t>::max();
        list->max = std::numeric_limits<std::int32_t>::min();
    }
    return 1;
}

int counted_array_clear(counted_array* list) {
    if (list != nullptr) list->count = 0;
    return 1;
}

// Same effect as counted_array_clear, but it hands the list back, null included, so the call can
// be nested in an expression.
counted_array* counted_array_reset(counted_array* list) {
    if (list != nullptr) list->count = 0;
    return list;
}

int pt2_list_reset(pt2_list* list) {
    if (list != nullptr) {
        list->count = 0;
        box_reset(list);
    }
    return 1;
}

int seg_list_reset(seg_list* list) {
    if (list != nullptr) {
        list->count = 0;
        box_reset(list);
    }
    return 1;
}

int pt3_list_reset(pt3_list* list) {
    if (list != nullptr) {
        list->count = 0;
        pt3_bounds_reset(list);
    }
    return 1;
}

int dbl_list_reset(dbl_list* list) {
    if (list != nullptr) {
        list->count = 0;
        list->min = DBL_MAX;
        list->max = -DBL_MAX;
    }
    return 1;
}

int int_list_free(int_list* list) { return list_free(list); }
int counted_array_free(counted_array* list) { return list_free(list); }
int bbox_list_free(pt2_list* list) { return list_free(list); }
int bbox_list_free(seg_list* list) { return list_free(list); }
int pt3_list_free(pt3_list* list) { return list_free(list); }
int dbl_list_free(dbl_list* list) { return list_free(list); }

int dbl_list_find(const dbl_list* list, double value, double tolerance) {
    if (list == nullptr || list->items == nullptr) return -1;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const double d = list->items[i] - value;
        // Returns the first match, not the closest: in {1.0, 1.05} the value 1.04 with tolerance
        // 0.1 gives index 0. The comparison is strict, so a tolerance of 0 finds nothing, not even
        // an equal value.
        if ((d < 0 ? -d : d) < tolerance) return i;
    }
    return -1;
}

void dbl_list_remove(dbl_list* list, int index) {
    if (list == nullptr || list->items == nullptr || index < 0 || index >= list->count) return;
    // The ranges overlap, hence memmove. Removing index 1 of 5 moves three values down and keeps
    // their order; removing the last one moves zero bytes.
    std::memmove(list->items + index, list->items + index + 1,
                 static_cast<std::size_t>(list->count - index - 1) * sizeof(double));
    --list->count;
}

int dbl_list_dump(const dbl_list* list, const char* path) {
    // Tested before the path, so an empty list gives 1 even with a null path, and a file already
    // there is left as it was.
    if (list == nullptr || list->count <= 0 || list->items == nullptr) return 1;
    if (path == nullptr) return -1;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) return -1;
    // The format writes six decimals, so 0.1234567 is stored as 0.123457 and reading the file back
    // does not restore the exact values.
    for (std::int32_t i = 0; i < list->count; ++i) std::fprintf(f, "%lf\n", list->items[i]);
    std::fclose(f);
    return 1;
}

double seg_list_area(const seg_list* list, int first, int end) {
    if (list == nullptr || list->items == nullptr) return 0.0;
    // Has to come before the wrap-around below, which reads index end - 1.
    clamp_range(list, &first, &end);
    if (end - first < 2) return 0.0;
    double sum = 0.0;
    for (int i = first; i < end; ++i) {
        // The first and last segments wrap to each other, closing the polygon whatever the end
        // points say. Each start x is multiplied by the y difference of its two neighbours. Starts
        // (0,0), (2,0), (2,2), (0,2) give 0 + 4 + 4 + 0 = 8, and half of that is the area 4.
        const seg2& prev = list->items[i == first ? end - 1 : i - 1];
        const seg2& next = list->items[i + 1 == end ? first : i + 1];
        sum += list->items[i].x1 * (next.y1 - prev.y1);
    }
    return 0.5 * sum;
}

// Adds only the segments themselves: gaps between them and a missing closing side contribute
// nothing.
double seg_list_total_length(const seg_list* list, int first, int end) {
    if (list == nullptr || list->items == nullptr) return 0.0;
    clamp_range(list, &first, &end);
    double sum = 0.0;
    for (int i = first; i < end; ++i) {
        const seg2& s = list->items[i];
        sum += pt2_distance(pt2{s.x1, s.y1}, pt2{s.x2, s.y2});
    }
    return sum;
}

int seg_lists_intersect(const seg_list* list, pt2_list* out, int find_all, double tolerance) {
    if (list == nullptr || list->items == nullptr || list->count < 2) return 0;
    // The box search yields no points, so it serves only calls without out. Its -1 falls through
    // to the grid search.
    if (out == nullptr) {
        const int answer = intersect_by_boxes(list, find_all, tolerance);
        if (answer >= 0) return answer;
    }
    // Cell entries are used as indices into list->items, so the list must stay unchanged while the
    // grid is in use.
    seggrid* grid = seggrid_build(list->items, sizeof(seg2), list->count, 0.0, seg2_bbox);
    // The pair search takes no tolerance, so without a grid the caller's value has no influence on
    // the result.
    const int result = grid != nullptr ? intersect_by_grid(list, grid, out, find_all, tolerance)
                                       : intersect_by_pairs(list, out, find_all);
    seggrid_free(grid);
    return result;
}

}  // namespace tarnwick
