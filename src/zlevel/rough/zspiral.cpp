// Spirals between levels: the compatibility test of two level contours, the contour helpers,
// and the collision tests of roughing paths and straight moves. A tested position collides
// when the tool, dropped onto the model at its XY, rests higher than its z plus the tolerance;
// a negative tolerance therefore makes the test stricter, not looser.
#include "zlevel/rough/zspiral.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "contact/contact_b.h"
#include "contact/curve_contact_path.h"
#include "contact/facet_dir.h"
#include "contact/model_contact.h"
#include "contact/path_refine.h"
#include "contact/tool_contact.h"
#include "curves/pcurve.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/output/nc_output.h"
#include "geom/plist_reduce.h"
#include "geom/seg3geom.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "zlevel/exchange/tolerances.h"
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {

namespace {

double xy_dist(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double dist3(const vec3& a, const vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// XY distance from p to the polyline (a single point counts as a polyline).
double polyline_xy_distance(const point_list* l, const vec3& p) {
    // A lone point has no segment, so the loop below would leave the result at infinity. Callers
    // must not pass an empty list, for which it would stay infinite.
    if (l->count == 1) return xy_dist(p, l->points[0]);
    double best = INFINITY;
    for (int i = 0; i + 1 < l->count; ++i) {
        const vec3& a = l->points[i];
        const vec3& b = l->points[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // The foot of the perpendicular is clamped to the segment, and a zero-length segment
        // counts as its start point. For the segment (0,0) to (10,0) and p = (12,3), t = 1.2
        // becomes 1, and the distance is hypot(2,3), about 3.61.
        double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
        t = std::fmin(1.0, std::fmax(0.0, t));
        best = std::fmin(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return best;
}

// One-way test: the vertices of a are measured against the segments of b. A detour of b that a
// does not follow goes unnoticed, so the compatibility test calls this in both directions.
bool within_band(const point_list* a, const point_list* b, double band) {
    for (int i = 0; i < a->count; ++i)
        if (polyline_xy_distance(b, a->points[i]) > band) return false;
    return true;
}

// Does nothing unless the marker switch in the shared Z-level state is on. The output point is
// lowered by the tool's tip_offset, or by nothing when the model has no tool.
void marker(const model* m, const vec3& p) {
    if (g_zlevel_state.spiral_markers == 0) return;
    const double parts = m->tool != nullptr ? m->tool->tip_offset : 0.0;
    (void)nc_output_point(vec3{p.x, p.y, p.z - parts});
}

void log_collision(const vec3& p) {
    char text[128];
    std::snprintf(text, sizeof text, "Koll: %lf %lf %lf", p.x, p.y, p.z);
    (void)error_log_text(text);
}

// A model copy whose tool is smaller by x when x is positive.
model_clone_owner checking_copy(const model* m, double x) {
    // The allowance goes to the clone's tool, so the caller's model keeps its own. With a zero or
    // negative x the tool size is unchanged, and the tolerance then acts only in the height
    // comparison. A failed clone comes back as null, which callers have to test.
    model_clone_owner copy{model_clone(m)};
    if (copy != nullptr && copy->tool != nullptr && x > spiral_zero_tol)
        shape_apply_allowance(copy->tool, -x, 0);
    return copy;
}

}  // namespace

void spiral_markers_set(int on) { g_zlevel_state.spiral_markers = on; }

int spiral_markers() { return g_zlevel_state.spiral_markers; }

// Closure is judged in 3D, so ends that meet in XY at different heights are open. A null path or
// one with fewer than two points counts as open.
int path_is_closed(const point_list* path) {
    if (path == nullptr || path->count < 2) return 0;
    return dist3(path->points[0], path->points[path->count - 1]) < spiral_closed_tol ? 1 : 0;
}

// The result has three values: -1 for a null argument or a failed copy, otherwise the closed flag
// 0 or 1. Test for a negative value before using it as a flag. The target's parameters are
// recomputed as path length, whatever the source held.
int path_copy_closed(const point_list* source, point_list* target) {
    if (source == nullptr || target == nullptr) return -1;
    if (plist_copy_into(source, target) < 0) return -1;
    (void)plist_param_by_length(target);
    return path_is_closed(target);
}

int path_has_gaps(const point_list* path) {
    if (path == nullptr) return 0;
    for (int i = 0; i < path->count; ++i) {
        const pt_type t = plist_type(path, i);
        if (t == pt_type::break_point || t == pt_type::fixed) return 1;
    }
    return 0;
}

// The cut range includes both ends: n = 2 removes indexes 0 and 1. Asking for as many points as
// there are, or more, empties the list without a cut.
void plist_drop_first(point_list* path, int n) {
    if (path == nullptr || n <= 0) return;
    if (n >= path->count) {
        path->count = 0;
        return;
    }
    plist_cut(path, 0, n - 1);
}

int plist_remove_repeats(point_list* path) {
    if (path == nullptr) return 0;
    int removed = 0;
    for (int i = 1; i < path->count; ++i) {
        // Either an equal parameter or an equal position makes a point a repeat of its direct
        // predecessor. Points are only marked here and removed after the loop, so that the indexes
        // do not shift during the comparison. The first point is never marked.
        if (std::fabs(path->params[i] - path->params[i - 1]) < spiral_zero_tol ||
            dist3(path->points[i], path->points[i - 1]) < spiral_zero_tol) {
            plist_set_type(path, i, pt_type::deleted);
            ++removed;
        }
    }
    if (removed > 0) plist_remove_deleted(path);
    return removed;
}

// Turns the contour so that it starts at the place nearest to p in XY, even in the middle of a
// segment. Null arguments or fewer than two points leave it as it is and still give 1; -1 means
// only that the closing point could not be appended.
int contour_start_at_nearest(point_list* contour, const vec3* p) {
    if (contour == nullptr || p == nullptr || contour->count < 2) return 1;
    // The nearest point on the contour (XY) and the segment that holds it.
    int seg = 0;
    vec3 nearest = contour->points[0];
    double best = INFINITY;
    for (int i = 0; i + 1 < contour->count; ++i) {
        const vec3& a = contour->points[i];
        const vec3& b = contour->points[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0.0 ? ((p->x - a.x) * dx + (p->y - a.y) * dy) / len2 : 0.0;
        t = std::fmin(1.0, std::fmax(0.0, t));
        const vec3 q{a.x + t * dx, a.y + t * dy, a.z + t * (b.z - a.z)};
        const double d = xy_dist(*p, q);
        // The strict comparison keeps the earliest segment when two are equally near, for instance
        // when the nearest place is a vertex shared by both.
        if (d < best) {
            best = d;
            seg = i;
            nearest = q;
        }
    }
    plist_shift_start(contour, seg);
    (void)plist_param_by_length(contour);
    const vec3& f = contour->points[0];
    // After the shift the first point is the start of the nearest segment. If that already is the
    // nearest place, no new point is needed.
    if (std::fabs(f.x - nearest.x) < spiral_zero_tol && std::fabs(f.y - nearest.y) < spiral_zero_tol &&
        std::fabs(f.z - nearest.z) < spiral_zero_tol)
        return 1;
    // The nearest place becomes the first point and is appended again as the last, so the contour
    // begins and ends at the same spot. The parameter last + 1.0 is provisional and merely keeps
    // the order until the lengths are recomputed.
    contour->points[0] = nearest;
    const double last = contour->params[contour->count - 1];
    if (plist_append(contour, last + 1.0, &nearest, contour->kinds[0], nullptr, 0) < 0) return -1;
    (void)plist_param_by_length(contour);
    return 1;
}

// The cheap rejections come first and the band test, which compares every vertex with every
// segment, last. Contour a must be closed in XY and b must start higher than a, so the argument
// order matters. Gaps rule a pair out only when zcondition is positive.
int spiral_contours_compatible(const point_list* a, const point_list* b, double step, int chains) {
    if (a == nullptr || b == nullptr || a->count == 0 || b->count == 0) return 0;
    const double band = spiral_band_factor * step;
    if (xy_dist(a->points[0], a->points[a->count - 1]) > spiral_open_tol) return 0;
    if (zfin_settings_get()->zcondition > 0 && (path_has_gaps(a) != 0 || path_has_gaps(b) != 0)) return 0;
    if (chains > 1) return 0;
    if (!(b->points[0].z > a->points[0].z + spiral_zero_tol)) return 0;
    return within_band(a, b, band) && within_band(b, a, band) ? 1 : 0;
}

int point_collision_check(vec3* point, model* copy, double tolerance) {
    const double b = point->z;
    // The drop begins at the box bottom or one unit below the tested height, whichever is lower,
    // so that the contact alone decides how high the tool comes to rest.
    vec3 p{point->x, point->y, std::fmin(copy->box_min.z, b - 1.0)};
    vec3 contact{};
    std::int32_t kind = 0;
    if (model_contact_point(copy, &p, &contact, &kind) <= 0) return 1;
    if (p.z - tolerance <= b) {
        point->z = b;
        return 1;
    }
    marker(copy, *point);
    return 0;
}

// Returns 1 when free, 0 on a collision or when the model cannot be cloned, and 2 when cancelled,
// even if a collision was already found. Callers must therefore tell 2 from 1. A missing path,
// model or tool gives 1. The run goes on after a collision so that further ones are logged too.
int path_collision_check(const point_list* path, const model* m, double tolerance) {
    if (path == nullptr || m == nullptr || m->tool == nullptr) return 1;
    model_clone_owner copy = checking_copy(m, tolerance);
    if (copy == nullptr) return 0;
    const double half = copy->tool->radius / 2.0;
    const double r = m->tool->radius;
    int result = 1;
    bool tested = false;
    vec3 last{};
    for (int i = 0; i < path->count; ++i) {
        if (plist_type(path, i) != pt_type::regular) continue;
        // The distance is taken from the last tested point, not from the predecessor, so short
        // steps add up. With half = 2.5 and points 1 apart on a line, those at 0, 3 and 6 are
        // tested.
        if (tested && dist3(path->points[i], last) < half) continue;
        if (cancel_poll() == 1) return 2;
        vec3 p = path->points[i];
        last = p;
        tested = true;
        if (point_collision_check(&p, copy.get(), tolerance) == 0) {
            log_collision(path->points[i]);
            result = 0;
        }
    }
    for (int i = 0; i + 1 < path->count; ++i) {
        if (plist_type(path, i) != pt_type::regular || plist_type(path, i + 1) != pt_type::regular) continue;
        const vec3& a = path->points[i];
        const vec3& b = path->points[i + 1];
        // Second pass: long segments between two regular points also get a test at their middle,
        // since the first pass looks at vertices only. The threshold is the full radius of the
        // original tool, while the thinning above uses half the radius of the possibly reduced
        // one.
        if (dist3(a, b) < r) continue;
        if (cancel_poll() == 1) return 2;
        vec3 mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
        const vec3 at = mid;
        if (point_collision_check(&mid, copy.get(), tolerance) == 0) {
            log_collision(at);
            result = 0;
        }
    }
    return result;
}

// Returns 1 when free, 0 on a collision and -1 when the test could not be carried out. Null
// arguments or a missing tool give 1.
int segment_collision_check(const vec3* a, const vec3* b, const model* m, double tolerance) {
    if (a == nullptr || b == nullptr || m == nullptr || m->tool == nullptr) return 1;
    model_clone_owner copy = checking_copy(m, tolerance);
    if (copy == nullptr) return -1;
    pcurve_owner guide{pcurve_from_points(a, b)};
    if (guide == nullptr) return -1;
    const double len = dist3(*a, *b);
    const double t = copy->step_min > 0.0 ? copy->step_min : model_step_min_default;
    // Room for one point per minimum step plus ten spare: a length of 20 with a step of 0.5 gives
    // 50. The value stays a double until it has been compared with the capacity limit, so a huge
    // quotient is not converted to an integer.
    const double n = std::floor(len / t) + 10.0;
    plist_owner list{plist_new(n >= plist_max_capacity ? plist_max_capacity : static_cast<std::int32_t>(n), 1)};
    if (list == nullptr) return -1;
    copy->guide = guide.get();
    if (curve_contact_path_b(copy.get(), list.get()) == -2) return -1;
    copy->guide = nullptr;
    int result = 1;
    for (int i = 0; i + 1 < list->count; ++i) {
        if (plist_type(list.get(), i) == pt_type::break_point) continue;
        // The height of the start point is the limit along the whole move; the z of b is not
        // compared.
        if (list->points[i].z > a->z + tolerance) {
            marker(copy.get(), list->points[i]);
            result = 0;
        }
    }
    return result;
}

// On entry the second vectors hold contact points; without them the result is 0. The path is
// changed in place, so after a failure it may already be densified or shifted.
int path_offset_by_normals(point_list* path, const model* m) {
    if (path == nullptr || m == nullptr || path->vectors == nullptr || m->tool == nullptr) return 0;
    for (int i = 0; i < path->count; ++i)
        if (plist_type(path, i) == pt_type::deleted) plist_set_type(path, i, pt_type::regular);
    if (plist_densify(path, m->step_max) < 0) return -1;
    for (int i = 0; i < path->count; ++i) {
        const vec3& p = path->points[i];
        const vec3& c = path->vectors[i];
        const double d = std::hypot(c.x - p.x, c.y - p.y);
        // The contact becomes a unit XY direction from the point. For point (0,0) and contact
        // (3,4) that is (0.6,0.8). A contact straight above or below has no XY direction and gets
        // the zero vector, which the next step fills.
        path->vectors[i] = d < spiral_zero_tol ? vec3{0, 0, 0} : vec3{(c.x - p.x) / d, (c.y - p.y) / d, 0.0};
    }
    (void)path_axes_fill_gaps(path->points, path->vectors, path->count);  // none to fill is fine
    const double r = m->tool->radius;
    for (int i = 0; i < path->count; ++i) {
        vec3& v = path->vectors[i];
        // The point moves one radius towards its contact and the vector is then reversed, so that
        // it points back to where the point came from. With radius 10 and direction (0.6,0.8) the
        // shift is (6,8) and the vector becomes (-0.6,-0.8).
        path->points[i].x += r * v.x;
        path->points[i].y += r * v.y;
        v = vec3{-v.x, -v.y, -v.z};
    }
    model_clone_owner copy{model_clone(m)};
    if (copy == nullptr) return -1;
    // These three switches are global to the refinement and contact code. They are set only after
    // the clone exists, so the early return leaves them alone, and the result is stored first so
    // that they are reset before returning.
    refine_no_subdivide_set(1);
    contact_dir_far_limit_set(1);
    refine_mark_untouched_set(1);
    const int result = model_path_refine(copy.get(), path, r, nullptr, 0);
    refine_no_subdivide_set(0);
    contact_dir_far_limit_set(0);
    refine_mark_untouched_set(0);
    return result;
}

namespace {

constexpr double spiral_min_step = 0.008;
constexpr double spiral_bisect_len = 0.001;
constexpr double spiral_trim_near = 0.5;
constexpr double spiral_deg = std::numbers::pi / 180.0;

double spacing_of(const model* m) { return m->step_max > 0.0 ? m->step_max : model_step_max_default; }

// The tool's rest height at p's XY (-infinity without contact).
double spiral_drop_height(model* m, const vec3& p) {
    vec3 q{p.x, p.y, m->box_min.z};
    if (m->z_bottom > q.z) q.z = m->z_bottom;
    vec3 contact{};
    std::int32_t kind = 0;
    // Minus infinity lies below any level, so a place without contact counts as free in the
    // comparisons of the callers.
    if (model_contact_point(m, &q, &contact, &kind) <= 0) return -INFINITY;
    return q.z;
}

// The spiral point between A on the upper contour and B on the lower one at height z.
vec3 spiral_drop_point(model* m, vec3 a, vec3 b, double z) {
    // Tries the XY of a first, then searches between a and b, and falls back to b when the tool
    // rests too high at both. Whatever place is chosen, the result gets the height z.
    if (std::fabs(b.z - z) < spiral_zero_tol) return b;
    vec3 out = b;
    if (spiral_drop_height(m, a) < z + spiral_zero_tol) {
        out = a;
    } else if (spiral_drop_height(m, b) <= z - spiral_zero_tol) {
        // Throughout the bisection the tool rests above z at a and not above z at b, so ending on
        // b gives the free side. Points 1 apart need ten halvings, since 1/1024 is below 0.001.
        while (xy_dist(a, b) > spiral_bisect_len) {
            const vec3 mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
            if (spiral_drop_height(m, mid) > z) a = mid;
            else b = mid;
        }
        out = b;
    }
    out.z = z;
    return out;
}

// Indexes outside the list or a leg of no length give 0, so callers may ask about neighbours
// beyond the ends.
int spiral_bend_test(const point_list* l, double spacing, int a, int b, int c) {
    if (a < 0 || c < 0 || a >= l->count || c >= l->count || b < 0 || b >= l->count) return 0;
    const vec3& p = l->points[a];
    const vec3& q = l->points[b];
    const vec3& r = l->points[c];
    const double l1 = dist3(p, q), l2 = dist3(q, r);
    if (l1 <= spiral_zero_tol || l2 <= spiral_zero_tol) return 0;
    const double dot = ((q.x - p.x) * (r.x - q.x) + (q.y - p.y) * (r.y - q.y) + (q.z - p.z) * (r.z - q.z)) / (l1 * l2);
    // A smaller cosine is a sharper turn. When the first leg is shorter than the spacing, the
    // doubled angle applies: with limits of 5 and 10 degrees, a turn of 8 degrees (cosine 0.990)
    // counts after a long leg but not after a short one.
    return dot <= (l1 < spacing - spiral_zero_tol ? g_zlevel_state.cos_bend2 : g_zlevel_state.cos_bend) ? 1 : 0;
}

// Index of the nearest point (XY) to p, and the segment of the nearest position.
int nearest_segment(const point_list* l, const vec3& p, vec3* at, double* distance) {
    int seg = 0;
    double best = INFINITY;
    // The second condition lets a single point pass once as a segment from itself to itself. For
    // an empty list the distance stays infinite and the position is not written.
    for (int i = 0; i + 1 < l->count || (l->count == 1 && i == 0); ++i) {
        const vec3& a = l->points[i];
        const vec3& b = l->points[l->count == 1 ? i : i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
        t = std::fmin(1.0, std::fmax(0.0, t));
        const vec3 q{a.x + t * dx, a.y + t * dy, a.z + t * (b.z - a.z)};
        const double d = xy_dist(p, q);
        if (d < best) {
            best = d;
            seg = i;
            *at = q;
        }
        if (l->count == 1) break;
    }
    *distance = best;
    return seg;
}

void spiral_trim_start(point_list* l, const vec3& p) {
    if (l->count < 2) return;
    vec3 at{};
    double d = 0.0;
    const int k = nearest_segment(l, p, &at, &d);
    // If the nearest place lies in the first three segments, the points before it are dropped and
    // the list starts there, or at p itself when p is within spiral_trim_near. With k = 2, points
    // 0 and 1 go and old point 2 is moved. Farther along, nothing is cut and only the first point
    // may move.
    if (k <= 2) {
        plist_drop_first(l, k);
        l->points[0] = d <= spiral_trim_near ? p : at;
        if (l->count > 1 && dist3(l->points[0], l->points[1]) < spiral_closed_tol) plist_cut(l, 1, 1);
    } else if (d <= spiral_trim_near) {
        l->points[0] = p;
    }
    (void)plist_param_by_length(l);
}

// Inserts a point before index i; false when the list cannot grow.
bool insert_at(point_list* l, int i, double param, const vec3& p, const vec3& second) {
    // The append grows all arrays by one; the tail then moves up from the end backwards, so no
    // entry is overwritten before it is copied. Vectors and marks are optional but must move with
    // the points. The caller supplies a parameter that fits between the neighbours.
    if (plist_append(l, param, &p, 1, &second, 1) < 0) return false;
    const int n = l->count;
    for (int j = n - 1; j > i; --j) {
        l->points[j] = l->points[j - 1];
        l->params[j] = l->params[j - 1];
        l->kinds[j] = l->kinds[j - 1];
        if (l->vectors != nullptr) l->vectors[j] = l->vectors[j - 1];
        if (l->marks != nullptr) l->marks[j] = l->marks[j - 1];
    }
    l->points[i] = p;
    l->params[i] = param;
    l->kinds[i] = 1;
    if (l->vectors != nullptr) l->vectors[i] = second;
    if (l->marks != nullptr) l->marks[i] = 1;
    return true;
}

struct blend {
    double z_up, z_low, len_held, len_copy, ramp;
    // Height from the upper level to the lower one, eased over the ramp length.
    double at(double ph, double pc) const {
        // Progress is the mean length run on both contours over the mean total, both capped at the
        // ramp, so beyond it the height stays at z_low. With z_up 10, z_low 9, lengths 100, ramp
        // 20 and ph = pc = 5, w is 0.25, eased to 0.146, giving 9.854. Without a ramp the descent
        // is linear: w = 0.05 gives 9.95.
        double e = (ph + pc) / 2.0;
        double f = (len_held + len_copy) / 2.0;
        if (ramp >= spiral_zero_tol) {
            e = std::fmin(e, ramp);
            f = std::fmin(f, ramp);
        }
        double w = f > 0.0 ? e / f : 1.0;
        if (ramp >= spiral_zero_tol) w = (1.0 - std::cos(std::numbers::pi * w)) / 2.0;
        return (1.0 - w) * z_up + w * z_low;
    }
};

}  // namespace

// Pairs points of the upper contour (held) with points of the lower one (current) and lets the
// height sink from one to the other. Returns 1 when built, 0 when a contour is open and -1 on
// failure. Current is copied, but held is densified and restarted in place, and work is
// overwritten.
int spiral_between_levels(model* m, const point_list* current, point_list* held, point_list* work,
                          const vec3* last, double ramp) {
    if (m == nullptr || current == nullptr || held == nullptr || work == nullptr || last == nullptr ||
        m->tool == nullptr)
        return -1;
    const double t = m->step_min;
    const double s_min = std::fmax(t, spiral_min_step);
    const double radius = m->tool->radius;
    if (plist_densify(held, radius) < 0) return -1;
    if (t < spiral_fine_tol && plist_densify(held, 0.4 * spacing_of(m)) < 0) return -1;
    if (t < spiral_chord_tol_limit) {
        // A chord of length c on a circle of radius r deviates by about c * c / (8 * r); solved
        // for c, this is the longest spacing that keeps the deviation within spiral_chord_height.
        const double h = std::sqrt(8.0 * radius * spiral_chord_height);
        if (h < spacing_of(m)) m->step_max = std::fmax(h, spiral_spacing_floor);  // kept for the rest of the run
    }
    // The bend limit in degrees follows the minimum step, but never drops below 1: where the step
    // is under spiral_bend_tol, 0.003 gives 3 degrees and 0.0005 gives 1.
    double bend = t < spiral_bend_tol ? t * 1000.0 : 5.0;
    if (bend < 1.0) bend = 1.0;
    g_zlevel_state.cos_bend = std::cos(bend * spiral_deg);
    g_zlevel_state.cos_bend2 = std::cos(2.0 * bend * spiral_deg);
    if (path_is_closed(current) == 0 || path_is_closed(held) == 0) return 0;
    work->count = 0;
    plist_owner copy{plist_new(current->count + 2, 1)};
    if (copy == nullptr || path_copy_closed(current, copy.get()) < 0) return -1;
    // Both contours start nearest to the same point, so that length 0 on one corresponds to length
    // 0 on the other. The pairing and the blend rely on this.
    if (contour_start_at_nearest(copy.get(), last) < 0 || contour_start_at_nearest(held, last) < 0) return -1;
    (void)plist_param_by_length(copy.get());
    (void)plist_param_by_length(held);
    const double z_low = copy->points[0].z;
    const double s = spacing_of(m);

    // Denser points on the ramp of the held contour.
    if (ramp >= spiral_zero_tol) {
        // The eased descent needs points to follow its curve. With s = 1 and a ramp of 3.5, they
        // go in at 1, 2 and 3, and the ramp end itself follows after the loop.
        for (double d = s; d < ramp - spiral_zero_tol; d += s)
            (void)plist_insert_at_param(held, d, 0.2 * s);  // an existing point near d will do
        (void)plist_insert_at_param(held, ramp, 0.05 * s);
    }
    const point_list* c = copy.get();
    const blend bl{held->points[0].z, c->points[0].z, held->params[held->count - 1], c->params[c->count - 1], ramp};

    double prev_c = 0.0;
    for (int j = 0; j < held->count; ++j) {
        const pt_type type = plist_type(held, j);
        if (type == pt_type::break_point) continue;
        if (type == pt_type::deleted) plist_set_type(held, j, pt_type::regular);
        const vec3 h = held->points[j];
        const double ph = held->params[j];
        int best = -1;
        double best_d = INFINITY;
        for (int i = 0; i < c->count; ++i) {
            // Start and end of a closed contour coincide, so the nearest point could lie a whole
            // turn away in length. With both lengths 100, a held point at 10 ignores lower points
            // beyond 75, and one at 90 ignores those before 25.
            if (ph < bl.len_held / 4.0 && c->params[i] > 0.75 * bl.len_copy) continue;
            if (ph > 0.75 * bl.len_held && c->params[i] < 0.25 * bl.len_copy) continue;
            const double d = xy_dist(h, c->points[i]);
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        if (best < 0) continue;
        const double pc = c->params[best];
        auto add = [&](const vec3& upper, const vec3& lower, double pu, double pl) {
            const vec3 p = spiral_drop_point(m, upper, lower, bl.at(pu, pl));
            // A point too close to the last one is skipped and still reported as success; false
            // means only that the list could not grow.
            if (work->count > 0) {
                const double d = dist3(work->points[work->count - 1], p);
                if (d < t || d < spiral_zero_tol) return true;
            }
            // The second vector keeps the lengths on the upper and lower contour, from which the
            // refinement below finds intermediate places.
            const vec3 second{pu, pl, 0.0};
            return plist_append(work, (pu + pl) / 2.0, &p, 1, &second, 1) >= 0;
        };
        // When the nearest lower point jumps ahead by more than the spacing and over more than
        // five points, those are joined to the same upper point. Otherwise the spiral would cut
        // across that part of the lower contour.
        if (ramp > spiral_zero_tol && pc - prev_c > s) {
            int inner = 0;
            for (int i = 0; i < c->count; ++i)
                if (c->params[i] > prev_c + spiral_zero_tol && c->params[i] < pc - spiral_zero_tol) ++inner;
            if (inner > 5) {
                for (int i = 0; i < c->count; ++i)
                    if (c->params[i] > prev_c + spiral_zero_tol && c->params[i] < pc - spiral_zero_tol &&
                        !add(h, c->points[i], ph, c->params[i]))
                        return -1;
            }
        }
        prev_c = pc;
        if (!add(h, c->points[best], ph, pc)) return -1;
    }

    // Refinement where the spiral bends or changes its marking.
    const int limit = spiral_point_factor * current->count;
    for (bool changed = true; changed;) {
        changed = false;
        for (int k = 1; k < work->count; ++k) {
            const vec3& a = work->points[k - 1];
            const vec3& b = work->points[k];
            // These limits end the refinement: segments already as short as the minimum steps are
            // not split, nor are segments under four spacings that end on the lower level.
            if (work->params[k] - work->params[k - 1] < t + spiral_zero_tol) continue;
            const double d = xy_dist(a, b);
            if (d < s_min + spiral_zero_tol) continue;
            if (d < 4.0 * s && std::fabs(b.z - z_low) < spiral_zero_tol) continue;
            // Both bend calls have the segment k-1..k as their first leg, so its own length
            // selects the angle limit at either end.
            if (path_segment_marked(work, k) == 0 && spiral_bend_test(work, s, k - 1, k, k + 1) == 0 &&
                spiral_bend_test(work, s, k, k - 1, k - 2) == 0)
                continue;
            // The new point is not the middle of the chord: the mean lengths are looked up on both
            // contours and the place is tested against the model again.
            const double ph = (work->vectors[k - 1].x + work->vectors[k].x) / 2.0;
            const double pc = (work->vectors[k - 1].y + work->vectors[k].y) / 2.0;
            vec3 hu{}, cl{};
            if (polyline_point_at_length(held, ph, &hu) < 0 || polyline_point_at_length(c, pc, &cl) < 0) return -1;
            const vec3 p = spiral_drop_point(m, hu, cl, bl.at(ph, pc));
            if (!insert_at(work, k, (work->params[k - 1] + work->params[k]) / 2.0, p, vec3{ph, pc, 0.0})) return -1;
            // Gives up only when both the fixed limit and the one scaled by the size of the
            // current contour are exceeded.
            if (work->count > spiral_point_limit && work->count > limit) return -1;
            changed = true;
            // A new point at index 7 also changes the bend test of segment 6, which reads the
            // point after it; the loop resumes at 5.
            k = k - 3 > 0 ? k - 3 : 0;  // go on from two points before the new one
        }
    }
    spiral_trim_start(work, *last);
    (void)plist_remove_repeats(work);
    return 1;
}

}  // namespace tarnwick
