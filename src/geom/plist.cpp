// Point list record: creation and growth, appends and sorted inserts, lookup and interpolation
// by parameter, copies, reversal, cutting, start rotation and the neighbour queries. The arrays
// are plain blocks from the module's allocation helpers so that growth is one reallocation per
// array; a growth that fails part-way leaves the capacity field at its old value, which every
// array still covers.
#include "geom/plist.h"

#include <cmath>
#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/rotate.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Index of the last hit, or -1 after a miss; the next lookup first tries the index one above it,
// whichever list it is given.
constinit int g_plist_find_cache = -1;
constinit int g_plist_last_insert = -1;

// Reallocates one array (a list without that array keeps none) to n elements; the old block
// stays valid on failure.
template <class T>
bool grow_array(T*& p, std::int32_t n) {
    return p == nullptr || capacity_realloc(&p, n);
}

// The source and target stretches usually overlap, since callers shift items within one array, so
// this has to be memmove. An absent optional array or an empty tail is a no-op, which lets callers
// pass all five arrays without tests.
template <class T>
void move_items(T* p, int dst, int src, int n) {
    if (p != nullptr && n > 0) std::memmove(p + dst, p + src, static_cast<std::size_t>(n) * sizeof(T));
}

template <class T>
void swap_items(T* p, int i, int j) {
    if (p == nullptr) return;
    const T t = p[i];
    p[i] = p[j];
    p[j] = t;
}

// Judges the order by the first and last parameters alone, so a list with fewer than two points,
// or with equal ends, counts as ascending.
bool descending(const point_list* l) {
    return l->count >= 2 && l->params[l->count - 1] - l->params[0] < 0.0;
}

// At t = 0 this gives a and at t = 1 it gives b; t is not clamped, so a value outside that range
// extrapolates.
vec3 lerp(const vec3& a, const vec3& b, double t) {
    return vec3{(1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y, (1.0 - t) * a.z + t * b.z};
}

// Makes room for one more point and does nothing while count is below capacity. A full list of 10
// grows to 15, then to 22; a capacity of 0 goes to 1 and 1 goes to 2, because the growth rule adds
// at least one.
bool grow_if_full(point_list* l) {
    if (l->count < l->capacity) return true;
    const std::int32_t cap = plist_grown_capacity(l->capacity);
    if (cap < 0) return false;
    if (!grow_array(l->params, cap) || !grow_array(l->kinds, cap) || !grow_array(l->points, cap) ||
        !grow_array(l->vectors, cap) || !grow_array(l->marks, cap)) {
        return false;
    }
    l->capacity = cap;
    return true;
}

// Writes slot i without a bounds check and leaves count alone: the caller has already made room
// and adjusts the count itself.
void store(point_list* l, int i, double param, const vec3* p, int kind, const vec3* second, int mark) {
    // A break point keeps only its type byte, so 0x0205 is stored as 0x0200.
    if (((kind >> 8) & 0xff) == static_cast<int>(pt_type::break_point)) kind &= 0xff00;
    l->points[i] = *p;
    l->params[i] = param;
    if (l->vectors != nullptr) l->vectors[i] = second != nullptr ? *second : vec3{0, 0, 0};
    if (l->marks != nullptr) l->marks[i] = static_cast<std::uint8_t>(mark);
    l->kinds[i] = static_cast<std::uint16_t>(kind);
}

// Closes the gap by moving the tail down in all five arrays, which must stay index-aligned. The
// range must already lie inside the list; capacity is unchanged.
void remove_range(point_list* l, int first, int n) {
    const int tail = l->count - first - n;
    move_items(l->points, first, first + n, tail);
    move_items(l->vectors, first, first + n, tail);
    move_items(l->marks, first, first + n, tail);
    move_items(l->params, first, first + n, tail);
    move_items(l->kinds, first, first + n, tail);
    l->count -= n;
}

}  // namespace

