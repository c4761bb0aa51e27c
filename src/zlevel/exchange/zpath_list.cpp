// Level contour records, their points and lists, and the geometric queries on them. The points
// are floats; every query computes in double precision.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/geom2d.h"
#include "geom/model.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

pt2 point_at(const zPath* zp, int i) {
    return pt2{static_cast<double>(zp->pts[2 * i]), static_cast<double>(zp->pts[2 * i + 1])};
}

// Grows the four arrays to trunc(capacity x 1.5); false (the zPath as it was, with arrays that
// may have grown) when memory runs out.
bool grow_points(zPath* zp) {
    const std::int32_t grown = capacity_grow_half(zp->capacity);
    // The limit keeps 3 * grown within a 32-bit integer.
    if (grown < 0 || grown > INT_MAX / 3) return false;
    if (!capacity_realloc(&zp->pts, 2 * grown) || !capacity_realloc(&zp->contact_pt, 3 * grown) ||
        !capacity_realloc(&zp->contact_ref, grown) || !capacity_realloc(&zp->contact_kind, grown))
        return false;
    // Set only after all four arrays have grown, so capacity is always a size that each of them
    // has, even when a later one failed.
    zp->capacity = grown;
    return true;
}

// Moves point data from index from to index to.
void move_point(zPath* zp, int to, int from) {
    zp->pts[2 * to] = zp->pts[2 * from];
    zp->pts[2 * to + 1] = zp->pts[2 * from + 1];
    for (int k = 0; k < 3; ++k) zp->contact_pt[3 * to + k] = zp->contact_pt[3 * from + k];
    zp->contact_ref[to] = zp->contact_ref[from];
    zp->contact_kind[to] = zp->contact_kind[from];
}

seg2 edge(const zPath* zp, int i, int j) {
    const pt2 a = point_at(zp, i), b = point_at(zp, j);
    return seg2{a.x, a.y, b.x, b.y};
}

// The distance lowered to the perpendicular distance of every edge whose foot lies within it;
// the closing edge counts only for a closed contour.
double lower_by_edges(pt2 p, const zPath* zp, double d) {
    // Callers make sure that there is at least one point, since n is also the divisor of the index
    // wrap.
    const int n = zp->count;
    const int edges = zp->closed != 0 ? n : n - 1;
    for (int i = 0; i < edges; ++i) {
        const seg2 s = edge(zp, i, (i + 1) % n);
        pt2 foot{};
        // d comes in as the nearest point's distance, which covers the edges whose foot falls
        // outside them. The result is thus the distance to the whole line.
        if (pt_foot_on_segment(p, s, &foot) == 1) d = std::fmin(d, pt_line_distance(p, s));
    }
    return d;
}

// Works on squares, so that the callers need just one root. Without points the result is DBL_MAX.
double min_point_distance_sq(pt2 p, const zPath* zp) {
    double best = DBL_MAX;
    for (int i = 0; i < zp->count; ++i) best = std::fmin(best, pt2_distance_sq(p, point_at(zp, i)));
    return best;
}

}  // namespace

bool zpath_alloc_arrays(zPath* zp, std::int32_t capacity) {
    if (zp == nullptr || capacity < 0 || capacity > INT_MAX / 3) return false;
    // One entry at least, so that a null pointer below can only mean a failed allocation. The
    // capacity field is left for the caller to set.
    const std::int32_t n = capacity < 1 ? 1 : capacity;
    zp->pts = capacity_alloc<float>(2 * n);
    zp->contact_pt = capacity_alloc<float>(3 * n);
    zp->contact_ref = capacity_alloc<std::int32_t>(n);
    zp->contact_kind = capacity_alloc<std::int32_t>(n);
    if (zp->pts != nullptr && zp->contact_pt != nullptr && zp->contact_ref != nullptr &&
        zp->contact_kind != nullptr)
        return true;
    (void)zpath_free_arrays(zp);
    return false;
}

