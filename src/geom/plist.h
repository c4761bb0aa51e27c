// The point list: the module's tool-path container. An ordered sequence of 3D points, each with
// a parameter (position along a guide curve or arc length), a 16-bit kind word (low byte the
// source kind, high byte the point type) and optionally a second vector and a mark byte.
// Contact, rest, pencil, link and Z-level paths are built, refined, reduced (plist_reduce.cpp)
// and emitted as point lists. A list is made with plist_new or plist_alloc and freed by its
// creator with plist_free. The find cache and the last-insert index are shared by all lists
// and live from load to unload.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list {
    std::int32_t capacity;   // points the arrays can hold
    std::int32_t count;      // points in use
    std::int32_t direction;  // 0 unset, producers set +1 or -1
    vec3* points;
    vec3* vectors;         // second vector per point, or null (present together with marks)
    std::uint8_t* marks;   // mark byte per point, or null
    double* params;
    std::uint16_t* kinds;
};

// Point types: the high byte of the kind word.
enum class pt_type : std::uint8_t {
    regular = 0,
    bridged = 1,          // a pending point whose gap was bridged
    break_point = 2,      // the path is interrupted here
    deleted = 3,          // marked by a reduction
    pending = 4,          // left open by the producer
    rising = 5,           // temporary mark of plist_classify_z mode 3
    deleted_earlier = 6,  // temporary mark of the two-pass reduction
    fixed = 10,           // never removed by a reduction
    frozen = 11,          // temporary mark of the windowed and shortest-segment reductions
    collision = 100,      // where the tool meets the model (set by the collision marking)
};

// Source kinds: the low byte of the kind word. Producers pass their own codes besides these.
inline constexpr int pt_source_none = 0;
inline constexpr int pt_source_interpolated = 1;
inline constexpr int pt_source_own_class = 100;  // never mixed with other points by a reduction

[[nodiscard]] constexpr int pt_kind(pt_type type, int source) {
    return (static_cast<int>(type) << 8) | (source & 0xff);
}
[[nodiscard]] inline pt_type plist_type(const point_list* l, int i) {
    return static_cast<pt_type>(l->kinds[i] >> 8);
}
[[nodiscard]] inline int plist_source(const point_list* l, int i) { return l->kinds[i] & 0xff; }
// Changes the point type and keeps the source kind.
inline void plist_set_type(point_list* l, int i, pt_type t) {
    l->kinds[i] = static_cast<std::uint16_t>((l->kinds[i] & 0xff) | (static_cast<int>(t) << 8));
}

// A requested capacity above this is cut to it by plist_new.
inline constexpr std::int32_t plist_max_capacity = 40000;
// Parameters closer than this are the same parameter.
inline constexpr double plist_param_tol = 0.00001;
// plist_densify does nothing for steps below this in magnitude.
inline constexpr double plist_min_step = 0.00001;
// plist_shift_start treats a path whose ends are closer than this as closed.
inline constexpr double plist_closed_tol = 0.1;
// plist_classify_z: a next point higher by more than this makes a point rising, and rising
// stretches and short runs are measured against the limit.
inline constexpr double plist_rise_tol = 0.00001;
inline constexpr double plist_rise_limit = 1.0;

// Capacity after one growth step: trunc(c x 1.5), at least c + 1; -1 when it would not fit
// in an int32.
[[nodiscard]] constexpr std::int32_t plist_grown_capacity(std::int32_t c) {
    const std::int64_t grown = static_cast<std::int64_t>(static_cast<double>(c) * 1.5);
    const std::int64_t next = grown < static_cast<std::int64_t>(c) + 1 ? static_cast<std::int64_t>(c) + 1 : grown;
    return next > INT32_MAX ? -1 : static_cast<std::int32_t>(next);
}

// Capacity above plist_max_capacity is cut to it; when memory runs out, one retry with a tenth
// (at least 1). Null when that fails too.
[[nodiscard]] point_list* plist_new(std::int32_t capacity, int with_extras);
// Exactly that capacity; with extras but no memory for the second vectors the list comes back
// without both optional arrays. Null when memory runs out or the capacity is negative.
[[nodiscard]] point_list* plist_alloc(std::int32_t capacity, int with_extras);
void plist_free(point_list* list);
using plist_owner = owner<point_list, plist_free>;

// Index of the new point, or -1. A kind word with point type 2 loses its source kind. A null
// second vector stores (0, 0, 0).
int plist_append(point_list* list, double param, const vec3* p, int kind, const vec3* second,
                 int mark);
// Inserts before the points whose parameter is at least param - plist_param_tol (after those
// above it in a descending list); index of the new point, or -1.
int plist_insert_sorted(point_list* list, double param, const vec3* p, int kind,
                        const vec3* second, int mark);
// Index of the point at the parameter (ascending list), or -1 with the outputs untouched. The
// flag is 1 when the second vector was copied out as well.
int plist_find_param(const point_list* list, double x, vec3* out_point, vec3* out_vector,
                     int* out_flag);
// The point at x by linear interpolation; index of the segment's start point, or -1.
int plist_eval(const point_list* list, double x, vec3* out);
// As plist_eval, with the second vector turned between the segment's ends; 1, or -1.
int plist_eval_vector(const point_list* list, double x, vec3* out_point, vec3* out_vector);
// 1 inserted an interpolated point at x, 0 an existing point within tolerance matched, -1.
int plist_insert_at_param(point_list* list, double x, double tolerance);
[[nodiscard]] int plist_last_insert();
// Forgets the find cache and the last insert (a run's start): the cache only starts the search,
// but with several points at one parameter it decides which of them is found.
void plist_caches_run_start();
// Splits every segment longer than step into equal pieces; 1, 0 for a step below
// plist_min_step, -1 when an insert fails.
int plist_densify(point_list* list, double step);
// Parameters := accumulated 3D length; returns the count.
int plist_param_by_length(point_list* list);
// Length of the path without the segments that touch a break.
[[nodiscard]] double plist_length(const point_list* list);
int plist_copy(point_list* dst, const point_list* src);
// Copies points first .. last, keeping a descending parameter order; an empty range gives an
// empty destination; -1 when the range lies outside the source or an insert fails.
int plist_copy_range(point_list* dst, const point_list* src, int first, int last);
// Replaces the target's arrays by copies of the source's points that are not deleted (with
// parameters, kind words and, when the source has them, second vectors and marks); the
// target's capacity becomes the source's count and its direction the source's. 1, or -1 for a
// null list or no memory.
int plist_copy_into(const point_list* source, point_list* target);
void plist_reverse(point_list* list);
void plist_cut(point_list* list, int first, int last);
void plist_shift_start(point_list* list, int n);
void plist_classify_z(point_list* list, int mode);
void plist_resolve_pending(point_list* list, double distance);

// Nearest indices below and above i whose point type is neither 3 nor 6: 0 when both exist,
// else -1 (the previous index is written when only the next one is missing).
int plist_live_neighbours(const point_list* list, int i, int* prev, int* next);
[[nodiscard]] int plist_type_changes(const point_list* list, int i, int j);
[[nodiscard]] int plist_break_after(const point_list* list, int i);
[[nodiscard]] int plist_all_breaks(const point_list* list);

}  // namespace tarnwick
