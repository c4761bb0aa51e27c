// Break runs on polylines.
#include "paths/plist_breaks.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "geom/plist.h"
#include "geom/intervals.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {

// Edits and measures runs of break points on a polyline, treating a list whose ends nearly meet as
// a loop. One operation rebuilds such a loop so that it starts just after a run of breaks, another
// turns points into breaks when their height above a contact fails an angle limit, and a third
// finds short runs of breaks and makes them regular again. The slope tests share one measure: a
// height divided by a length, compared with the cosine of an angle counted from the vertical. No
// state outlives a call; results go into the list or the return value.
bool is_break(const point_list* p, int i) { return plist_type(p, i) == pt_type::break_point; }

// The absolute value folds angles past 90 degrees back: 120 gives 0.5, the same limit as 60.
double deg_cos(double degrees) { return std::fabs(std::cos(degrees * std::numbers::pi / 180.0)); }

// Reads marks and vectors unchecked, so callers must make sure both arrays exist. A contact lying
// at the origin counts as none.
bool has_contact(const point_list* p, int i) {
    return p->marks[i] == 1 && vec3_nonzero(p->vectors[i]) != 0;
}

// Also keeps the later divisions by the ball radius or the torus corner away from zero.
bool no_round_part(const tool_shape* t) {
    return t->type == tool_type_flat || (t->type == tool_type_torus && t->corner < plist_break_zero_tol) ||
           t->radius < plist_break_zero_tol;
}

}  // namespace

int vec3_nonzero(const vec3& v) {
    return std::fabs(v.x) < plist_break_zero_tol && std::fabs(v.y) < plist_break_zero_tol &&
                   std::fabs(v.z) < plist_break_zero_tol
               ? 0
               : 1;
}

int plist_rotate_closed_start(point_list* p) {
    if (p == nullptr || p->count == 0) return 0;
    const int n = p->count;
    const double ends = vec3_dist(&p->points[0], &p->points[n - 1]);
    if (ends > plist_break_closed_tol) return 0;
    int start = 0;
    if (is_break(p, 0)) {
        for (int i = 0; i < n; ++i)
            if (plist_type(p, i) == pt_type::regular) {
                start = i;
                break;
            }
    } else {
        int last_break = -1;
        for (int i = 0; i < n; ++i)
            if (is_break(p, i)) last_break = i;
        // With no break, or with the last one at the very end, the order can stay. For six points
        // with a break at 2, start becomes 3.
        start = (last_break < 0 || last_break == n - 1) ? 0 : last_break + 1;
    }
    if (start == 0) return 0;

    // Points start..n-1 and 0..start: one more than the list holds when the old ends are kept
    // apart, so the new arrays get room for it.
    plist_owner q{plist_alloc(std::max(p->capacity, n + 1), 1)};
    if (q == nullptr || q->vectors == nullptr) return -1;
    // Coinciding ends are one point stored twice, so index 0 is left out to avoid a zero-length
    // segment at the old seam.
    const bool skip_first = ends < plist_break_zero_tol;
    double param = 0.0;
    const vec3* prev = nullptr;
    auto add = [&](int k) {
        if (prev != nullptr) param += vec3_dist(prev, &p->points[k]);
        prev = &p->points[k];
        const vec3* second = p->vectors != nullptr ? &p->vectors[k] : nullptr;
        const int mark = p->marks != nullptr ? p->marks[k] : 0;
        return plist_append(q.get(), param, &p->points[k], p->kinds[k], second, mark) >= 0;
    };
    for (int k = start; k < n; ++k)
        if (!add(k)) return -1;
    // Running up to start inclusive repeats the new first point at the end, which keeps the loop
    // closed. Six points with start 3 come out as 3, 4, 5, 0, 1, 2, 3, without the 0 when the old
    // ends coincide.
    for (int k = 0; k <= start; ++k) {
        if (k == 0 && skip_first) continue;
        if (!add(k)) return -1;
    }
    // Swapping after the last append leaves p as it was on failure; q then frees the old arrays
    // when it goes out of scope.
    std::swap(p->capacity, q->capacity);
    std::swap(p->count, q->count);
    std::swap(p->points, q->points);
    std::swap(p->vectors, q->vectors);
    std::swap(p->marks, q->marks);
    std::swap(p->params, q->params);
    std::swap(p->kinds, q->kinds);
    return 1;
}

int tool_segment_slope_test(const tool_shape* t, vec3 p, vec3 q, double a, double b) {
    if (t == nullptr || no_round_part(t)) return 0;
    double d = 0.0;
    if (t->type == tool_type_ball) {
        d = vec3_dist(&p, &q);
    } else {
        const double ex = q.x - p.x;
        const double ey = q.y - p.y;
        const double e = std::hypot(ex, ey);
        // A vertical segment has no horizontal direction to step along, and e would be a near-zero
        // divisor.
        if (e < plist_break_zero_tol) {
            d = t->corner;
        } else {
            const double step = t->radius - t->corner;
            const vec3 v{p.x + ex / e * step, p.y + ey / e * step, p.z};
            d = vec3_dist(&q, &v);
        }
    }
    // Coinciding points have no slope.
    if (d < plist_break_zero_tol) return 0;
    // For a ball and a segment 4 across and 3 down, d is 5 and s is 0.6: a of 60 (limit 0.5)
    // passes, a of 50 (limit about 0.643) gives -1.
    const double s = std::fabs(p.z - q.z) / d;
    if (s < deg_cos(a) || (b >= plist_break_zero_tol && s > deg_cos(b))) return -1;
    return 1;
}