zPath* zpath_new(std::int32_t n) {
    // A negative n also ends up at the minimum of 3.
    const std::int32_t capacity = n > zpath_min_capacity ? n : zpath_min_capacity;
    auto* zp = capacity_alloc<zPath>(1);
    if (zp == nullptr) return nullptr;
    if (!zpath_alloc_arrays(zp, capacity)) {
        sys_free(zp);
        return nullptr;
    }
    // zpath_reset touches neither capacity nor the arrays, so both must be set here.
    zp->capacity = capacity;
    (void)zpath_reset(zp);
    zp->reserved = 0;
    return zp;
}

// Empties the contour but keeps its arrays and capacity for reuse.
int zpath_reset(zPath* zp) {
    if (zp == nullptr) return 1;
    zp->count = 0;
    // The box is inside out, so the first point sets all four sides: after x = 5, min_x and max_x
    // are both 5.
    zp->min_x = zp->min_y = DBL_MAX;
    zp->max_x = zp->max_y = -DBL_MAX;
    zp->entry_x = zp->entry_y = DBL_MAX;
    zp->inner_x = zp->inner_y = DBL_MAX;
    zp->z = DBL_MAX;
    zp->area = 0.0;
    // INT_MAX means not set yet. Tests for closed != 0 take such a contour as closed, while
    // zpath_material_inside wants exactly 1.
    zp->closed = zp->orientation = zp->material_inside = INT_MAX;
    zp->depth = zp->entry_index = zp->inner_index = INT_MAX;
    zp->flags = 0;
    return 1;
}

int zpath_free_arrays(zPath* zp) {
    if (zp == nullptr) return 1;
    sys_free(zp->pts);
    sys_free(zp->contact_pt);
    sys_free(zp->contact_ref);
    sys_free(zp->contact_kind);
    // Clearing the pointers keeps a second call from freeing the same memory again. count and
    // capacity stay as they are, so the points must not be read afterwards.
    zp->pts = nullptr;
    zp->contact_pt = nullptr;
    zp->contact_ref = nullptr;
    zp->contact_kind = nullptr;
    return 1;
}

// Only for records that were allocated on their own, as by zpath_new. List entries are held by
// value and take zpath_free_arrays instead.
int zpath_free(zPath* zp) {
    if (zp == nullptr) return 1;
    (void)zpath_free_arrays(zp);
    sys_free(zp);
    return 1;
}

zpath_list* zpath_list_new(std::int32_t n) {
    return capacity_record_new<zpath_list>(n > zpath_min_capacity ? n : zpath_min_capacity);
}

int zpath_list_free(zpath_list* list) {
    if (list == nullptr) return 1;
    for (int i = 0; i < list->count; ++i) (void)zpath_free_arrays(&list->items[i]);
    sys_free(list->items);
    sys_free(list);
    return 1;
}

int zpath_list_append_copy(zpath_list* list, const zPath* zp) {
    if (zp == nullptr) return 0;
    if (list == nullptr) return -1;
    // The source may be an entry of this list: copy it before growing moves the entries.
    zpath_owner copy{zpath_new(zp->count)};
    if (copy == nullptr) return -1;
    // The scalars are carried over, not recomputed. The box is in place before the points are
    // added, and adding can only widen it.
    copy->min_x = zp->min_x;
    copy->min_y = zp->min_y;
    copy->max_x = zp->max_x;
    copy->max_y = zp->max_y;
    copy->entry_x = zp->entry_x;
    copy->entry_y = zp->entry_y;
    copy->inner_x = zp->inner_x;
    copy->inner_y = zp->inner_y;
    copy->z = zp->z;
    copy->area = zp->area;
    copy->orientation = zp->orientation;
    copy->closed = zp->closed;
    copy->depth = zp->depth;
    copy->material_inside = zp->material_inside;
    copy->entry_index = zp->entry_index;
    copy->inner_index = zp->inner_index;
    copy->flags = zp->flags;
    // Adding points one by one applies the collinear merge again with the tolerance now in force,
    // so the copy may end up with fewer points than its source. A tolerance of 0 keeps them all.
    for (int i = 0; i < zp->count; ++i) {
        if (zpath_add_point(copy.get(), zp->pts[2 * i], zp->pts[2 * i + 1], &zp->contact_pt[3 * i],
                            zp->contact_ref[i], zp->contact_kind[i]) < 0)
            return -1;
    }
    // On failure the owner frees the copy and the list's count has not changed yet.
    if (!capacity_make_room(list, capacity_grow_half)) return -1;
    // The list takes the copy's arrays; the record itself is freed.
    list->items[list->count++] = *copy;
    // Releasing the owner prevents zpath_free from running, which would free the arrays that the
    // list now holds.
    sys_free(copy.release());
    return 1;
}

