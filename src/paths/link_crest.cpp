// Crest smoothing of short link curves. The dropped link's marked points carry their model
// point as second vector; the crest is the one rising most above the link's heights. The crest
// is moved along a direction (by default the one from its model point to the tool) until the
// tool rests near the link's height there, and the link is rebuilt through the moved point.
#include "paths/link_crest.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "geom/plist.h"
#include "models/model.h"
#include "paths/link_state.h"
#include "paths/macro_link.h"

namespace tarnwick {
namespace {

constexpr double crest_zero_tol = 0.00001;

double plan_dist(const vec3& a, const vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

vec3 lerp(const vec3& a, const vec3& b, double t) {
    return vec3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// The tool's resting height at p's x, y; -HUGE_VAL where it finds no model.
double rest_height(const model* m, const vec3& p) {
    vec3 q = p;
    vec3 contact{};
    return model_contact_at(&q, m, &contact) != 0 ? q.z : -HUGE_VAL;
}

double guide_height_at(const profile_curve* guide, double t) {
    pt2 at{};
    double h = 0.0;
    return pcurve_eval(guide, t, &at, &h) < 0 ? 0.0 : h;
}

// The tool of a clone of m dropped along the curve through pts (with their heights when asked)
// into path, which is emptied first. 1, or -1.
int drop_along_points(const vec3* pts, int count, bool heights, point_list* path, const model* m) {
    if (path == nullptr || m == nullptr || m->tool == nullptr) return -1;
    pcurve_owner curve;
    std::array<pt2, 8> plan{};
    if (heights) {
        plist_owner list{plist_new(count, 0)};
        if (!list) return -1;
        for (int i = 0; i < count; ++i)
            if (plist_append(list.get(), static_cast<double>(i), &pts[i], 0, nullptr, 0) < 0)
                return -1;
        curve.reset(pcurve_from_plist(list.get()));
    } else {
        if (count > static_cast<int>(plan.size())) return -1;
        for (int i = 0; i < count; ++i) plan[i] = pt2{pts[i].x, pts[i].y};
        curve.reset(pcurve_new(plan.data(), count, 'p'));
    }
    if (!curve) return -1;
    model_clone_owner clone{model_clone(m)};
    if (!clone) return -1;
    clone->guide = curve.get();
    clone->boundary = nullptr;
    clone->ratio_mode = 0;
    path->count = 0;
    const int r = clone->kind == model_kind_triangles ? curve_contact_path_b(clone.get(), path)
                                                      : curve_contact_path_a(clone.get(), path);
    clone->guide = nullptr;
    if (r < 0 || path->count < 1) return -1;
    // Positions held at the curve's heights are breaks for the engine, plain link points here.
    for (int i = 0; i < path->count; ++i)
        if (plist_type(path, i) == pt_type::break_point) plist_set_type(path, i, pt_type::regular);
    return 1;
}

bool rests_within(const model* m, const vec3& p, double z, double tol) {
    return rest_height(m, p) <= z + tol;
}

}  // namespace

int crest_point_find(const profile_curve* guide, double tol, const point_list* path) {
    if (guide == nullptr || guide->heights == nullptr || guide->count < 1 || path == nullptr ||
        path->marks == nullptr || path->params == nullptr || path->count < 3)
        return -1;
    int best = -1;
    double rise = tol;
    for (int i = 1; i + 1 < path->count; ++i) {
        if (path->marks[i] == 0) continue;
        const double d = path->points[i].z - guide_height_at(guide, path->params[i]);
        if (d > rise) {
            rise = d;
            best = i;
        }
    }
    if (best < 0) return -1;
    double top = guide->heights[0];
    for (int i = 1; i < guide->count; ++i) top = std::fmax(top, guide->heights[i]);
    return path->points[best].z >= top + tol ? best : -1;
}

int crest_point_raise(vec3 dir, double z, double tol, const model* m, vec3* p) {
    if (m == nullptr || m->tool == nullptr || p == nullptr) return -1;
    double len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (len < crest_zero_tol) {
        vec3 probe{p->x, p->y, p->z - crest_probe_drop};
        vec3 contact{};
        // Nothing under the point: the tool rests nowhere, so nothing to move.
        if (model_contact_at(&probe, m, &contact) == 0) return 1;
        dir = vec3{probe.x - contact.x, probe.y - contact.y, probe.z - contact.z};
        len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        // The model point lies on the axis (a flat top): no way off it is known.
        if (len < crest_zero_tol) return -1;
    }
    dir = vec3{dir.x / len, dir.y / len, dir.z / len};
    const vec3 start = *p;
    const auto at = [&](double s) {
        return vec3{start.x + s * dir.x, start.y + s * dir.y, start.z + s * dir.z};
    };
    double reach = 0.0;
    double step = m->tool->radius;
    double outside = 0.0;  // the last distance at which the tool still rested too high
    bool found = rests_within(m, start, z, tol);
    // Out along dir with steps of the radius, halved each time, until the tool rests low enough.
    for (int i = 0; !found && i <= crest_raise_halvings; ++i) {
        outside = reach;
        reach += step;
        found = rests_within(m, at(reach), z, tol);
        step /= 2.0;
    }
    if (!found) return -1;
    // Back towards the crest by bisection, so the link bends no further than needed.
    double inside = reach;
    while (inside - outside > crest_raise_refine) {
        const double mid = 0.5 * (inside + outside);
        if (rests_within(m, at(mid), z, tol))
            inside = mid;
        else
            outside = mid;
    }
    vec3 q = at(inside);
    q.z = std::fmax(z, rest_height(m, q));
    *p = q;
    return 1;
}

int link_arc_drop(vec3 mid, point_list* path, const model* m) {
    if (path == nullptr || path->count < 1) return -1;
    const std::array<vec3, 3> pts{path->points[0], mid, path->points[path->count - 1]};
    return drop_along_points(pts.data(), 3, false, path, m);
}

int crest_bezier_drop(vec3 mid, point_list* path, vec3 dir, const model* m) {
    if (path == nullptr || path->count < 2 || m == nullptr || m->tool == nullptr) return -1;
    const int n = path->count;
    const vec3 first = path->points[0];
    const vec3 last = path->points[n - 1];
    // The control point that puts the curve's middle (t = 1/2) at mid.
    const vec3 ctrl{2.0 * mid.x - 0.5 * (first.x + last.x), 2.0 * mid.y - 0.5 * (first.y + last.y),
                    2.0 * mid.z - 0.5 * (first.z + last.z)};
    const double u0 = path->params != nullptr ? path->params[0] : 0.0;
    const double span = path->params != nullptr ? path->params[n - 1] - u0 : 0.0;
    for (int i = 1; i + 1 < n; ++i) {
        const double t = std::fabs(span) > crest_zero_tol ? (path->params[i] - u0) / span
                                                          : static_cast<double>(i) / (n - 1);
        const double a = (1.0 - t) * (1.0 - t), b = 2.0 * t * (1.0 - t), c = t * t;
        vec3 q{a * first.x + b * ctrl.x + c * last.x, a * first.y + b * ctrl.y + c * last.y,
               a * first.z + b * ctrl.z + c * last.z};
        if (crest_point_raise(dir, q.z, crest_raise_tol, m, &q) < 0) return -1;
        path->points[i] = q;
    }
    // The plan has changed: the parameters follow the new plan lengths.
    if (path->params != nullptr) {
        for (int i = 1; i < n; ++i)
            path->params[i] = path->params[i - 1] + plan_dist(path->points[i - 1], path->points[i]);
    }
    if (plist_densify(path, m->step_max / 2.0) < 0) return -1;
    for (int i = 0; i < path->count; ++i) {
        vec3 contact{};
        vec3 q = path->points[i];
        if (model_contact_at(&q, m, &contact) == 0) continue;
        path->points[i].z = q.z;
        if (path->vectors != nullptr) path->vectors[i] = contact;
        if (path->marks != nullptr) path->marks[i] = 1;
    }
    return 1;
}

int crest_spline_drop(const model* m, point_list* path, vec3 dir, const profile_curve* guide) {
    if (path == nullptr || path->count < 2 || guide == nullptr || guide->heights == nullptr ||
        m == nullptr || m->tool == nullptr)
        return -1;
    const vec3 first = path->points[0];
    const vec3 last = path->points[path->count - 1];
    constexpr std::array<double, 5> at{0.0, 0.25, 0.5, 0.75, 1.0};
    std::array<vec3, 5> pts{};
    for (std::size_t i = 0; i < at.size(); ++i) {
        vec3 q = lerp(first, last, at[i]);
        const double z = guide_height_at(guide, guide->start + at[i] * (guide->end - guide->start));
        q.z = z;
        if (i > 0 && i + 1 < at.size() && crest_point_raise(dir, z, crest_raise_tol, m, &q) < 0)
            return -1;
        pts[i] = q;
    }
    return drop_along_points(pts.data(), static_cast<int>(pts.size()), true, path, m);
}

int crest_link_smooth(point_list* path, const profile_curve* guide, const model* m,
                      const link_params* lp, vec3 dir) {
    const link_state& s = g_link_state;
    if (s.crest_enable == 0 || guide == nullptr || guide->heights == nullptr || path == nullptr ||
        path->count < 3 || m == nullptr || m->tool == nullptr || lp == nullptr)
        return 0;
    const double radius = m->tool->radius;
    double plan = 0.0;
    for (int i = 1; i < path->count; ++i) plan += plan_dist(path->points[i - 1], path->points[i]);
    if (plan > crest_plan_factor * radius) return 0;
    const int k = crest_point_find(guide, crest_find_factor * radius, path);
    if (k < 0) return 0;
    vec3 mid = path->points[k];
    const double wanted = guide_height_at(guide, path->params[k]);
    if (s.crest_mode != crest_mode_spline &&
        crest_point_raise(dir, wanted, crest_raise_tol, m, &mid) < 0)
        return -2;
    path->points[0].z = guide->heights[0];
    path->points[path->count - 1].z = guide->heights[guide->count - 1];
    int r = 0;
    if (s.crest_mode == crest_mode_arc)
        r = link_arc_drop(mid, path, m);
    else if (s.crest_mode == crest_mode_spline)
        r = crest_spline_drop(m, path, dir, guide);
    else
        r = crest_bezier_drop(mid, path, dir, m);
    return r < 0 ? -1 : 1;
}

}  // namespace tarnwick