int contact_slope_ok(const vec3& point, const vec3& contact, int mode, double d, double k) {
    // A contact above the point counts as height 0. With d 5 and the contact 4 below, r is 0.8;
    // against k 0.5, mode 1 passes and mode -1 fails, while mode 0 accepts any r.
    const double r = std::max(0.0, point.z - contact.z) / d;
    if (mode > 0 && k > r) return 0;
    if (mode < 0 && k < r) return 0;
    return 1;
}

int nearest_contact_point(const point_list* p, int start, int dir) {
    for (int i = start; i >= 0 && i < p->count; i += dir)
        if (has_contact(p, i)) return i;
    return -1;
}

int plist_mark_by_slope(const tool_shape* t, point_list* p, double angle, int mode) {
    if (t == nullptr || p == nullptr || no_round_part(t) || p->vectors == nullptr ||
        p->marks == nullptr)
        return -1;
    const double d = t->type == tool_type_ball ? t->radius : t->corner;
    const double k = deg_cos(angle);
    for (int i = 0; i < p->count; ++i) {
        const vec3& pt = p->points[i];
        if (has_contact(p, i)) {
            if (!is_break(p, i) && contact_slope_ok(pt, p->vectors[i], mode, d, k) == 0)
                plist_set_type(p, i, pt_type::break_point);
            continue;
        }
        // A point without its own contact borrows the nearest one on either side and stays if it
        // passes against one of them. It becomes a break when both fail or neither exists.
        const int before = nearest_contact_point(p, i - 1, -1);
        if (before >= 0 && contact_slope_ok(pt, p->vectors[before], mode, d, k) != 0) continue;
        const int after = nearest_contact_point(p, i + 1, 1);
        if (after < 0 || contact_slope_ok(pt, p->vectors[after], mode, d, k) == 0)
            plist_set_type(p, i, pt_type::break_point);
    }
    return 1;
}

int break_run_bounds(const point_list* p, int start, int* first, int* last, int closed) {
    if (p == nullptr || start < 0 || start >= p->count || !is_break(p, start)) return -1;
    const int n = p->count;
    if (plist_all_breaks(p) != 0) {
        *first = 0;
        *last = n - 1;
        return 1;
    }
    int f = start;
    while (f > 0 && is_break(p, f - 1)) --f;
    // A run touching index 0 of a closed list may begin near the end. With six points, breaks at
    // 0, 1 and 5 and start 0, the result is first 5 and last 1, so last < first tells callers that
    // the run wraps.
    if (closed != 0 && f == 0) {
        int g = n - 1;
        while (g > 0 && is_break(p, g)) --g;
        if (g < n - 1) f = g + 1;
    }
    int l = start;
    while (l < n - 1 && is_break(p, l + 1)) ++l;
    if (closed != 0 && l == n - 1) {
        int h = 0;
        while (h < n - 1 && is_break(p, h)) ++h;
        if (h > 0) l = h - 1;
    }
    *first = f;
    *last = l;
    return 1;
}

double plist_length_between(const point_list* p, int first, int last) {
    double sum = 0.0;
    auto segments = [&](int a, int b) {
        for (int i = a; i < b; ++i) sum += vec3_dist(&p->points[i], &p->points[i + 1]);
    };
    if (last >= first) {
        segments(first, last);
    } else {
        // The step from the final point back to index 0 is not counted.
        segments(first, p->count - 1);
        segments(0, last);
    }
    return sum;
}

int plist_close_short_gaps(point_list* p, double min_length) {
    if (p == nullptr) return -1;
    const int n = p->count;
    if (n == 0) return 1;
    const int closed = vec3_dist(&p->points[0], &p->points[n - 1]) < plist_break_closed_tol ? 1 : 0;
    int pos = 0;
    while (pos < n) {
        if (!is_break(p, pos)) {
            ++pos;
            continue;
        }
        int first = 0;
        int last = 0;
        if (break_run_bounds(p, pos, &first, &last, closed) < 0) return -1;
        const bool wrapped = last < first;
        // The length covers segments inside the run, not those to its neighbours, so a single
        // break has length 0 and is cleared by any positive min_length.
        if (pos > 0 && plist_length_between(p, first, last) < min_length) {
            for (int i = first;; i = (i + 1) % n) {
                plist_set_type(p, i, pt_type::regular);
                if (i == last) break;
            }
        }
        if (wrapped) break;
        // The point after the run is known not to be a break, so the search resumes one further
        // on.
        pos = last + 2;
    }
    return 1;
}

}  // namespace tarnwick