int zpath_list_remove(zpath_list* list, int i) {
    if (list == nullptr || list->count <= 0 || i < 0 || i >= list->count) return 0;
    (void)zpath_free_arrays(&list->items[i]);
    // The regions overlap, hence memmove. Removing entry 1 of 5 moves 3 entries; removing the last
    // moves none. The order survives, which zpath_list_remove_duplicates needs for its early exit.
    std::memmove(&list->items[i], &list->items[i + 1],
                 static_cast<std::size_t>(list->count - i - 1) * sizeof(zPath));
    --list->count;
    return 1;
}

int zpath_list_clear(zpath_list* list) {
    if (list == nullptr) return 1;
    while (list->count > 0) (void)zpath_list_remove(list, list->count - 1);
    return 1;
}

// If the last point lies on the line from the one before it to the new one, it is replaced instead
// of kept, provided that the contact data agree and the joined edge is short enough. With fewer
// than two points nothing is merged.
int zpath_add_point(zPath* zp, float x, float y, const float contact[3], std::int32_t contact_ref,
                    std::int32_t contact_kind) {
    if (zp == nullptr || zp->pts == nullptr) return -1;
    const int n = zp->count;
    if (n >= 2) {
        const pt2 q{static_cast<double>(x), static_cast<double>(y)};
        const pt2 p1 = point_at(zp, n - 1), p2 = point_at(zp, n - 2);
        // The x differences are rounded to single precision, the rest is double.
        const double dx1 = static_cast<float>(p1.x - q.x);
        const double dx2 = static_cast<float>(p2.x - q.x);
        // Cross product of the vectors from the new point to the last two. For (0,0), (1,0) and
        // new (2,0) it is 0; with (1,0.001) in the middle it is -0.002, above the limit of 1e-4,
        // and the point stays.
        const double cross = (p1.y - q.y) * dx2 - dx1 * (p2.y - q.y);
        const bool collinear = std::fabs(cross) < zpath_collinear_tol;
        // The tolerance limits the length of the joined edge, from the point before last to the
        // new one. The comparison is strict, so a tolerance of 0 turns merging off.
        const bool near = g_zlevel_state.zpath_tolerance * g_zlevel_state.zpath_tolerance > pt2_distance_sq(p2, q);
        // 64 bits hold any product of two 32-bit values. Kinds must be nonzero and of equal sign:
        // 2 and 3 merge, 2 and -1 do not, nor does 0 with anything. For refs a zero is accepted
        // too.
        const std::int64_t kinds = static_cast<std::int64_t>(contact_kind) * zp->contact_kind[n - 1];
        const std::int64_t refs = static_cast<std::int64_t>(contact_ref) * zp->contact_ref[n - 1];
        // Once any surface is marked, only points with the same contact_ref may merge.
        const bool same_ref =
            trisort_any_marked_surface() == 0 || contact_ref == zp->contact_ref[n - 1];
        // Lowering the count lets the new point overwrite the last slot. The box is not shrunk and
        // still covers the dropped point.
        if (collinear && near && kinds > 0 && refs >= 0 && same_ref) --zp->count;
    }
    if (zp->count >= zp->capacity && !grow_points(zp)) {
        zp->count = n;  // a failed growth leaves the zPath as it was
        return -1;
    }
    const int i = zp->count;
    zp->min_x = std::fmin(zp->min_x, static_cast<double>(x));
    zp->min_y = std::fmin(zp->min_y, static_cast<double>(y));
    zp->max_x = std::fmax(zp->max_x, static_cast<double>(x));
    zp->max_y = std::fmax(zp->max_y, static_cast<double>(y));
    zp->pts[2 * i] = x;
    zp->pts[2 * i + 1] = y;
    for (int k = 0; k < 3; ++k) zp->contact_pt[3 * i + k] = contact != nullptr ? contact[k] : 0.0f;
    zp->contact_ref[i] = contact_ref;
    zp->contact_kind[i] = contact_kind;
    ++zp->count;
    return 1;
}