// The count, the direction and any array not yet reached are not written here, so this relies on
// capacity_alloc handing out a zeroed record; plist_free on a half-built list depends on the same
// thing.
point_list* plist_alloc(std::int32_t capacity, int with_extras) {
    if (capacity < 0) return nullptr;
    auto* l = capacity_alloc<point_list>(1);
    if (l == nullptr) return nullptr;
    l->capacity = capacity;
    l->params = capacity_alloc<double>(capacity);
    // Each allocation is tried only if the one before it succeeded, so the single test of points
    // below covers all three required arrays.
    l->kinds = l->params != nullptr ? capacity_alloc<std::uint16_t>(capacity) : nullptr;
    l->points = l->kinds != nullptr ? capacity_alloc<vec3>(capacity) : nullptr;
    if (l->points == nullptr) {
        plist_free(l);
        return nullptr;
    }
    if (with_extras != 0) {
        l->vectors = capacity_alloc<vec3>(capacity);
        if (l->vectors != nullptr) {
            l->marks = capacity_alloc<std::uint8_t>(capacity);
            // Marks exist only together with second vectors. Failing to get the marks after the
            // vectors succeeded therefore fails the whole list, while failing to get the vectors
            // merely leaves both out.
            if (l->marks == nullptr) {
                plist_free(l);
                return nullptr;
            }
        }
    }
    return l;
}

point_list* plist_new(std::int32_t capacity, int with_extras) {
    if (capacity > plist_max_capacity) capacity = plist_max_capacity;
    point_list* l = plist_alloc(capacity, with_extras);
    if (l != nullptr) return l;
    // For example, a request for 60000 is cut to 40000 and retried with 4000, and a request for 5
    // is retried with 1. A negative request also fails the first attempt and comes back with
    // capacity 1.
    const std::int32_t tenth = capacity / 10;
    return plist_alloc(tenth < 1 ? 1 : tenth, with_extras);
}

// The record goes last because it holds the pointers to the arrays.
void plist_free(point_list* list) {
    if (list == nullptr) return;
    sys_free(list->points);
    sys_free(list->vectors);
    sys_free(list->marks);
    sys_free(list->params);
    sys_free(list->kinds);
    sys_free(list);
}

// Keeps no parameter order; that is up to the caller. p and second are read after a possible
// reallocation, so they must not point into this list's own arrays.
int plist_append(point_list* list, double param, const vec3* p, int kind, const vec3* second,
                 int mark) {
    if (list == nullptr || p == nullptr || !grow_if_full(list)) return -1;
    store(list, list->count, param, p, kind, second, mark);
    return list->count++;
}

// As with plist_append, p and second must lie outside this list, because growth and the shift both
// happen before they are read.
int plist_insert_sorted(point_list* list, double param, const vec3* p, int kind,
                        const vec3* second, int mark) {
    if (list == nullptr || p == nullptr) return -1;
    // The earlier release takes every list as ascending.
    const bool desc = !earlier_release() && descending(list);
    if (!grow_if_full(list)) return -1;
    const double limit = param - plist_param_tol;
    // Scanning from the back makes an insert at the end cheap. Inserting 1 into 0, 1, 2 gives a
    // limit of 0.99999, stops at index 0 and places the point at 1, before its equal. In the
    // descending list 2, 1, 0 the scan stops at index 1 and the point goes to 2, after its equal.
    int k = list->count - 1;
    while (k >= 0 && !(desc ? list->params[k] > limit : list->params[k] < limit)) --k;
    const int at = k + 1;
    const int tail = list->count - at;
    move_items(list->points, at + 1, at, tail);
    move_items(list->vectors, at + 1, at, tail);
    move_items(list->marks, at + 1, at, tail);
    move_items(list->params, at + 1, at, tail);
    move_items(list->kinds, at + 1, at, tail);
    store(list, at, param, p, kind, second, mark);
    ++list->count;
    return at;
}

