// Directional contact and path refinement on facet models. The refinement first drops every
// point along its axis, then splits segments next to moved points where the path bends, jumps
// in break state or (optionally) is too long, restarting a little behind each new point so that
// a stretch needing many points is refined locally. A copy of the path keeps the positions
// before the drop, so that new points start between the unmoved neighbours.
#include "contact/facet_dir.h"

#include <algorithm>
#include <cmath>

#include "contact/curve_contact_path.h"
#include "contact/facet_contact.h"
#include "contact/refine_options.h"
#include "cycle/base/messages.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/rotate.h"

namespace tarnwick {
namespace {

// The values are given by position, so they have to follow the field order of refine_options.
constexpr refine_options refine_defaults{0, 10.0, 0, 0, 0, 0, 1, 0, 0, 1, 0};

// Settings in force for the refinement. facet_path_refine_opt changes them for one call, and
// facet_dir_run_start puts the defaults back.
constinit refine_options g_r = refine_defaults;
constinit int g_strict = 0;

constexpr int type_break = static_cast<int>(pt_type::break_point);
constexpr int type_deleted = static_cast<int>(pt_type::deleted);
constexpr int type_moved = 5;

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double len(const vec3& a) { return std::sqrt(dot(a, a)); }

// The type sits in the high byte of the kind: 0x0203 has type 2. Marking that point as moved keeps
// the low byte and gives 0x0503, while a break clears the low byte.
int type_of(const point_list* p, int i) { return p->kinds[i] >> 8; }

void set_type(point_list* p, int i, int type) {
    const int low = type == type_break ? 0 : (p->kinds[i] & 0xff);
    p->kinds[i] = static_cast<std::uint16_t>((type << 8) | low);
}

// An axis with all components near zero stands for "not set"; path_axes_fill_gaps looks for such
// entries.
bool axis_set(const vec3& a) {
    return std::fabs(a.x) >= refine_tol || std::fabs(a.y) >= refine_tol ||
           std::fabs(a.z) >= refine_tol;
}

int dir_max(model* m, const std::int32_t* items, std::int32_t count, const vec3& P,
            const vec3& A, double L, double* dist, vec3* contact) {
    return m->parts != nullptr ? facet_contact_dir_max_parts(m, items, count, &P, &A, L, dist, contact)
                               : facet_contact_dir_max(m, items, count, &P, &A, L, dist, contact);
}

// Without axis vectors, or with fixed_axis on, the tool stands along +Z.
vec3 axis_of(const point_list* path, int i) {
    if (path->vectors != nullptr && g_r.fixed_axis == 0) return path->vectors[i];
    return {0.0, 0.0, 1.0};
}

// Drops point i along its axis: -1 when the search fails, else 0.
int drop_point(model* m, point_list* path, int i, double L, const std::int32_t* items,
               std::int32_t count) {
    const vec3 axis = axis_of(path, i);
    const vec3 down{-axis.x, -axis.y, -axis.z};
    double dist = 0.0;
    vec3 contact{};
    // The search runs from L above the point down to the point itself, so dist is how deep the
    // tool sits in the model there. Moving by dist along the axis lifts it to the contact: with a
    // +Z axis and dist 3, z grows by 3.
    const int r = dir_max(m, items, count, path->points[i], down, L, &dist, &contact);
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (g_r.far_mark == 0 || dist <= g_r.far_limit) {
        vec3& p = path->points[i];
        p = {p.x + dist * axis.x, p.y + dist * axis.y, p.z + dist * axis.z};
        if (g_r.mark_moved != 0) set_type(path, i, type_moved);
    } else {
        // Beyond the far limit the point keeps its position and becomes a break. With a limit of
        // 10, a lift of 12 is refused.
        set_type(path, i, type_break);
    }
    return 0;
}

// The axis levelling of an inserted point: pulled back along its axis to the lower of its
// neighbours' levels.
void axis_level_apply(point_list* path, int i) {
    const vec3 n = path->vectors[i];
    const vec3 p = path->points[i];
    // Offsets of the neighbours along the axis, seen from the point; a missing neighbour counts as
    // 0. Offsets of -2 and 1 move the point by -2, while 0.5 and 1 leave it alone, since it is
    // only ever lowered.
    const double b = i >= 1 ? dot(sub(path->points[i - 1], p), n) : 0.0;
    const double c = i + 1 < path->count ? dot(sub(path->points[i + 1], p), n) : 0.0;
    const double lo = std::fmin(b, c);
    if (lo < -refine_tol) path->points[i] = {p.x + lo * n.x, p.y + lo * n.y, p.z + lo * n.z};
}

bool is_break(const point_list* p, int i) { return type_of(p, i) == type_break; }

// One insertion pass: -1 failure, 0 nothing inserted, 1 inserted.
int insertion_pass(model* m, point_list* path, point_list* copy, double L,
                   const std::int32_t* items, std::int32_t count) {
    int changed = 0;
    // The gap is measured in the path parameter. As each insertion halves it, this bound ends the
    // splitting: with step_min 0.1 a gap of 1 can shrink to 0.0625, which is then too small to
    // split again.
    const double min_gap = (g_r.fine_gap != 0 ? 0.1 * m->step_min : m->step_min) + refine_tol;
    for (int i = 1; i < path->count; ++i) {
        const bool b0 = is_break(path, i - 1), b1 = is_break(path, i);
        // Only a segment with a freshly moved end can need a new point; the types set by
        // drop_point carry this from one pass to the next.
        if (g_r.mark_moved != 0 && type_of(path, i - 1) != type_moved && type_of(path, i) != type_moved)
            continue;
        if (b0 && b1) continue;
        if (g_r.across_breaks == 0 && (b0 || b1)) continue;
        const double seg = len(sub(path->points[i], path->points[i - 1]));
        int need = 0;
        if (g_r.split_long != 0 && seg > m->step_max + refine_tol) need = 1;
        // Comes after the length test on purpose: a gap that is too small overrules the wish to
        // split a long segment.
        if (path->params[i] - path->params[i - 1] < min_gap) need = -1;
        if (seg >= m->step_min && need == 0) {
            if (g_r.across_breaks != 0) need = path_segment_marked(path, i);
            // The segment is tested for a bend at both of its ends, first against the following
            // segment, then against the preceding one. At the ends of the path the missing index
            // makes the test return 0.
            if (need == 0) need = refine_segment_bent(path, m->tool, m->step_max, i - 1, i, i + 1);
            if (need == 0) need = refine_segment_bent(path, m->tool, m->step_max, i, i - 1, i - 2);
        }
        if (need != 1) continue;
        const double t = 0.5 * (path->params[i - 1] + path->params[i]);
        const vec3& a = copy->points[i - 1];
        const vec3& b = copy->points[i];
        const vec3 mid{0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
        const int k = plist_insert_sorted(path, t, &mid, 0, nullptr, 0);
        // Both lists must take the point at the same index, since the next midpoints are read from
        // the copy with the indices of the path. A different index is a failure.
        if (k < 0 || plist_insert_sorted(copy, t, &mid, 0, nullptr, 0) != k) return -1;
        // The new point needs its axis before the drop, because drop_point moves it along that
        // axis. Levelling comes in between, as it needs the axis and sets the height the drop
        // starts from.
        if (path->vectors != nullptr && k >= 1 && k + 1 < path->count) {
            const double arc = len(sub(path->points[k], path->points[k - 1])) +
                               len(sub(path->points[k + 1], path->points[k]));
            (void)path_axis_interpolate(path, k - 1, k + 1, arc);  // indices checked above
            // Axes closer than the interpolation's resolution come back as a neighbour's; the
            // drop along it would put the point beside the middle, past a neighbour once the
            // gaps are small (see path_axis_half_way).
            (void)path_axis_half_way(path, k);
            if (g_r.fixed_axis == 0 && g_r.axis_level != 0) axis_level_apply(path, k);
        }
        if (drop_point(m, path, k, L, items, count) < 0) return -1;
        changed = 1;
        // With the loop's increment this resumes at the segment that ends just before the new
        // point, whose bend test now sees that point. For k = 5 the next i is 4, the segment from
        // 3 to 4.
        i = std::max(k - 2, 0);
    }
    return changed;
}

}  // namespace

// Checks a tool at P with axis D by moving it from L above down to P: failed, free or obstructed.
// The settings of the path refinement play no part here.
int facet_contact_dir(model* m, const vec3* P, const vec3* D, double L, bucket_grid* grid,
                      double angle) {
    if (m == nullptr || m->tool == nullptr || P == nullptr || D == nullptr) return facet_dir_failed;
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    if (grid != nullptr) {
        // Half the sideways reach of the tilted tool, angle in radians: L = 100 and 30 degrees
        // give 25, so the cell is taken 25 x D away from P in x and y.
        const double ahead = L * std::sin(angle) * 0.5;
        const bucket_cell* cell = bucket_grid_cell(grid, P->x + D->x * ahead, P->y + D->y * ahead);
        // A cell without items leaves every facet a candidate.
        if (cell != nullptr && cell->items != nullptr) {
            items = cell->items;
            count = cell->count;
        }
    }
    const vec3 down{-D->x, -D->y, -D->z};
    double dist = 0.0;
    vec3 contact{};
    const int r = dir_max(m, items, count, *P, down, L, &dist, &contact);
    if (r < 0) return facet_dir_failed;
    if (r == 0 || dist < m->step_min) return facet_dir_free;
    // Unless strict is set, a contact obstructs only when it lies far enough up the axis from P.
    // With D = +Z, a contact 3 above P gives -3, which is compared with minus the given share of
    // the radius; a contact below P gives a positive value and counts as free.
    if (g_strict == 0 && dot(sub(contact, *P), down) > -facet_dir_ahead_rel * m->tool->radius)
        return facet_dir_free;
    return facet_dir_obstructed;
}

void facet_dir_strict_set(int strict) { g_strict = strict; }
int facet_dir_strict_get() { return g_strict; }
void facet_dir_run_start() {
    g_strict = 0;
    g_r = refine_defaults;
}

// The path is changed in place. On failure or cancellation it keeps the points moved and inserted
// so far, with their moved marks.
int facet_path_refine(model* m, point_list* path, double L, const std::int32_t* items,
                      std::int32_t count) {
    if (m == nullptr || m->tool == nullptr || path == nullptr) return facet_refine_failed;
    // The copy has to be taken before the first drop, as it holds the unmoved positions for the
    // later midpoints.
    plist_owner copy{plist_new(path->count + 1, 1)};
    if (!copy || plist_copy(copy.get(), path) < 0) return facet_refine_failed;
    for (int i = 0; i < path->count; ++i) {
        if (cancel_poll() != 0) return facet_refine_cancelled;
        if (is_break(path, i)) continue;
        if (g_r.skip_last != 0 && i == path->count - 1) continue;
        if (drop_point(m, path, i, L, items, count) < 0) return facet_refine_failed;
    }
    // A single pass leaves before the types are cleaned up, so the caller still finds the moved
    // marks in the path.
    if (g_r.single_pass != 0) return 1;
    // Passes are repeated until one inserts nothing, since a new point can bend the path at its
    // neighbours.
    for (;;) {
        if (cancel_poll() != 0) return facet_refine_cancelled;
        if (path->count < 2) break;
        const int r = insertion_pass(m, path, copy.get(), L, items, count);
        if (r < 0) return facet_refine_failed;
        if (r == 0) break;
    }
    for (int i = 0; i < path->count; ++i) {
        // The moved mark is internal to the refinement and goes back to 0. With drop_unmoved the
        // remaining points, breaks included, are marked deleted but stay in the list.
        if (type_of(path, i) == type_moved) set_type(path, i, 0);
        else if (g_r.drop_unmoved != 0) set_type(path, i, type_deleted);
    }
    return 1;
}

// Runs the refinement with the record's settings for this call only. A negative value keeps the
// current setting, and far_limit is taken over only together with far_mark.
int facet_path_refine_opt(model* m, point_list* path, double L, const std::int32_t* items,
                          std::int32_t count, const refine_options* o) {
    if (o == nullptr) return facet_path_refine(m, path, L, items, count);
    const refine_options saved = g_r;
    auto apply = [](std::int32_t v, std::int32_t& field) {
        if (v >= 0) field = v;
    };
    if (o->far_mark >= 0) {
        g_r.far_mark = o->far_mark;
        g_r.far_limit = o->far_limit;
    }
    apply(o->fixed_axis, g_r.fixed_axis);
    apply(o->axis_level, g_r.axis_level);
    apply(o->skip_last, g_r.skip_last);
    apply(o->single_pass, g_r.single_pass);
    apply(o->across_breaks, g_r.across_breaks);
    apply(o->fine_gap, g_r.fine_gap);
    apply(o->split_long, g_r.split_long);
    apply(o->mark_moved, g_r.mark_moved);
    apply(o->drop_unmoved, g_r.drop_unmoved);
    const int r = facet_path_refine(m, path, L, items, count);
    // Settings that the record left alone are not touched; the others go back.
    g_r = saved;
    return r;
}

refine_options facet_refine_settings() { return g_r; }

int refine_segment_bent(const point_list* path, const tool_shape* /*tool*/, double /*step*/,
                        int i0, int i1, int i2) {
    if (path == nullptr || i0 < 0 || i2 < 0 || i0 >= path->count || i2 >= path->count ||
        i1 < 0 || i1 >= path->count)
        return 0;
    const vec3 u = sub(path->points[i1], path->points[i0]);
    const vec3 v = sub(path->points[i2], path->points[i1]);
    const double lu = len(u), lv = len(v);
    if (lu <= refine_tol || lv <= refine_tol) return 0;
    // The cosine is 1 for a straight run and 0 for a right angle, so a value at or below the limit
    // means a bend. Steps (1, 0, 0) and (1, 1, 0) give about 0.707. Coinciding points were sorted
    // out above, which keeps the division valid.
    return dot(u, v) / (lu * lv) <= refine_bend_cos ? 1 : 0;
}

int refine_segment_bends(const point_list* path, const tool_shape* /*tool*/, double step,
                         int i0, int i1, int i2, double factor) {
    if (path == nullptr || i0 < 0 || i2 < 0 || i0 >= path->count || i2 >= path->count ||
        i1 < 0 || i1 >= path->count)
        return 0;
    const vec3 u = sub(path->points[i1], path->points[i0]);
    const vec3 v = sub(path->points[i2], path->points[i1]);
    const double lu = len(u), lv = len(v);
    if (lu <= refine_tol || lv <= refine_tol) return 0;
    const double c = dot(u, v) / (lu * lv);
    // The limit depends on the length of the first segment: from a full step on the normal one
    // applies, below it the one for short segments.
    const double threshold = lu >= step - refine_tol ? refine_bend_cos : refine_bend_cos_short;
    if (c <= threshold) return 1;
    // A weaker bend still counts when the second segment is steep. With factor 1, v = (3, 0, 4)
    // qualifies because 4 exceeds 3.
    return c <= refine_bend_straight && std::fabs(v.z) > factor * std::hypot(v.x, v.y) ? 1 : 0;
}

// Finds the nearest set axis after point i and adds up the path length to it. On -1 axis is
// untouched and dist holds just the length walked, so it must not be used.
int path_axis_next_set(int i, const vec3* points, const vec3* axes, int n, int closed,
                       vec3* axis, double* dist) {
    *dist = 0.0;
    for (int j = i + 1; j < n; ++j) {
        *dist += len(sub(points[j], points[j - 1]));
        if (axis_set(axes[j])) {
            *axis = axes[j];
            return 1;
        }
    }
    if (closed == 0) return -1;
    // Around the closing point: it coincides with the first, so that step adds nothing.
    for (int j = 1; j < i; ++j) {
        *dist += len(sub(points[j], points[j - 1]));
        if (axis_set(axes[j])) {
            *axis = axes[j];
            return 1;
        }
    }
    return -1;
}

int path_axis_prev_set(int i, const vec3* points, const vec3* axes, int n, int closed,
                       vec3* axis, double* dist) {
    *dist = 0.0;
    for (int j = i - 1; j >= 0; --j) {
        *dist += len(sub(points[j], points[j + 1]));
        if (axis_set(axes[j])) {
            *axis = axes[j];
            return 1;
        }
    }
    if (closed == 0) return -1;
    // Starts at n - 2 because the last point of a closed path coincides with the first, which the
    // loop above has already tested.
    for (int j = n - 2; j > i; --j) {
        *dist += len(sub(points[j], points[j + 1]));
        if (axis_set(axes[j])) {
            *axis = axes[j];
            return 1;
        }
    }
    return -1;
}

// Filled axes are written back at once and serve as the previous axis of the next gap point. With
// even spacing and 30 degrees across two gap points, the first gets 1/3 of 30 = 10 degrees and the
// second half of the remaining 20, ending at 20.
int path_axes_fill_gaps(vec3* points, vec3* axes, int n) {
    if (points == nullptr || axes == nullptr || n < 2) return -1;
    const int closed = len(sub(points[0], points[n - 1])) < axes_closed_tol ? 1 : 0;
    int filled = 0;
    for (int i = 0; i < n; ++i) {
        if (axis_set(axes[i])) continue;
        vec3 a0{}, a1{};
        double d0 = 0.0, d1 = 0.0;
        const bool has1 = path_axis_next_set(i, points, axes, n, closed, &a1, &d1) == 1;
        const bool has0 = path_axis_prev_set(i, points, axes, n, closed, &a0, &d0) == 1;
        // This happens only when the path has no set axis at all, so nothing has been filled yet.
        if (!has0 && !has1) return -1;
        // With a set axis on one side only, that axis is used for both ends; the angle becomes 0
        // and the point takes it over.
        if (!has0) {
            a0 = a1;
            d0 = d1;
        } else if (!has1) {
            a1 = a0;
            d1 = d0;
        }
        const double angle = acos_clamped(std::fmin(dot(a0, a1), 1.0));
        const double sum = d0 + d1;
        // Coinciding points give a sum of 0; the share of 0 then keeps the previous axis and
        // avoids a division by zero.
        const double share = sum > 0.0 ? d0 / sum : 0.0;
        vec3 out = a0;
        if (vec3_tilt_toward(&out, &a0, &a1, angle * share) != 0) out = a0;
        axes[i] = out;
        filled = 1;
    }
    return filled;
}

}  // namespace tarnwick