// The tolerance is shared state that affects every later zpath_add_point; profile_to_zpath changes
// it for a while and puts it back.
void zpath_set_tolerance(double d) { g_zlevel_state.zpath_tolerance = d; }
double zpath_get_tolerance() { return g_zlevel_state.zpath_tolerance; }

void zpath_remove_repeats(zPath* zp, int mode) {
    if (zp == nullptr || zp->count <= 0 || (mode & zpath_repeats_drop) == 0) return;
    int kept = 1;
    for (int i = 1; i < zp->count; ++i) {
        // The comparison is with the last kept point, not the previous one, so small steps add up:
        // with x at 0, 0.6e-6 and 1.2e-6 the second is dropped and the third kept. The last point
        // is not compared with the first.
        const pt2 p = point_at(zp, i), last = point_at(zp, kept - 1);
        const double dx = std::fabs(p.x - last.x), dy = std::fabs(p.y - last.y);
        if (dx <= zpath_repeat_tol && dy <= zpath_repeat_tol) continue;
        // kept never exceeds i, so moving within the arrays cannot overwrite a point that is still
        // to be read.
        if (kept != i) move_point(zp, kept, i);
        ++kept;
    }
    zp->count = kept;
}

double zpath_area(const zPath* zp) {
    if (zp == nullptr || zp->count < 3 || zp->closed == 0 || zp->orientation == 0) return 0.0;
    const int n = zp->count;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const pt2 p = point_at(zp, i), next = point_at(zp, (i + 1) % n),
                  prev = point_at(zp, (i + n - 1) % n);
        // Each point adds x times the y difference of its neighbours, which sums to twice the
        // area, positive when counterclockwise. The square (0,0), (1,0), (1,1), (0,1) gives 0 + 1
        // + 1 + 0 = 2, so an area of 1.
        sum += p.x * (next.y - prev.y);
    }
    return 0.5 * sum;
}

int zpath_orientation(const zPath* zp) {
    if (zp == nullptr || zp->count < 3) return 0;
    const int n = zp->count;
    int low = 0;
    for (int i = 1; i < n; ++i) {
        const pt2 p = point_at(zp, i), b = point_at(zp, low);
        // The lowest point, the rightmost among equals, is an extreme corner of the contour, so
        // the turn there tells the direction of the whole.
        if (p.y < b.y || (p.y == b.y && p.x > b.x)) low = i;
    }
    const int turn = geocalc_ccw(point_at(zp, (low + n - 1) % n), point_at(zp, low),
                                 point_at(zp, (low + 1) % n));
    if (turn != 0) return turn;
    // Reached when the three points at that corner lie on one line. zpath_area returns 0 while
    // closed or the stored orientation is 0, and the result is then 0 as well.
    const double area = zpath_area(zp);
    return area > 0.0 ? 1 : (area < 0.0 ? -1 : 0);
}

int zpath_contains_point(pt2 p, const zPath* zp) {
    if (zp == nullptr || zp->count < 3) return 0;
    // Relies on a box that covers all the points; a stale one would give wrong answers here.
    if (p.x < zp->min_x || p.x > zp->max_x || p.y < zp->min_y || p.y > zp->max_y) return 0;
    const int n = zp->count;
    int inside = 0;
    // Edges in cyclic order from the one that ends at the last point; the closing edge counts
    // whatever closed says.
    for (int e = 0; e < n; ++e) {
        const pt2 v0 = point_at(zp, (n - 2 + e) % n), v1 = point_at(zp, (n - 1 + e) % n);
        // Counting a point at exactly p.y as above makes a corner shared by two edges count
        // consistently, not twice by accident.
        const bool flag0 = v0.y >= p.y, flag1 = v1.y >= p.y;
        // Tests without a division whether the edge crosses the ray from p towards larger x. For
        // the edge (2,2) to (2,0) and p = (1,1), 2 <= 0 is false and equals flag1, so inside
        // flips; for p = (3,1), -2 <= 0 is true and it does not.
        if (flag0 != flag1 &&
            (((v1.x - p.x) * (v0.y - v1.y) <= (v0.x - v1.x) * (v1.y - p.y)) == flag1))
            inside ^= 1;
    }
    return inside;
}

