// 3D curves: construction from profile curves, profile files and point lists, evaluation and
// the nearest-place searches, insertion by parameter, cutting and thinning. Arrays come from
// the module's allocation helpers; both arrays of a curve always have the same room, which
// grows by half (at least by one) when an insertion finds it full.
#include "curves/curve3.h"

#include <cmath>

#include "curves/pcurve.h"
#include "curves/profile_file.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/seg3geom.h"

namespace tarnwick {
namespace {

// Weights both ends instead of adding a scaled difference, so f = 0 gives a and f = 1 gives b
// without rounding error. f is not clamped: a value slightly above 1 lands just past b.
vec3 lerp(const vec3& a, const vec3& b, double f) {
    return vec3{(1.0 - f) * a.x + f * b.x, (1.0 - f) * a.y + f * b.y, (1.0 - f) * a.z + f * b.z};
}

double dist_xy(const vec3& a, const vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Parameter of the place q on the segment ending at point k, by the share of the distance
// from point k - 1 (0 for a segment shorter than the tolerance).
double param_on_segment(const curve3* c, int k, const vec3& q, bool xy) {
    const vec3& a = c->points[k - 1];
    const vec3& b = c->points[k];
    const double d = xy ? dist_xy(a, b) : vec3_dist(&a, &b);
    const double e = xy ? dist_xy(a, q) : vec3_dist(&a, &q);
    // With parameters 2 and 6 on a segment of length 4, a place 1 away from its start has f = 0.25
    // and gets 0.75 * 2 + 0.25 * 6 = 3. The short-segment case avoids dividing by a length near
    // zero.
    const double f = d < curve3_tol ? 0.0 : e / d;
    return (1.0 - f) * c->params[k - 1] + f * c->params[k];
}

// Shared body of the two point searches; xy picks the plan distance for the search and for the
// parameter share alike, so the two agree. On a null or empty input the outputs stay untouched.
// Either output may be null.
double nearest(const curve3* c, const vec3* p, double* out_t, vec3* out, bool xy) {
    if (c == nullptr || p == nullptr || c->count < 1) return curve3_no_distance;
    // A single point has no segment to search, so it is the answer itself.
    if (c->count == 1) {
        const double d = xy ? dist_xy(c->points[0], *p) : vec3_dist(&c->points[0], p);
        if (out_t != nullptr) *out_t = c->params[0];
        if (out != nullptr) *out = c->points[0];
        return d;
    }
    vec3 q{0, 0, 0};
    int k = 1;
    double d = 0.0;
    if (xy) {
        const pt2 p2{p->x, p->y};
        d = polyline_nearest_point_xy(c->points, c->count, &p2, &q, &k);
    } else {
        d = polyline_nearest_point(c->points, c->count, p, &q, &k);
    }
    // param_on_segment reads points k - 1 and k, so k has to lie in 1 to count - 1; an index
    // outside that range falls back to the last segment.
    if (k < 1 || k >= c->count) k = c->count - 1;
    if (out_t != nullptr) *out_t = param_on_segment(c, k, q, xy);
    if (out != nullptr) *out = q;
    return d;
}

}  // namespace

curve3* curve3_new(std::int32_t capacity) {
    // An empty request still gets one element, so both arrays exist and points[0] is a valid slot.
    if (capacity < 1) capacity = 1;
    auto* c = static_cast<curve3*>(mem_alloc_zero(sizeof(curve3)));
    if (c == nullptr) return nullptr;
    c->points = capacity_alloc<vec3>(capacity);
    c->params = capacity_alloc<double>(capacity);
    // The record was zeroed on allocation, so an array that failed is seen as null here and count
    // already stands at 0.
    if (c->points == nullptr || c->params == nullptr) {
        curve3_free(c);
        return nullptr;
    }
    c->capacity = capacity;
    return c;
}

curve3* curve3_copy(const curve3* curve) {
    if (curve == nullptr) return nullptr;
    // The copy keeps the source's room, not just its point count, so it can take as many
    // insertions before it grows.
    curve3* c = curve3_new(curve->capacity);
    if (c == nullptr) return nullptr;
    for (int i = 0; i < curve->count; ++i) {
        c->points[i] = curve->points[i];
        c->params[i] = curve->params[i];
    }
    c->count = curve->count;
    return c;
}

// Parameters are cumulative 3D chord lengths starting at 0. Points (0,0), (3,4), (3,4), (3,10)
// without heights give parameters 0, 5 and 11, the repeated point being dropped. An empty profile
// gives an empty curve, not null.
curve3* curve3_from_pcurve(const profile_curve* profile) {
    if (profile == nullptr || profile->count < 0 || profile->points == nullptr) return nullptr;
    // Keeps the doubled capacity below from overflowing int32.
    if (profile->count > INT32_MAX / 2) return nullptr;
    curve3* c = curve3_new(2 * profile->count);
    if (c == nullptr) return nullptr;
    for (int i = 0; i < profile->count; ++i) {
        const vec3 p{profile->points[i].x, profile->points[i].y,
                     profile->heights != nullptr ? profile->heights[i] : 0.0};
        if (c->count == 0) {
            c->points[0] = p;
            c->params[0] = 0.0;
            c->count = 1;
            continue;
        }
        const vec3& last = c->points[c->count - 1];
        const double d = vec3_dist(&last, &p);
        // The distance is taken from the last kept point, not the previous input point, so a run
        // of tiny steps adds up until one is far enough to keep.
        if (d <= curve3_tol) continue;
        c->params[c->count] = c->params[c->count - 1] + d;
        c->points[c->count] = p;
        ++c->count;
    }
    return c;
}

// Deleted and break points are trimmed at the two ends; the entries between the first and last
// live one are copied as they stand, with the list's own parameters rather than chord lengths.
curve3* curve3_from_plist(const point_list* list) {
    if (list == nullptr || list->count < 1) return nullptr;
    auto live = [list](int i) {
        const pt_type t = plist_type(list, i);
        return t != pt_type::deleted && t != pt_type::break_point;
    };
    int first = 0;
    while (first < list->count && !live(first)) ++first;
    if (first >= list->count) return nullptr;
    // Needs no lower bound, because the search from the front has already found a live point where
    // this stops.
    int last = list->count - 1;
    while (!live(last)) --last;
    if (list->count > INT32_MAX / 2) return nullptr;
    curve3* c = curve3_new(2 * list->count);
    if (c == nullptr) return nullptr;
    for (int i = first; i <= last; ++i) {
        c->points[c->count] = list->points[i];
        c->params[c->count] = list->params[i];
        ++c->count;
    }
    return c;
}

curve3_list* curve3_list_from_file(const char* path) {
    profile_curve* profiles = pcurve_read_file(path, nullptr, 1.0, 0, 0);
    if (profiles == nullptr) return nullptr;
    auto* head = static_cast<curve3_list*>(mem_alloc_zero(sizeof(curve3_list)));
    if (head != nullptr) {
        head->curve = curve3_from_pcurve(profiles);
        curve3_list* tail = head;
        for (const profile_curve* p = profiles->next; p != nullptr; p = p->next) {
            curve3* c = curve3_from_pcurve(p);
            auto* node = c != nullptr ? static_cast<curve3_list*>(mem_alloc_zero(sizeof(curve3_list))) : nullptr;
            // When memory runs out the list ends early and the curves built so far are still
            // returned.
            if (node == nullptr) {
                curve3_free(c);
                break;
            }
            node->curve = c;
            tail->next = node;
            tail = node;
        }
    }
    // The curves hold copies of the profile points, so the profiles can go here, also when no head
    // was allocated.
    pcurve_free_list(profiles);
    return head;
}

curve3_list* curve3_list_new(std::int32_t capacity) {
    auto* node = static_cast<curve3_list*>(mem_alloc_zero(sizeof(curve3_list)));
    // The node is returned even if its curve could not be allocated, so callers have to check the
    // curve as well as the node.
    if (node != nullptr) node->curve = curve3_new(capacity);
    return node;
}

void curve3_free(curve3* curve) {
    if (curve == nullptr) return;
    sys_free(curve->params);
    sys_free(curve->points);
    sys_free(curve);
}

void curve3_list_free(curve3_list* list) {
    while (list != nullptr) {
        // The link is read before the node that holds it is freed.
        curve3_list* next = list->next;
        curve3_free(list->curve);
        sys_free(list);
        list = next;
    }
}

// Index rule: t within the tolerance of a point's parameter gives that point and its index;
// between two points the index is the segment's start, or its end when the share is within
// the tolerance of 1.
int curve3_eval(const curve3* curve, double t, vec3* out) {
    if (curve == nullptr || curve->count < 1 || out == nullptr) return -1;
    const int n = curve->count;
    // The negated comparisons also reject a NaN parameter. The tolerance is granted at the far
    // end; below the first parameter there is none.
    if (!(t >= curve->params[0]) || !(t <= curve->params[n - 1] + curve3_tol)) return -1;
    // Shifting by the tolerance keeps a t just above a point on the segment that ends there. With
    // parameters 0, 5 and 11, t = 5 stops at i = 1 with f = 1 and returns index 1, while t = 8
    // stops at i = 2 with f = 0.5 and also returns 1, the segment's start.
    const double u = t - curve3_tol;
    int i = 1;
    while (i < n && !(u < curve->params[i])) ++i;
    if (i >= n) {
        // Only t within the tolerance above the last parameter gets here.
        *out = curve->points[n - 1];
        return n - 1;
    }
    if (std::fabs(t - curve->params[i - 1]) < curve3_tol) {
        *out = curve->points[i - 1];
        return i - 1;
    }
    // The divisor is positive: the loop stopped at a parameter above t minus the tolerance, and
    // the one before it is not above that value.
    const double f = (t - curve->params[i - 1]) / (curve->params[i] - curve->params[i - 1]);
    *out = lerp(curve->points[i - 1], curve->points[i], f);
    return std::fabs(1.0 - f) < curve3_tol ? i : i - 1;
}

double curve3_nearest_3d(const curve3* curve, const vec3* p, double* out_t, vec3* out) {
    return nearest(curve, p, out_t, out, false);
}

double curve3_nearest_xy(const curve3* curve, const vec3* p, double* out_t, vec3* out) {
    return nearest(curve, p, out_t, out, true);
}

// seg points to two end points. Each curve segment is tried in turn, and on equal distances the
// earliest one wins. A curve of one point has no segment and gives curve3_no_distance.
double curve3_nearest_segment(const curve3* curve, const vec3* seg, double* out_t, vec3* on_segment,
                              vec3* on_curve) {
    if (curve == nullptr || seg == nullptr || curve->count < 2) return curve3_no_distance;
    double best = 0.0;
    int best_i = 0;
    vec3 best_seg{0, 0, 0}, best_curve{0, 0, 0};
    for (int i = 1; i < curve->count; ++i) {
        vec3 p{0, 0, 0}, q{0, 0, 0};
        const double d = seg3_seg3_dist(&seg[0], &seg[1], &curve->points[i - 1], &curve->points[i], &p, &q);
        // best holds no real distance before the first segment, hence the test on i.
        if (i == 1 || d < best) {
            best = d;
            best_i = i;
            best_seg = p;
            best_curve = q;
        }
    }
    if (out_t != nullptr) *out_t = param_on_segment(curve, best_i, best_curve, false);
    if (on_segment != nullptr) *on_segment = best_seg;
    if (on_curve != nullptr) *on_curve = best_curve;
    return best;
}

// Among the places where the curve meets the plane, this picks the one nearest to plane_point, not
// the first along the curve. out is written only when there is a hit.
int curve3_first_hit(const curve3* curve, const vec3* plane_point, const vec3* normal, vec3* out) {
    if (curve == nullptr || plane_point == nullptr || normal == nullptr) return 0;
    int found = 0;
    double best = 0.0;
    for (int i = 1; i < curve->count; ++i) {
        const vec3& a = curve->points[i - 1];
        const vec3& b = curve->points[i];
        const seg3 s{a.x, a.y, a.z, b.x, b.y, b.z};
        vec3 hit{0, 0, 0};
        if (seg3_plane_intersect(plane_point, normal, &s, &hit) != 1) continue;
        const double d = vec3_dist(plane_point, &hit);
        if (found == 0 || d < best) {
            best = d;
            if (out != nullptr) *out = hit;
            found = 1;
        }
    }
    return found;
}

// Keeps the parameters in ascending order and returns the new point's index. p must point outside
// the curve's own array, since it is read after the array may have been moved and shifted.
int curve3_insert(curve3* curve, double t, const vec3* p) {
    if (curve == nullptr || p == nullptr || curve->points == nullptr || curve->params == nullptr) return -1;
    if (curve->count >= curve->capacity) {
        const std::int32_t grown = capacity_grow_half(curve->capacity);
        if (grown < 0 || !capacity_realloc(&curve->points, grown) || !capacity_realloc(&curve->params, grown)) {
            return -1;  // both arrays still hold the old room
        }
        curve->capacity = grown;
    }
    // The new point goes after the last parameter that is below t by more than the tolerance, so
    // it lands in front of a point with an equal parameter. With 0, 5 and 11, t = 7 gives index 2
    // and t = 5 gives index 1.
    int at = 0;
    for (int k = 0; k < curve->count; ++k) {
        if (curve->params[k] < t - curve3_tol) at = k + 1;
    }
    // Runs from the back so that no entry is overwritten before it has been moved.
    for (int k = curve->count; k > at; --k) {
        curve->points[k] = curve->points[k - 1];
        curve->params[k] = curve->params[k - 1];
    }
    curve->points[at] = *p;
    curve->params[at] = t;
    ++curve->count;
    return at;
}

// The new parameter is the last one plus the 3D distance to p, or 0 on an empty curve; growth is
// left to curve3_insert.
int curve3_append(curve3* curve, const vec3* p) {
    if (curve == nullptr || p == nullptr) return -1;
    double t = 0.0;
    if (curve->count > 0) {
        const vec3& last = curve->points[curve->count - 1];
        t = curve->params[curve->count - 1] + vec3_dist(&last, p);
    }
    return curve3_insert(curve, t, p);
}

int curve3_trim_front(curve3* curve, double t) {
    vec3 p{0, 0, 0};
    const int i = curve3_eval(curve, t, &p);
    if (i < 0) return -1;
    // At the last point there is no segment left to shorten, so the curve stays as it is and the
    // call still succeeds.
    if (i >= curve->count - 1) return 1;
    // Moves the start of the segment holding t to index 0. With parameters 0, 5 and 11, t = 8
    // gives i = 1 and leaves two points, the first of them then replaced by the place at t.
    for (int k = i; k < curve->count; ++k) {
        curve->points[k - i] = curve->points[k];
        curve->params[k - i] = curve->params[k];
    }
    curve->count -= i;
    curve->points[0] = p;  // the parameter slot stays
    return 1;
}

int curve3_trim_back(curve3* curve, double t) {
    vec3 p{0, 0, 0};
    const int i = curve3_eval(curve, t, &p);
    if (i < 0) return -1;
    if (i >= curve->count - 1) return 1;
    // The segment's end point becomes the cut place and the points after it drop off. With
    // parameters 0, 5 and 11, t = 3 gives i = 0 and leaves two points.
    curve->points[i + 1] = p;  // the parameter slot stays
    curve->count = i + 2;
    return 1;
}

int curve3_reduce(curve3* curve, double a, double b) {
    // The upper limit keeps count + 1 from overflowing.
    if (curve == nullptr || curve->count < 0 || curve->count == INT32_MAX) return -1;
    point_list* list = plist_new(curve->count + 1, 0);
    if (list == nullptr) return -1;
    // The thinning runs on a separate list, so a failure up to this stage leaves the curve
    // unchanged.
    for (int i = 0; i < curve->count; ++i) {
        if (plist_insert_sorted(list, curve->params[i], &curve->points[i], 0, nullptr, 0) < 0) {
            plist_free(list);
            return -1;
        }
    }
    (void)plist_reduce(list, a, b);  // marks points deleted; the count it returns is not needed
    // From here the curve is rebuilt from the surviving points.
    curve->count = 0;
    double t = 0.0;
    const vec3* prev = nullptr;
    for (int i = 0; i < list->count; ++i) {
        if (plist_type(list, i) == pt_type::deleted) continue;
        // Parameters are measured again between kept points. For (0,0,0), (3,0,0), (3,4,0) with
        // parameters 0, 3 and 7, dropping the middle point gives the last one 5.
        if (prev != nullptr) t += vec3_dist(prev, &list->points[i]);
        if (curve3_insert(curve, t, &list->points[i]) < 0) {
            plist_free(list);
            return -1;
        }
        // prev points into the list, so the list has to live until the loop ends.
        prev = &list->points[i];
    }
    plist_free(list);
    return 1;
}

}  // namespace tarnwick