// The search only reads points below the count; unlike the older form it also answers for
// lists that are full or nearly full.
int plist_find_param(const point_list* list, double x, vec3* out_point, vec3* out_vector,
                     int* out_flag) {
    if (list == nullptr || list->count <= 0) return -1;
    // Starting one past the last hit makes a walk in list order immediate and steps through equal
    // parameters. With 0, 1, 1, 2 and the last hit at 0, two lookups of 1 return index 1 and then
    // index 2.
    int found = g_plist_find_cache + 1;
    // The cached index may come from a longer list: a start of 8 in a list of 3 becomes 2.
    if (found >= list->count) found %= list->count;
    if (!(std::fabs(list->params[found] - x) < plist_param_tol)) {
        found = -1;
        for (int k = list->count - 1; k >= 0; --k) {
            // In an ascending list nothing further down can match once a parameter falls below the
            // tolerance band.
            if (list->params[k] < x - plist_param_tol) break;
            if (std::fabs(list->params[k] - x) < plist_param_tol) {
                found = k;
                break;
            }
        }
    }
    // A miss is cached too, as -1, so the next lookup starts at index 0. A null or empty list
    // returns earlier and leaves the cache as it was.
    g_plist_find_cache = found;
    if (found < 0) return -1;
    *out_point = list->points[found];
    *out_flag = 0;
    if (list->marks != nullptr && list->vectors != nullptr) {
        *out_vector = list->vectors[found];
        *out_flag = 1;
    }
    return found;
}

int plist_eval(const point_list* list, double x, vec3* out) {
    if (list == nullptr || list->count <= 0) return -1;
    const int n = list->count;
    // The tolerance applies only at the upper end; an x even slightly below the first parameter is
    // refused.
    if (x < list->params[0] || x > list->params[n - 1] + plist_param_tol) return -1;
    int i = 1;
    while (i < n && !(list->params[i] > x - plist_param_tol)) ++i;
    if (std::fabs(x - list->params[i - 1]) < plist_param_tol) {
        *out = list->points[i - 1];
    } else if (i == n) {
        *out = list->points[n - 1];
    } else {
        // An x on an inner point is reached from the segment before it: with parameters 0, 1, 2
        // and x = 1, i is 1, t is 1 and the result is index 0. Just past the last parameter t
        // slightly exceeds 1.
        const double t = (x - list->params[i - 1]) / (list->params[i] - list->params[i - 1]);
        *out = lerp(list->points[i - 1], list->points[i], t);
    }
    return i - 1;
}

int plist_eval_vector(const point_list* list, double x, vec3* out_point, vec3* out_vector) {
    if (list == nullptr || list->vectors == nullptr) return -1;
    vec3 p;
    const int a = plist_eval(list, x, &p);
    if (a < 0) return -1;
    *out_point = p;
    // No segment starts at the last point, so its vector is returned unturned.
    if (a == list->count - 1) {
        *out_vector = list->vectors[a];
        return 1;
    }
    const int b = a + 1;
    const vec3& va = list->vectors[a];
    const vec3& vb = list->vectors[b];
    // The dot product gives the angle only for unit vectors, so the stored second vectors must be
    // normalised. With 90 degrees between them and x a quarter along the segment, the result is va
    // turned by 22.5 degrees toward vb.
    const double angle = acos_clamped(va.x * vb.x + va.y * vb.y + va.z * vb.z);
    const double span = list->params[b] - list->params[a];
    // Equal parameters only occur when x sits on the first point: no turn then.
    const double f = span != 0.0 ? (x - list->params[a]) / span : 0.0;
    (void)vec3_tilt_toward(out_vector, &va, &vb, angle * f);  // parallel: va itself
    return 1;
}

