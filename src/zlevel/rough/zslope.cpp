// Slope mode: the slope angle under the tool (the height of the contact below the tool
// position over the distance from the contact to the centre of the tool's cutting curvature),
// the steep/flat classification of the stored level paths, the ramps at the ends of steep runs
// and the trimming of the runs.
#include "zlevel/rough/zslope.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "contact/contact_a.h"
#include "contact/curve_contact_path.h"
#include "contact/holder_check.h"
#include "curves/pcurve.h"
#include "curves/smooth.h"
#include "cycle/base/zfin_settings.h"
#include "geom/boundary_rec.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/tool_shape.h"

namespace tarnwick {
namespace {

double dist_xy(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double dist_3d(const vec3& a, const vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// XY distance from p to the segment a-b with the fraction of the nearest place.
double segment_distance_xy(const vec3& p, const vec3& a, const vec3& b, double* fraction) {
    const double ux = b.x - a.x, uy = b.y - a.y;
    const double ll = ux * ux + uy * uy;
    double t = 0.0;
    if (ll > 0.0) t = std::clamp(((p.x - a.x) * ux + (p.y - a.y) * uy) / ll, 0.0, 1.0);
    if (fraction != nullptr) *fraction = t;
    return std::hypot(a.x + t * ux - p.x, a.y + t * uy - p.y);
}

// First room of a dropped ramp; the list grows as the engine appends.
constexpr std::int32_t slope_drop_capacity = 256;

bool is_flat(const point_list* path, int i) { return plist_type(path, i) == pt_type::break_point; }
double angle_of(const point_list* path, int i) { return path->vectors[i].z; }
bool has_angles(const point_list* path) {
    return path != nullptr && path->vectors != nullptr && path->marks != nullptr &&
           path->kinds != nullptr && path->params != nullptr;
}

// The type of a point put between two others: held back (10) when the predecessor or, failing
// that, the successor is held back, else steep (0).
void type_by_neighbours(point_list* path, int i) {
    const bool held = (i > 0 && plist_type(path, i - 1) == pt_type::fixed) ||
                      (i + 1 < path->count && plist_type(path, i + 1) == pt_type::fixed);
    plist_set_type(path, i, held ? pt_type::fixed : pt_type::regular);
}

// The runs of points inside or outside a type-2 stretch, as path_next_run walks them.
int next_run(int start, const point_list* path, bool flat, int* first, int* last) {
    if (path == nullptr || path->kinds == nullptr || first == nullptr || last == nullptr)
        return -1;
    int i = std::max(start, 0);
    while (i < path->count && is_flat(path, i) != flat) ++i;
    if (i >= path->count) return -1;
    int j = i;
    while (j + 1 < path->count && is_flat(path, j + 1) == flat) ++j;
    *first = i;
    *last = j;
    return i != j ? 1 : 0;
}

// Replaces the contents of path by those of fresh (which then holds the old arrays).
void take_contents(point_list* path, point_list* fresh) { std::swap(*path, *fresh); }

// One level's paths: counts when one of them passes within limit (XY) of p with a nearest
// segment not made of two flat points.
bool level_passes_near(const plist_set* set, int a, int b, const vec3& p, double limit) {
    if (a < 0) return false;
    for (int k = a; k <= b; ++k) {
        const point_list* q = set->items[k];
        if (q == nullptr || q->kinds == nullptr) continue;
        double best = 0.0;
        int at = -1;
        for (int j = 0; j + 1 < q->count; ++j) {
            const double d = segment_distance_xy(p, q->points[j], q->points[j + 1], nullptr);
            if (at < 0 || d < best) {
                best = d;
                at = j;
            }
        }
        if (at < 0 && q->count == 1) {
            best = dist_xy(p, q->points[0]);
            if (best <= limit && !is_flat(q, 0)) return true;
            continue;
        }
        if (at >= 0 && best <= limit && !(is_flat(q, at) && is_flat(q, at + 1))) return true;
    }
    return false;
}

void return_short_flat_runs(plist_set* set, double step, model* m, const link_params* lp,
                            const zfin_settings& s) {
    const tool_shape tool = m != nullptr && m->tool != nullptr ? *m->tool : tool_shape{};
    for (int i = 0; i < set->count; ++i) {
        point_list* path = set->items[i];
        if (!has_angles(path)) continue;
        int a1 = -1, a2 = -1, b1 = -1, b2 = -1;
        if (s.slope_range <= slope_range_min) {
            if (slope_adjacent_level_range(set, i, -1, &a1, &a2) < 0) a1 = a2 = -1;
            if (slope_adjacent_level_range(set, i, +1, &b1, &b2) < 0) b1 = b2 = -1;
        }
        int f = 0, l = 0;
        for (int k = 0; slope_next_flat_run(k, path, &f, &l) >= 0; k = l + 1) {
            bool retest = false;
            if (s.slope_range > slope_range_min) {
                retest = slope_run_near_limit(tool, f, path, l, s.slope_angle, s.slope_range) != 0;
            } else if (f == l || path->params[l] - path->params[f] < slope_short_run_steps * step) {
                retest = true;
            } else {
                vec3 mid{};
                if (plist_eval(path, 0.5 * (path->params[f] + path->params[l]), &mid) < 0)
                    mid = path->points[(f + l) / 2];
                const double near = slope_short_run_steps * step;
                retest = level_passes_near(set, a1, a2, mid, near) &&
                         level_passes_near(set, b1, b2, mid, near);
            }
            if (retest) slope_run_holder_retest(f, l, path, m, lp);
        }
    }
}

}  // namespace

double slope_contact_angle(const vec3& contact, const vec3& point, const tool_shape& tool) {
    const double r = tool.radius;
    const double c = tool.corner;
    double b = 0.0;
    if (tool.type == 1) {
        const double dx = point.x - contact.x, dy = point.y - contact.y, dz = point.z - contact.z;
        b = std::sqrt(dx * dx + dy * dy + dz * dz);
    } else if (tool.type == 2 || (tool.type == 3 && c < slope_zero_tol) || r < slope_zero_tol) {
        b = r;
    } else {
        const double dx = contact.x - point.x, dy = contact.y - point.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < slope_zero_tol) {
            b = c;
        } else {
            // centre of the corner arc on the side of the contact, at the point's height
            const vec3 q{point.x + dx / d * (r - c), point.y + dy / d * (r - c), point.z};
            const double ex = contact.x - q.x, ey = contact.y - q.y, ez = contact.z - q.z;
            b = std::sqrt(ex * ex + ey * ey + ez * ez);
        }
    }
    return acos_clamped(std::fabs(point.z - contact.z) / b);
}

void slope_mark_by_angle(double limit_degrees, point_list* path) {
    if (path == nullptr || path->vectors == nullptr || path->kinds == nullptr) return;
    const double limit = limit_degrees * 0.017453292519943295;
    const int n = path->count;
    for (int i = 0; i < n; ++i) {
        if (path->vectors[i].z <= limit) {
            plist_set_type(path, i, pt_type::break_point);
        } else if ((i > 0 && plist_type(path, i - 1) == pt_type::fixed) ||
                   (i + 1 < n && plist_type(path, i + 1) == pt_type::fixed)) {
            plist_set_type(path, i, pt_type::fixed);
        } else {
            plist_set_type(path, i, pt_type::regular);
        }
    }
}

int slope_adjacent_level_range(const plist_set* set, int i, int direction, int* first, int* last) {
    if (set == nullptr || i < 0 || i >= set->count || (direction != -1 && direction != 1))
        return -1;
    auto z_of = [&](int k, double* z) {
        const point_list* p = set->items[k];
        if (p == nullptr || p->count < 1) return false;  // an empty path has no level
        *z = p->points[0].z;
        return true;
    };
    double z0 = 0.0;
    if (!z_of(i, &z0)) return -1;
    int k = i + direction;
    double z = 0.0;
    while (k >= 0 && k < set->count && (!z_of(k, &z) || std::fabs(z - z0) < slope_zero_tol))
        k += direction;
    if (k < 0 || k >= set->count) return -1;
    const double z1 = z;
    int end = k;
    double zn = 0.0;
    while (end + direction >= 0 && end + direction < set->count && z_of(end + direction, &zn) &&
           std::fabs(zn - z1) < slope_zero_tol)
        end += direction;
    *first = std::min(k, end);
    *last = std::max(k, end);
    return 1;
}

void slope_angles_from_contacts(point_list* path, const tool_shape& tool) {
    if (!has_angles(path)) return;
    for (int i = 0; i < path->count; ++i) {
        const vec3 c = path->vectors[i];
        const double a = slope_contact_angle(c, path->points[i], tool);
        path->vectors[i] = vec3{0.0, 0.0, a};
        if (std::fabs(c.x) < slope_zero_tol && std::fabs(c.y) < slope_zero_tol &&
            std::fabs(c.z) < slope_zero_tol)
            path->marks[i] = 0;
    }
}

void slope_angles_fill_gaps(point_list* path) {
    if (!has_angles(path)) return;
    const int n = path->count;
    int first = 0;
    while (first < n && path->marks[first] == 0) ++first;
    if (first >= n) return;  // nothing known: the vectors stay
    int last = n - 1;
    while (path->marks[last] == 0) --last;
    for (int i = 0; i < n; ++i) {
        if (path->marks[i] != 0) continue;
        path->vectors[i] = i < first ? path->vectors[first]
                         : i > last  ? path->vectors[last]
                                     : path->vectors[i - 1];
        path->marks[i] = 1;
    }
}

int slope_angles_smooth(double band, point_list* path) {
    if (!has_angles(path) || path->count < 2) return 0;
    const int n = path->count;
    try {
        std::vector<double> y(static_cast<std::size_t>(n)), z(y.size());
        const std::vector<double> tol(y.size(), band / 2.0);
        for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = path->vectors[i].z * slope_rad_to_deg;
        if (smooth_fit(path->params, y.data(), tol.data(), tol.data(), z.data(), n) != 1) return 0;
        for (int i = 0; i < n; ++i)
            path->vectors[i].z = z[static_cast<std::size_t>(i)] * slope_deg_to_rad;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int slope_is_corner(int index, const point_list* path) {
    if (path == nullptr || path->count <= 2 || index <= 0 || index >= path->count - 1) return 0;
    const vec3& a = path->points[index - 1];
    const vec3& b = path->points[index];
    const vec3& c = path->points[index + 1];
    const vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
    const vec3 v{c.x - b.x, c.y - b.y, c.z - b.z};
    const double lu = vec3_len(&u), lv = vec3_len(&v);
    if (lu < slope_zero_tol || lv < slope_zero_tol) return 0;
    return (u.x * v.x + u.y * v.y + u.z * v.z) / (lu * lv) < slope_corner_cos ? 1 : 0;
}

int slope_insert_crossing(double limit, int direction, point_list* path, int index) {
    if (!has_angles(path) || index < 0 || index >= path->count) return 0;
    if (slope_is_corner(index, path) != 0) return 0;
    const int n = path->count;
    int flat = 0;
    if (direction < 0) {
        if (index <= 0) return 0;
        flat = index - 1;
    } else {
        if (index + 1 >= n) return 0;
        flat = index + 1;
    }
    const double af = angle_of(path, flat), as = angle_of(path, index);
    if (!(af <= limit - slope_zero_tol && as >= limit + slope_zero_tol)) return 0;
    const double e = (limit - af) / (as - af);
    const double x = (1.0 - e) * path->params[flat] + e * path->params[index];
    if (plist_insert_at_param(path, x, slope_zero_tol) != 1) return 0;
    const int at = plist_last_insert();
    type_by_neighbours(path, at);
    path->vectors[at] = vec3{0.0, 0.0, limit};
    path->marks[at] = 1;
    return 1;
}

void slope_refine_run_ends(plist_set* set, double limit) {
    if (set == nullptr) return;
    for (int i = 0; i < set->count; ++i) {
        point_list* path = set->items[i];
        if (!has_angles(path)) continue;
        int f = 0, l = 0;
        for (int k = 0; slope_next_steep_run(k, path, &f, &l) >= 0; k = l + 1) {
            if (slope_insert_crossing(limit, -1, path, f) == 1) ++l;
            if (slope_insert_crossing(limit, +1, path, l) == 1) ++l;
        }
    }
}

void slope_rotate_closed_to_flat(plist_set* set) {
    if (set == nullptr) return;
    for (int i = 0; i < set->count; ++i) {
        point_list* path = set->items[i];
        if (!has_angles(path) || path->count < 2) continue;
        const int n = path->count;
        if (dist_3d(path->points[0], path->points[n - 1]) >= slope_closed_tol) continue;
        if (is_flat(path, 0) || is_flat(path, n - 1)) continue;
        int last_flat = -1;
        for (int k = 0; k < n; ++k)
            if (is_flat(path, k)) last_flat = k;
        if (last_flat < 0) continue;
        const int s = last_flat + 1;  // the last point is steep, so s < n
        plist_owner fresh{plist_alloc(n + 1, 1)};
        if (!fresh || fresh->vectors == nullptr) continue;  // no memory: the path stays as it was
        double length = 0.0;
        bool failed = false;
        const auto take = [&](int k) {
            if (fresh->count > 0) {
                const double d = dist_3d(fresh->points[fresh->count - 1], path->points[k]);
                if (d < slope_zero_tol) return;
                length += d;
            }
            const int at = fresh->count;
            if (plist_append(fresh.get(), length, &path->points[k], 0, &path->vectors[k],
                             path->marks[k]) < 0) {
                failed = true;
                return;
            }
            fresh->kinds[at] = path->kinds[k];  // the whole kind word, source kind included
        };
        for (int k = s; k < n && !failed; ++k) take(k);
        for (int k = 0; k <= s && !failed; ++k) take(k);
        if (failed || fresh->count < 1) continue;
        plist_set_type(fresh.get(), fresh->count - 1, pt_type::break_point);
        fresh->direction = path->direction;
        take_contents(path, fresh.get());
    }
}

int slope_next_flat_run(int start, const point_list* path, int* first, int* last) {
    return next_run(start, path, true, first, last);
}

int slope_next_steep_run(int start, const point_list* path, int* first, int* last) {
    return next_run(start, path, false, first, last);
}

int slope_run_near_limit(const tool_shape& tool, int f, const point_list* path, int l,
                         double limit, double range) {
    if (!has_angles(path) || f < 0 || l >= path->count || f > l) return 0;
    if (path->params[l] - path->params[f] > slope_near_limit_radii * tool.radius) return 0;
    for (int i = f; i <= l; ++i)
        if (std::fabs(limit - angle_of(path, i) * slope_rad_to_deg) > range) return 0;
    return 1;
}

void slope_run_holder_retest(int f, int l, point_list* path, model* m, const link_params* lp) {
    if (path == nullptr || path->kinds == nullptr || f < 0 || l >= path->count) return;
    for (int i = f; i <= l; ++i) {
        int r = 1;
        if (lp != nullptr && m != nullptr) {
            if (lp->holder_check == 1) r = link_point_collision_check(m, lp, path->points[i]);
            else if (lp->holder_check == 2) r = link_point_holder_check(m, lp, path->points[i]);
        }
        if (r != -2) {
            plist_set_type(path, i, pt_type::regular);
        } else if (lp->holder_check_mode == 3) {
            plist_set_type(path, i, pt_type::fixed);
        } else {
            for (int k = i; k <= l; ++k) plist_set_type(path, k, pt_type::break_point);
            return;
        }
    }
}

int slope_classify_paths(plist_set* set, double step, model* m, const link_params* lp) {
    if (set == nullptr) return 0;
    const zfin_settings& s = *zfin_settings_get();
    const tool_shape tool = m != nullptr && m->tool != nullptr ? *m->tool : tool_shape{};
    for (int i = 0; i < set->count; ++i) {
        point_list* path = set->items[i];
        if (!has_angles(path)) continue;
        slope_angles_from_contacts(path, tool);
        slope_angles_fill_gaps(path);
        (void)slope_angles_smooth(slope_smooth_band, path);  // a failed fit keeps the angles
        slope_mark_by_angle(s.slope_angle, path);
    }
    slope_refine_run_ends(set, s.slope_angle * slope_deg_to_rad);
    slope_rotate_closed_to_flat(set);
    return_short_flat_runs(set, step, m, lp, s);
    return 1;
}

int slope_nearest_on_run(double limit, int direction, const vec3& point, const point_list* path,
                         int* s1, int* s2, double* param) {
    if (path == nullptr || path->kinds == nullptr || path->count < 2) return 0;
    int at = -1;
    double best = 0.0, t = 0.0;
    for (int j = 0; j + 1 < path->count; ++j) {
        double u = 0.0;
        const double d = segment_distance_xy(point, path->points[j], path->points[j + 1], &u);
        if (at < 0 || d < best) {
            best = d;
            at = j;
            t = u;
        }
    }
    if (best > limit || is_flat(path, at) || is_flat(path, at + 1)) return 0;
    int a = at, b = at + 1;
    if (direction > 0) {
        while (b + 1 < path->count && !is_flat(path, b + 1)) ++b;
    } else {
        while (a > 0 && !is_flat(path, a - 1)) --a;
    }
    *s1 = a;
    *s2 = b;
    // the nearest place divides the segment by 3D distance in the same ratio as in XY
    *param = path->params[at] + t * (path->params[at + 1] - path->params[at]);
    return 1;
}

int slope_drop_path(double z, point_list* list, model* m) {
    if (list == nullptr || m == nullptr || m->tool == nullptr || list->count < 1) return -1;
    model_clone_owner copy{model_clone(m)};
    if (!copy) return -1;
    const double tol = m->step_min;
    (void)tool_add_allowance(copy.get(), -tol);
    pcurve_owner guide{pcurve_from_plist(list)};
    plist_owner out{plist_new(slope_drop_capacity, 0)};
    if (!guide || !out) return -1;
    // the ramp is dropped as it lies: no boundary clipping, plain steps
    copy->boundary = nullptr;
    copy->ratio_mode = 0;
    copy->guide = guide.get();
    (void)contact_extra_pass_set(1);
    const int r = curve_contact_path_b(copy.get(), out.get());
    (void)contact_extra_pass_set(0);
    copy->guide = nullptr;
    if (r < 0 || out->count < 1) return -1;
    for (int i = 0; i < out->count; ++i) plist_set_type(out.get(), i, pt_type::regular);
    take_contents(list, out.get());
    for (int i = 0; i < list->count; ++i) {
        if (list->points[i].z > z + tol) {
            list->count = i;
            return 0;
        }
    }
    return 1;
}

point_list* slope_ramp_along(model* m, int s1, int s2, double p, double length, int direction,
                             const vec3& start, const point_list* path) {
    if (path == nullptr || s1 < 0 || s2 >= path->count || s1 > s2) return nullptr;
    const double f = direction < 0 ? std::min(length, p - path->params[s1])
                                   : std::min(length, path->params[s2] - p);
    if (!(f > slope_zero_tol)) return nullptr;
    vec3 at{};
    if (plist_eval(path, p, &at) < 0) return nullptr;
    const vec3 d{start.x - at.x, start.y - at.y, start.z - at.z};
    plist_owner ramp{plist_new(s2 - s1 + 3, 0)};
    if (!ramp) return nullptr;
    double length_so_far = 0.0;
    const auto add = [&](const vec3& q) {
        if (ramp->count > 0) length_so_far += dist_3d(ramp->points[ramp->count - 1], q);
        return plist_append(ramp.get(), length_so_far, &q, 0, nullptr, 0) >= 0;
    };
    if (!add(start)) return nullptr;
    const int step = direction < 0 ? -1 : 1;
    int j = s1;
    if (direction < 0) {
        j = s2;
        while (j >= s1 && path->params[j] >= p - slope_zero_tol) --j;
    } else {
        while (j <= s2 && path->params[j] <= p + slope_zero_tol) ++j;
    }
    for (; j >= s1 && j <= s2; j += step) {
        const double h = (f - std::fabs(path->params[j] - p)) / f;
        if (h <= slope_zero_tol) break;
        const vec3& q = path->points[j];
        if (!add(vec3{q.x + h * d.x, q.y + h * d.y, q.z + h * d.z})) return nullptr;
    }
    vec3 end{};
    if (plist_eval(path, p + step * f, &end) >= 0 && !add(end)) return nullptr;
    const int dropped = slope_drop_path(at.z, ramp.get(), m);
    // a ramp that could not be dropped is never used as it lies: it might cut into the model
    if (dropped < 0 || (dropped == 0 && direction < 0) || ramp->count < 1) return nullptr;
    return ramp.release();
}

int slope_append_forward(const point_list* ramp, point_list* target) {
    if (ramp == nullptr || target == nullptr) return 0;
    for (int i = 0; i < ramp->count; ++i) {
        const vec3& q = ramp->points[i];
        double param = 0.0;
        if (target->count > 0) {
            const double d = dist_3d(target->points[target->count - 1], q);
            if (d < slope_zero_tol) continue;
            param = target->params[target->count - 1] + d;
        }
        if (plist_append(target, param, &q, 0, nullptr, 0) < 0) return -1;
    }
    return 1;
}

int slope_prepend_reverse(const point_list* ramp, point_list* target) {
    if (ramp == nullptr || target == nullptr) return 0;
    plist_owner fresh{plist_alloc(ramp->count + target->count + 1, target->vectors != nullptr ? 1 : 0)};
    if (!fresh) return -1;
    const bool extras = target->vectors != nullptr && fresh->vectors != nullptr;
    const vec3 zero{0, 0, 0};
    // the ramp from its last point to its first, then the target; a ramp point on the target's
    // first point is left out
    for (int i = ramp->count - 1; i >= 0; --i) {
        const vec3& q = ramp->points[i];
        if (target->count > 0 && dist_3d(q, target->points[0]) < slope_zero_tol) continue;
        if (fresh->count > 0 && dist_3d(q, fresh->points[fresh->count - 1]) < slope_zero_tol) continue;
        if (plist_append(fresh.get(), 0.0, &q, 0, extras ? &zero : nullptr, 0) < 0) return -1;
    }
    for (int i = 0; i < target->count; ++i) {
        const int at = fresh->count;
        if (plist_append(fresh.get(), 0.0, &target->points[i], 0,
                         extras ? &target->vectors[i] : nullptr,
                         extras && target->marks != nullptr ? target->marks[i] : 0) < 0)
            return -1;
        fresh->kinds[at] = target->kinds[i];
    }
    fresh->direction = target->direction;
    (void)plist_param_by_length(fresh.get());
    take_contents(target, fresh.get());
    return 1;
}

int slope_extend_run(point_list* target, const plist_set* set, int i, int first, int last,
                     model* m, double step) {
    if (target == nullptr || set == nullptr || i < 0 || i >= set->count) return 0;
    const point_list* path = set->items[i];
    if (path == nullptr || first < 0 || last >= path->count || first > last) return 0;
    if (dist_xy(path->points[first], path->points[last]) < slope_min_run_steps * step) return 0;
    int a1 = 0, a2 = 0;
    if (slope_adjacent_level_range(set, i, -1, &a1, &a2) < 0) return 0;
    const double near = slope_short_run_steps * step;
    int result = 0;
    for (int direction : {+1, -1}) {
        const vec3 end = direction > 0 ? path->points[last] : path->points[first];
        for (int k = a1; k <= a2; ++k) {
            const point_list* above = set->items[k];
            int s1 = 0, s2 = 0;
            double p = 0.0;
            if (slope_nearest_on_run(near, direction, end, above, &s1, &s2, &p) != 1) continue;
            const double room = direction > 0 ? above->params[s2] - p : p - above->params[s1];
            if (room >= near) {
                plist_owner ramp{slope_ramp_along(m, s1, s2, p, slope_ramp_steps * step,
                                                  direction, end, above)};
                if (ramp) {
                    const int added = direction > 0 ? slope_append_forward(ramp.get(), target)
                                                    : slope_prepend_reverse(ramp.get(), target);
                    if (added == 1) result = 1;
                }
            }
            break;  // the first path that has a nearest run is taken
        }
    }
    return result;
}

int slope_point_on_boundary(const vec3& p, const boundary_rec* boundaries) {
    for (const boundary_rec* b = boundaries; b != nullptr; b = b->next) {
        for (int k = 0; k < b->segment_count; ++k) {
            const seg2& s = b->segments[k];
            const vec3 a{s.x1, s.y1, 0.0}, c{s.x2, s.y2, 0.0};
            if (segment_distance_xy(p, a, c, nullptr) < slope_boundary_tol) return 1;
        }
    }
    return 0;
}

int slope_trim_run_ends(int l, double x, const boundary_rec* boundaries, int f, point_list* path) {
    if (path == nullptr || path->kinds == nullptr || f < 0 || l >= path->count || l - f <= 1)
        return 0;
    if (dist_xy(path->points[f], path->points[l]) < slope_min_run_steps * x) return 0;
    if (path->params[f] + x + x / 2.0 > path->params[l] - x) return 0;
    int inserted = 0;
    const double end_param = path->params[l] - x;
    if (!(f == 0 && slope_point_on_boundary(path->points[f], boundaries) != 0)) {
        const int r = plist_insert_at_param(path, path->params[f] + x, slope_trim_insert_tol);
        const int at = plist_last_insert();
        if (r >= 0 && at > f) {
            for (int k = f; k < at; ++k) plist_set_type(path, k, pt_type::break_point);
            if (r == 1) {
                type_by_neighbours(path, at);
                ++inserted;
                ++l;
            }
        }
    }
    if (!(l == path->count - 1 && slope_point_on_boundary(path->points[l], boundaries) != 0)) {
        const int r = plist_insert_at_param(path, end_param, slope_trim_insert_tol);
        const int at = plist_last_insert();
        if (r >= 0 && at >= 0) {
            if (r == 1) ++l;  // the run's last point moved up behind the inserted one
            for (int k = l; k > at; --k) plist_set_type(path, k, pt_type::break_point);
            if (r == 1) {
                type_by_neighbours(path, at);
                ++inserted;
            }
        }
    }
    return inserted;
}

int slope_mark_flat_runs(plist_set* set, double x) {
    if (set == nullptr) return 1;
    const zfin_settings& s = *zfin_settings_get();
    // The Z-level hand-off of rest pieces runs this once per piece on the same boundary file:
    // the reused read hands back the same records without parsing and nesting it each time.
    boundary_owner boundaries{s.boundary[0] != '\0' ? boundary_read_reused(s.boundary.data(), 0.0, 0.0)
                                                     : nullptr};
    for (int i = 0; i < set->count; ++i) {
        point_list* path = set->items[i];
        if (path == nullptr || path->kinds == nullptr || path->params == nullptr) continue;
        (void)plist_param_by_length(path);
        int f = 0, l = 0;
        for (int k = 0; path_next_run(k, 0, path, &f, &l) >= 0;) {
            const int added = slope_trim_run_ends(l, x, boundaries.get(), f, path);
            k = l + added + 1;
        }
    }
    return 1;
}

}  // namespace tarnwick
