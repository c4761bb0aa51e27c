// The approach kinds that enter the material gradually: the helix around the path's first
// point (kind 6), the ramp out along the path's own track and back (kind 8, and kind 28 lifted
// along the path's tool axes), and the spiral down along a closed path (kind 13); also the
// circle of the helix check. Each builds its own macro of type 1 whose point 0 is the path
// point and whose last point is the top of the ramp.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "geom/plist.h"
#include "paths/macro.h"
#include "paths/macro_math.h"

namespace tarnwick {
namespace {

constinit int g_keep_path_z = 0;

constexpr double two_pi = 2.0 * std::numbers::pi;
// Kind 8 with a ramp angle this close to the vertical is a straight vertical move.
constexpr double ramp_vertical_tol = 0.00001;
constexpr std::int32_t ramp_vertical_capacity = 12;
// Extra room of the ramp records beyond their points.
constexpr std::int32_t ramp_spare_points = 10;

struct ramp_point {
    vec3 p;
    vec3 v;  // second vector, (0, 0, 0) when the path has none
    double param;
};

vec3 second_of(const point_list* path, int i) {
    return path->vectors != nullptr ? path->vectors[i] : vec3{0, 0, 0};
}

vec3 start_axis(const point_list* path, int i) {
    return path->vectors != nullptr ? path->vectors[i] : vec3{0, 0, 1};
}

vec3 lerp_axis(const vec3& a, const vec3& b, double t) {
    const vec3 v = macro_lerp(a, b, t);
    vec3 u;
    return macro_unit(v, &u, macro_zero_tol) ? u : v;
}

// The polyline reversed into a new type-1 macro of the kind (capacity n + 10), with per-point
// axes when asked; null when memory runs out.
link_macro* reversed_macro(const std::vector<ramp_point>& poly, int kind, bool with_axes) {
    const auto n = static_cast<std::int32_t>(poly.size());
    link_macro* m = macro_alloc(link_macro_approach, kind, n + ramp_spare_points, &poly.back().p);
    if (m == nullptr) return nullptr;
    if (with_axes) {
        m->point_axes = static_cast<vec3*>(mem_alloc_zero(static_cast<std::size_t>(n + ramp_spare_points) * sizeof(vec3)));
        if (m->point_axes == nullptr) {
            (void)macro_free(m);
            return nullptr;
        }
    }
    m->count = 0;
    for (std::int32_t i = n - 1; i >= 0; --i) {
        if (with_axes) m->point_axes[m->count] = poly[static_cast<std::size_t>(i)].v;
        (void)macro_push(m, poly[static_cast<std::size_t>(i)].p);
    }
    return m;
}

// Kinds 8 and 28 (axis_mode).
link_macro* path_ramp(const point_list* path, int i0, double angle, double height, bool axis_mode) {
    if (path == nullptr || i0 < 0 || i0 >= path->count) return nullptr;
    if (!(std::fabs(angle) >= macro_zero_tol) || !(std::fabs(height) >= macro_zero_tol)) return nullptr;
    if (axis_mode && path->vectors == nullptr) return nullptr;

    // The run: up to the next kept point unless the start is one itself (kind 8), or the whole
    // rest of the path (kind 28).
    int run_end = path->count - 1;
    if (!axis_mode && plist_type(path, i0) != pt_type::fixed) {
        for (int i = i0 + 1; i < path->count; ++i) {
            if (plist_type(path, i) == pt_type::fixed) {
                run_end = i - 1;
                break;
            }
        }
    }
    if (run_end <= i0) return nullptr;
    const vec3 start = path->points[i0];

    if (!axis_mode && std::fabs(angle - std::numbers::pi / 2.0) < ramp_vertical_tol) {
        link_macro* m = macro_alloc(link_macro_approach, macro_kind_path_ramp, ramp_vertical_capacity, &start);
        if (m == nullptr) return nullptr;
        (void)macro_push(m, macro_add(start, vec3{0, 0, height}));
        m->tool_axis = start_axis(path, i0);
        return m;
    }
    const double k = std::tan(angle);
    if (!(std::fabs(k) >= macro_zero_tol)) return nullptr;
    if (i0 == path->count - 1 || plist_type(path, i0 + 1) == pt_type::break_point) return nullptr;
    const double half = height / (2.0 * k);

    std::vector<ramp_point> poly;
    poly.push_back({start, second_of(path, i0), 0.0});
    double floor_z = start.z;
    for (int i = i0 + 1; i <= run_end && poly.back().param < half - macro_zero_tol; ++i) {
        const pt_type t = plist_type(path, i);
        if (t == pt_type::break_point) break;
        if (t == pt_type::deleted) continue;
        const vec3& p = path->points[i];
        const double d = axis_mode ? vec3_dist(&poly.back().p, &p) : macro_dist_xy(poly.back().p, p);
        poly.push_back({p, second_of(path, i), poly.back().param + d});
        floor_z = std::fmin(floor_z, p.z);
    }
    if (!(poly.back().param >= macro_zero_tol)) return nullptr;

    // A run shorter than half the ramp is walked back and forth until the length is reached.
    const std::size_t outgoing = poly.size();
    if (poly.back().param < half - macro_zero_tol) {
        std::size_t at = outgoing - 1;
        bool back = true;
        while (poly.back().param < half - macro_zero_tol) {
            if (poly.size() >= static_cast<std::size_t>(macro_ramp_max_points)) return nullptr;
            if (back) {
                if (at == 0) back = false;
            } else if (at == outgoing - 1) {
                back = true;
            }
            at = back ? at - 1 : at + 1;
            const ramp_point q = poly[at];  // a copy: the push may move the array
            poly.push_back({q.p, q.v, poly.back().param + macro_dist_xy(poly.back().p, q.p)});
        }
    }

    // Cut at half the ramp, interpolating the crossing segment by its parameters.
    for (std::size_t i = 1; i < poly.size(); ++i) {
        if (!(poly[i].param > half)) continue;
        const ramp_point& a = poly[i - 1];
        const ramp_point& b = poly[i];
        const double span = b.param - a.param;
        const double t = span > 0.0 ? (half - a.param) / span : 0.0;
        poly[i] = {macro_lerp(a.p, b.p, t), lerp_axis(a.v, b.v, t), half};
        poly.resize(i + 1);
        break;
    }
    // And back to the start.
    const std::size_t turn = poly.size() - 1;
    if (poly.size() + turn > static_cast<std::size_t>(macro_ramp_max_points)) return nullptr;
    for (std::size_t i = turn; i-- > 0;) {
        const ramp_point q = poly[i];
        poly.push_back({q.p, q.v, poly.back().param + macro_dist_xy(poly.back().p, q.p)});
    }

    const std::size_t last = poly.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        ramp_point& q = poly[i];
        if (axis_mode) {
            double lift = height - k * q.param;
            if (lift < 0.0 || i == last) lift = 0.0;
            q.p = macro_add(q.p, macro_scale(q.v, lift));
        } else {
            const double base = g_keep_path_z != 0 ? q.p.z : floor_z;
            q.p.z = i == last ? base : std::fmax(base + height - k * q.param, base);
        }
    }
    link_macro* m = reversed_macro(poly, axis_mode ? macro_kind_axis_ramp : macro_kind_path_ramp, axis_mode);
    if (m != nullptr) m->tool_axis = start_axis(path, i0);
    return m;
}

link_macro* guarded_path_ramp(const point_list* path, int i0, double angle, double height, bool axis_mode) {
    try {
        return path_ramp(path, i0, angle, height, axis_mode);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool is_break(const point_list* path, int i) { return plist_type(path, i) == pt_type::break_point; }

link_macro* closed_ramp(const point_list* path, double angle, double height) {
    const int n = path->count;
    const double tg = std::tan(angle);
    if (!(std::fabs(tg) >= macro_zero_tol)) return nullptr;
    const double ramp = height / tg;
    double plan = 0.0;
    for (int i = 1; i < n; ++i) {
        if (!is_break(path, i - 1) && !is_break(path, i)) plan += macro_dist_xy(path->points[i - 1], path->points[i]);
    }
    // A path without plan length, or a ramp that does not rise, has no closed ramp; and the
    // number of turns must fit the point limit.
    if (!(plan >= macro_ramp_min_length) || !(ramp >= macro_zero_tol)) return nullptr;
    const double turns = std::trunc(ramp / plan);
    if (!((turns + 1.0) * n < static_cast<double>(macro_ramp_max_points))) return nullptr;
    const int full_turns = static_cast<int>(turns);
    double rest = ramp - plan * turns;

    std::vector<ramp_point> poly;
    const auto add = [&poly](const vec3& p, const vec3& v) {
        if (poly.empty()) {
            poly.push_back({p, v, 0.0});
            return;
        }
        const double d = macro_dist_xy(poly.back().p, p);
        if (d < macro_zero_tol) return;
        poly.push_back({p, v, poly.back().param + d});
    };
    // The start lies `rest` before the path's end along its plan.
    int next = 1;
    vec3 start = path->points[0];
    vec3 start_v = second_of(path, 0);
    for (int i = n - 1; i >= 1; --i) {
        const double len = macro_dist_xy(path->points[i - 1], path->points[i]);
        if (len < macro_zero_tol || is_break(path, i - 1) || is_break(path, i)) continue;
        if (rest <= len) {
            const double t = rest / len;
            start = macro_lerp(path->points[i], path->points[i - 1], t);
            start_v = lerp_axis(second_of(path, i), second_of(path, i - 1), t);
            next = i;
            break;
        }
        rest -= len;
    }
    add(start, start_v);
    for (int i = next; i < n; ++i) add(path->points[i], second_of(path, i));
    for (int turn = 0; turn < full_turns; ++turn) {
        for (int i = 0; i < n; ++i) add(path->points[i], second_of(path, i));
    }
    const double total = poly.back().param;
    if (!(total >= macro_zero_tol)) return nullptr;
    const std::size_t last = poly.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        ramp_point& q = poly[i];
        if (g_keep_path_z != 0) {
            if (i != last) q.p.z = std::fmax(q.p.z + height - tg * q.param, q.p.z);
        } else {
            q.p.z += height * (total - q.param) / total;
        }
    }
    link_macro* m = reversed_macro(poly, macro_kind_path_ramp, false);
    if (m != nullptr) m->tool_axis = start_axis(path, 0);
    return m;
}

}  // namespace

void macro_keep_path_z_set(int flag) { g_keep_path_z = flag; }

link_macro* macro_helix(const vec3* start, double radius, double arc_step, double angle,
                        int direction, double height) {
    if (start == nullptr) return nullptr;
    if (!(std::fabs(angle) >= macro_zero_tol) || !(std::fabs(height) >= macro_zero_tol)) return nullptr;
    link_macro* m = macro_alloc(link_macro_approach, macro_kind_helix, macro_helix_capacity, start);
    if (m == nullptr) return nullptr;
    const vec3 s = *start;
    const double turn = direction == 1 ? 1.0 : -1.0;
    (void)macro_push(m, vec3{s.x + radius, s.y, s.z});
    // Each step of the angle s runs a chord of 2 a sin(s / 2) at the ramp angle g.
    const double rise = 2.0 * radius * std::sin(arc_step / 2.0) * std::tan(angle);
    const double top = s.z + height;
    for (int step = 1; m->points[m->count - 1].z < top - macro_zero_tol; ++step) {
        if (m->count >= m->capacity) {
            (void)error_log_text("Zu viele Punkte");
            (void)macro_free(m);
            return nullptr;
        }
        const double a = turn * arc_step * step;
        const double z = std::fmin(m->points[m->count - 1].z + rise, top);
        (void)macro_push(m, vec3{s.x + radius * std::cos(a), s.y + radius * std::sin(a), z});
    }
    if (m->count >= m->capacity) {
        (void)macro_free(m);
        return nullptr;
    }
    const vec3 last = m->points[m->count - 1];
    (void)macro_push(m, vec3{s.x, s.y, last.z});
    macro_arc& arc = m->arc;
    arc.mark = macro_arc_helix;
    arc.side = -static_cast<int>(turn);
    arc.ramp_angle = angle;
    arc.radius = radius;
    arc.start = last;
    arc.end = m->points[1];
    arc.centre = s;
    return m;
}

link_macro* macro_path_ramp(const point_list* path, int i0, double angle, double height) {
    return guarded_path_ramp(path, i0, angle, height, false);
}

link_macro* macro_axis_ramp(const point_list* path, int i0, double angle, double height) {
    return guarded_path_ramp(path, i0, angle, height, true);
}

link_macro* macro_closed_ramp(const point_list* path, double angle, double height) {
    if (!(std::fabs(angle) >= macro_zero_tol) || !(std::fabs(height) >= macro_zero_tol)) return nullptr;
    if (path == nullptr || path->count < 2) return nullptr;
    const vec3& first = path->points[0];
    const vec3& last = path->points[path->count - 1];
    if (!(vec3_dist(&first, &last) <= macro_closed_path_tol)) return macro_path_ramp(path, 0, angle, height);
    try {
        return closed_ramp(path, angle, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

link_macro* macro_circle(const vec3* centre, const macro_params* parameters) {
    if (centre == nullptr || parameters == nullptr) return nullptr;
    const double r = parameters->plunge_radius;
    const double step = parameters->arc_step;
    if (!(std::fabs(r) >= macro_zero_tol) || !(std::fabs(step) >= macro_zero_tol)) return nullptr;
    const double further = std::trunc(two_pi / step);
    if (!(further + 1.0 <= static_cast<double>(macro_helix_capacity))) return nullptr;
    const vec3 c = *centre;
    const vec3 p0{c.x + r, c.y, c.z};
    link_macro* m = macro_alloc(link_macro_approach, macro_kind_helix, macro_helix_capacity, &p0);
    if (m == nullptr) return nullptr;
    for (int i = 1; i <= static_cast<int>(further); ++i) {
        const double a = step * i;
        (void)macro_push(m, vec3{c.x + r * std::cos(a), c.y + r * std::sin(a), c.z});
    }
    return m;
}

}  // namespace tarnwick