int plist_insert_at_param(point_list* list, double x, double tolerance) {
    // Cleared first, so that after a failure plist_last_insert gives -1 and not an index from an
    // earlier call.
    g_plist_last_insert = -1;
    if (list == nullptr) return -1;
    const bool desc = descending(list);
    const double limit = x - plist_param_tol;
    int i = 1;
    while (i < list->count && !(desc ? list->params[i] < limit : list->params[i] > limit)) ++i;
    if (i >= list->count) return -1;
    const double p0 = list->params[i - 1];
    const double p1 = list->params[i];
    // A segment without parameter length cannot be divided, since the interpolation below divides
    // by p1 - p0.
    if (std::fabs(p1 - p0) < plist_param_tol) return -1;
    // The segment's start is tested before its end, so it wins when both lie within tolerance.
    if (std::fabs(x - p0) < tolerance) {
        g_plist_last_insert = i - 1;
        return 0;
    }
    if (std::fabs(p1 - x) < tolerance) {
        g_plist_last_insert = i;
        return 0;
    }
    // A local copy, because the insert may reallocate the arrays the neighbours live in.
    const vec3 p = lerp(list->points[i - 1], list->points[i], (x - p0) / (p1 - p0));
    // The type is taken from the list's first point, not from the neighbours. The new point also
    // serves as its own second vector and gets mark 1.
    const int kind = pt_kind(plist_type(list, 0), pt_source_interpolated);
    const int at = plist_insert_sorted(list, x, &p, kind, &p, 1);
    if (at < 0) return -1;
    // The index comes from the insert and not from i, because plist_insert_sorted picks the
    // position by its own ordering rule.
    g_plist_last_insert = at;
    return 1;
}

int plist_last_insert() { return g_plist_last_insert; }

void plist_caches_run_start() {
    g_plist_find_cache = -1;
    g_plist_last_insert = -1;
}

int plist_copy(point_list* dst, const point_list* src) {
    if (dst == nullptr || src == nullptr) return -1;
    // Emptied before the source is read, so the two must be different lists. The destination keeps
    // its arrays and grows as needed; a failed insert leaves the points copied so far.
    dst->count = 0;
    // The earlier release keeps the destination's direction word, takes the point itself as the
    // missing second vector and inserts by parameter instead of appending.
    const bool earlier = earlier_release();
    if (!earlier) dst->direction = src->direction;
    const vec3 up{0, 0, 1};
    for (int i = 0; i < src->count; ++i) {
        const bool extras = src->vectors != nullptr;
        const vec3* second = extras ? &src->vectors[i] : (earlier ? &src->points[i] : &up);
        const int mark = extras && src->marks != nullptr ? src->marks[i] : 0;
        const int at = earlier ? plist_insert_sorted(dst, src->params[i], &src->points[i], src->kinds[i], second, mark)
                               : plist_append(dst, src->params[i], &src->points[i], src->kinds[i], second, mark);
        if (at < 0) return -1;
    }
    return 1;
}

int plist_copy_range(point_list* dst, const point_list* src, int first, int last) {
    if (dst == nullptr || src == nullptr) return -1;
    dst->count = 0;
    // The earlier release neither keeps the direction word nor a descending order.
    const bool earlier = earlier_release();
    if (!earlier) dst->direction = src->direction;
    // Tested before the bounds, so an empty range succeeds even when its indices lie outside the
    // source.
    if (first > last) return 1;
    if (first < 0 || last >= src->count) return -1;
    // Negating the parameters turns a descending range into an ascending one for the sorted
    // insert: 5, 3, 1 go in as -5, -3, -1 and get their signs back after the loop.
    const double s = !earlier && src->params[first] > src->params[last] ? -1.0 : 1.0;
    for (int i = first; i <= last; ++i) {
        const bool extras = src->vectors != nullptr;
        // Without second vectors the point itself stands in, unlike plist_copy, which normally
        // uses (0, 0, 1).
        const vec3* second = extras ? &src->vectors[i] : &src->points[i];
        const int mark = extras && src->marks != nullptr ? src->marks[i] : 0;
        if (plist_insert_sorted(dst, s * src->params[i], &src->points[i], src->kinds[i], second,
                                mark) < 0) {
            return -1;
        }
    }
    if (s < 0.0) {
        for (int i = 0; i < dst->count; ++i) dst->params[i] = -dst->params[i];
    }
    return 1;
}