double zpath_point_distance(pt2 p, const zPath* zp) {
    if (zp == nullptr || zp->count <= 0) return DBL_MAX;
    const double best = min_point_distance_sq(p, zp);
    if (best < zpath_on_point_sq) return 0.0;
    return lower_by_edges(p, zp, std::sqrt(best));
}

// Negative inside, positive outside. The inside test ignores closed, so an open contour can give
// negative values too, although its closing edge does not count for the distance.
double zpath_signed_distance(const pt2* p, const zPath* zp) {
    if (p == nullptr || zp == nullptr || zp->count <= 0) return DBL_MAX;
    const double d = std::sqrt(min_point_distance_sq(*p, zp));
    if (d < zpath_signed_zero) return 0.0;
    const double lowered = lower_by_edges(*p, zp, d);
    return zpath_contains_point(*p, zp) != 0 ? -lowered : lowered;
}

int zpath_material_inside(const zPath* zp) {
    if (zp == nullptr || zp->count < 3 || zp->closed != 1) return 0;
    // One contact point inside the contour is enough. Points without a valid contact are skipped,
    // and the contact's z plays no part.
    for (int i = 0; i < zp->count; ++i) {
        const std::int32_t kind = zp->contact_kind[i];
        if (zp->contact_ref[i] < 0 || kind == 0 || kind < -zpath_contact_kind_max ||
            kind > zpath_contact_kind_max)
            continue;
        const pt2 c{static_cast<double>(zp->contact_pt[3 * i]),
                    static_cast<double>(zp->contact_pt[3 * i + 1])};
        if (zpath_contains_point(c, zp) != 0) return 1;
    }
    return 0;
}

int zpath_directly_inside(const zPath* a, const zPath* b) {
    if (a == nullptr || b == nullptr || b->closed == 0 || a->depth < 0 || b->depth < 0 ||
        a->count <= 0 || b->count <= 0)
        return 0;
    // Depths come from zpath_list_depths, which must have run before. The sum is made in 64 bits
    // because an unset depth is INT_MAX.
    if (static_cast<std::int64_t>(a->depth) != static_cast<std::int64_t>(b->depth) + 1) return 0;
    // The first point stands for the whole contour, which holds as long as contours do not cross.
    return zpath_contains_point(point_at(a, 0), b);
}

int zpath_same_parent(const zpath_list* list, int i, int j) {
    if (list == nullptr || list->count < 2 || i == j || i < 0 || j < 0 || i >= list->count ||
        j >= list->count)
        return 0;
    const zPath* a = &list->items[i];
    const zPath* b = &list->items[j];
    if (a->count <= 0 || b->count <= 0 || a->depth != b->depth) return 0;
    // Contours at depth 0 have no parent and count as siblings.
    if (a->depth == 0) return 1;
    for (int k = 0; k < list->count; ++k) {
        if (k == i || k == j) continue;
        if (zpath_directly_inside(a, &list->items[k]) != 0 &&
            zpath_directly_inside(b, &list->items[k]) != 0)
            return 1;
    }
    return 0;
}

// A contour's depth is the number of others on its level that contain its first point: 0 for an
// outer contour, 1 for one directly inside it, 2 for one inside that. An empty contour gets 0.
int zpath_list_depths(zpath_list* list) {
    if (list == nullptr) return 1;
    for (int i = 0; i < list->count; ++i) {
        zPath* a = &list->items[i];
        int depth = 0;
        if (a->count > 0) {
            const pt2 first = point_at(a, 0);
            for (int k = 0; k < list->count; ++k) {
                const zPath* b = &list->items[k];
                if (k != i && std::fabs(b->z - a->z) < zpath_same_level &&
                    zpath_contains_point(first, b) != 0)
                    ++depth;
            }
        }
        a->depth = depth;
    }
    return 1;
}

// Sort callback that puts the highest level first, the order in which zpath_list_remove_duplicates
// can stop early.
int zpath_compare_z_desc(const void* a, const void* b) {
    const double za = static_cast<const zPath*>(a)->z, zb = static_cast<const zPath*>(b)->z;
    if (za < zb) return 1;
    if (za > zb) return -1;
    return 0;
}

}  // namespace tarnwick