// Parameters travel with their points, so an ascending list becomes descending, and the direction
// word changes sign to match.
void plist_reverse(point_list* list) {
    if (list == nullptr) return;
    for (int i = 0, j = list->count - 1; i < j; ++i, --j) {
        swap_items(list->points, i, j);
        swap_items(list->params, i, j);
        swap_items(list->kinds, i, j);
        swap_items(list->vectors, i, j);
        swap_items(list->marks, i, j);
    }
    if (list->direction != 0) list->direction = -list->direction;
}

// Both ends are inclusive and clipped to the list: in a list of 10, cutting 8 to 20 removes points
// 8 and 9.
void plist_cut(point_list* list, int first, int last) {
    if (list == nullptr) return;
    if (first < 0) first = 0;
    if (last > list->count - 1) last = list->count - 1;
    if (last < first) return;
    remove_range(list, first, last - first + 1);
}

void plist_shift_start(point_list* list, int n) {
    if (list == nullptr || n <= 0 || n >= list->count) return;
    const int c = list->count;
    // An open path has no point to wrap round to, so it simply loses its first n points.
    if (!(vec3_dist(&list->points[0], &list->points[c - 1]) < plist_closed_tol)) {
        plist_cut(list, 0, n - 1);
        return;
    }
    // Closed: rotate by one n times, the new first point's data also closing the path.
    for (int step = 0; step < n; ++step) {
        // With A B C D A one step gives B C D A B: the old first entry drops out and the count
        // stays the same. Parameters move along unchanged, so 0, 1, 2, 3, 4 becomes 1, 2, 3, 4, 1
        // and is no longer ascending.
        move_items(list->points, 0, 1, c - 1);
        move_items(list->vectors, 0, 1, c - 1);
        move_items(list->marks, 0, 1, c - 1);
        move_items(list->params, 0, 1, c - 1);
        move_items(list->kinds, 0, 1, c - 1);
        list->points[c - 1] = list->points[0];
        list->params[c - 1] = list->params[0];
        list->kinds[c - 1] = list->kinds[0];
        if (list->vectors != nullptr) list->vectors[c - 1] = list->vectors[0];
        if (list->marks != nullptr) list->marks[c - 1] = list->marks[0];
    }
}

int plist_live_neighbours(const point_list* list, int i, int* prev, int* next) {
    if (list == nullptr) return -1;
    auto live = [list](int k) {
        const pt_type t = plist_type(list, k);
        return t != pt_type::deleted && t != pt_type::deleted_earlier;
    };
    // Point i itself is not examined, and an i beyond the count starts the search at the last
    // point.
    int p = (i > list->count ? list->count : i) - 1;
    while (p >= 0 && !live(p)) --p;
    if (p < 0) return -1;
    *prev = p;
    int n = (i < -1 ? -1 : i) + 1;
    while (n < list->count && !live(n)) ++n;
    if (n >= list->count) return -1;
    *next = n;
    return 0;
}

// Only the break and pending states matter here: regular against fixed gives 0, break against
// pending gives 1, and an index outside the list gives 0.
int plist_type_changes(const point_list* list, int i, int j) {
    if (list == nullptr || i < 0 || j < 0 || i >= list->count || j >= list->count) return 0;
    const pt_type a = plist_type(list, i);
    const pt_type b = plist_type(list, j);
    const bool break_differs = (a == pt_type::break_point) != (b == pt_type::break_point);
    const bool pending_differs = (a == pt_type::pending) != (b == pt_type::pending);
    return break_differs || pending_differs ? 1 : 0;
}

int plist_break_after(const point_list* list, int i) {
    // The end of the list counts as a break, while i = -1 asks about the first point of a list
    // that has one.
    if (list == nullptr || i >= list->count - 1) return 1;
    if (i + 1 < 0) return 0;
    return plist_type(list, i + 1) == pt_type::break_point ? 1 : 0;
}

// A list without points has nothing that is not a break, so it also gives 1.
int plist_all_breaks(const point_list* list) {
    if (list == nullptr) return 1;
    for (int i = 0; i < list->count; ++i) {
        if (plist_type(list, i) != pt_type::break_point) return 0;
    }
    return 1;
}

}  // namespace tarnwick
