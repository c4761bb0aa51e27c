// Link contexts: target search around the path point and the drop tests of context macros.
#include "paths/link_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "contact/gouge.h"
#include "contact/holder_data.h"
#include "geom/plist.h"
#include "geom/rotate.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/macro_project.h"
#include "paths/move_samples.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr int macro_kind_path_ramp_fallback = macro_kind_path_ramp;

double& type_length(macro_params& mp, int type) {
    return type == link_macro_approach ? mp.approach_length : mp.retract_length;
}

// A strict value is set (not zero for the cutter) and names a tool narrower than the cutter.
bool strict_value(const model* m, double value) {
    const double zero = link_zero_length(m->tool->radius);
    return std::fabs(value) > zero && m->tool->radius - value / 2.0 > zero;
}

// The drop_tol of the link state for the making of one context macro.
struct drop_tol_scope {
    // A macro point may rise this much over the macro before the macro counts as colliding,
    // so the tool may cut that deep: never more than the model's smallest step, which follows
    // the machining tolerance.
    explicit drop_tol_scope(const model* m) {
        double tol = m->step_min > 0.0 ? std::fmin(context_drop_tol, m->step_min) : context_drop_tol;
        if (const double t = link_context_tolerance(); t > 0.0) tol = std::fmin(tol, context_tolerance_share * t);
        g_link_state.drop_tol = tol;
    }
    ~drop_tol_scope() { g_link_state.drop_tol = link_drop_tol_default; }
    drop_tol_scope(const drop_tol_scope&) = delete;
    drop_tol_scope& operator=(const drop_tol_scope&) = delete;
};

bool same_point(const vec3& a, const vec3& b) {
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
}

struct target_search {
    const model* m;
    const model* wide;  // the clone with the half's radius added
    int type;
    vec3 from;
    macro_params kind12;
    double value;
    // The last drop of the widened tool: a level path turns its straight candidate by zero
    // into the same point as the first candidate of the turns, which is then not dropped
    // again. The drop reads only the point and the clone.
    bool dropped = false;
    vec3 dropped_at{};
    int dropped_rests = 0;
    vec3 dropped_rest{};

    int drop_wide(vec3* q) {
        if (!dropped || !same_point(dropped_at, *q)) {
            dropped = true;
            dropped_at = *q;
            dropped_rest = *q;
            vec3 contact{};
            dropped_rests = model_contact_at(&dropped_rest, wide, &contact);
        }
        *q = dropped_rest;
        return dropped_rests;
    }

    // The candidate as a target: the widened tool resting at it lies at most b above it and
    // the macro to it is free.
    bool ok(const vec3& cand, double b, vec3* target) {
        vec3 q = cand;
        // The candidate's height is the height to beat: a tool resting below it (on a floor
        // far under a level path) leaves the target at the candidate's height.
        if (drop_wide(&q) != 0 && q.z > cand.z) {
            if (q.z > cand.z + b + link_zero_length(m->tool->radius)) return false;
        } else {
            q = cand;
        }
        // The move to the target is what goes out, so that is what is tested: a retract built
        // under the plain retract flag (which a holder collision sets) would stay at from, and
        // the holder test would pass a target that the sent macro then runs into.
        macro_params mp = kind12;
        const int plain = macro_retract_plain();
        macro_retract_plain_set(0);
        link_macro_owner mac{macro_build(type, &from, &from, &mp, 0, nullptr, 0, &q)};
        macro_retract_plain_set(plain);
        if (!mac || context_macro_free(mac.get(), m, value) == 0) return false;
        *target = q;
        return true;
    }
};

}  // namespace

double link_context_tolerance() {
    const link_context* ctx = g_link_state.active_context;
    if (ctx == nullptr || earlier_release() || !(ctx->tolerance > 0.0)) return 0.0;
    return ctx->tolerance;
}

int raise_over_model(double lift, vec3* p, const model* m) {
    if (p == nullptr || m == nullptr) return 0;
    vec3 probe = *p;
    probe.z -= lift;
    vec3 contact{};
    if (model_contact_at(&probe, m, &contact) == 0) return 0;
    if (probe.z + lift > p->z) p->z = probe.z + lift;
    return 1;
}

point_list* context_macro_drop(const link_macro* mac, double value, const model* m) {
    if (mac == nullptr || m == nullptr || m->tool == nullptr) return nullptr;
    model_clone_owner clone{model_clone(m)};
    if (!clone) return nullptr;
    const double r = m->tool->radius;
    if (std::fabs(value) > link_zero_length(r)) (void)tool_add_allowance(clone.get(), -(r - value / 2.0));
    int risen = 0;
    plist_owner path{macro_drop_at(clone.get(), mac, &risen, link_engine_clearance(m, 0))};
    if (!path) return nullptr;
    if (strict_value(m, value)) {
        const bool approach = mac->type == link_macro_approach;
        const int end = approach ? path->count - 1 : 0;
        const tool_shape& t = *m->tool;
        for (int i = 0; i < path->count; ++i) {
            const vec3& p = path->points[i];
            if (t.type == tool_type_ball) {
                if (i == end) continue;
                vec3 near{};
                const int none = m->kind == model_kind_triangles
                                     ? model_grid_nearest(m, p, r - m->step_min, &near)
                                     : model_grid_nearest2(m, p, r - m->step_min, &near);
                if (none != 0) return nullptr;
            } else if (t.type == tool_type_torus) {
                model_clone_owner probe{model_clone(m)};
                if (!probe) return nullptr;
                probe->tool->radius -= link_engine_clearance(m, 0);
                if (triangle_gouge_check(probe.get(), &p) == 0) return nullptr;
            }
        }
    }
    return path.release();
}

int context_move_clear(const vec3& a, const vec3& b, const model* m, double tolerance) {
    if (m == nullptr || m->tool == nullptr || !(tolerance > 0.0)) return 1;
    const double shrink = context_tolerance_share * tolerance;
    double rise = 0.0;
    const tool_shape shrunk = move_shrunk_shape(*m->tool, shrink, &rise);
    double rho = shrunk.radius;
    if (shrunk.type == tool_type_torus && shrunk.corner > 0.0) rho = std::fmin(rho, shrunk.corner);
    const double spacing = move_sample_spacing(rho, context_sag_share, tolerance);
    const double rim_step = shrunk.type == tool_type_flat ? context_sag_share * tolerance : 0.0;
    // The contact search moves the model's scratch state, not its shape.
    model* mm = const_cast<model*>(m);
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    const double pieces = std::clamp(move_sample_pieces(len, b.z - a.z, spacing, rim_step), 1.0, context_samples_max);
    const int n = static_cast<int>(pieces);
    for (int k = 1; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        const vec3 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        if (move_tool_clear(mm, p, shrink, nullptr) == 0) return 0;
    }
    return 1;
}

int context_macro_moves_clear(const link_macro* mac, const model* m, double tolerance) {
    if (mac == nullptr || mac->lines != nullptr) return 1;
    for (int i = 0; i + 1 < mac->count; ++i)
        if (context_move_clear(mac->points[i], mac->points[i + 1], m, tolerance) == 0) return 0;
    return 1;
}

int context_macro_free(const link_macro* mac, const model* m, double value) {
    if (mac == nullptr || mac->lines != nullptr) return 1;
    plist_owner path{context_macro_drop(mac, value, m)};
    if (!path) return 0;
    if (g_link_state.context_holder_test != 0)
        for (int i = 0; i < path->count; ++i)
            if (holder_collides(path->points[i]) < 0) return 0;
    return context_macro_moves_clear(mac, m, link_context_tolerance());
}

link_macro* link_context_macro(const link_context* ctx, const model* m, int type,
                               const vec3* from, const vec3* to, const macro_params* mp,
                               int direction, const point_list* path, int index, double value) {
    if (ctx == nullptr || m == nullptr || m->tool == nullptr || from == nullptr ||
        to == nullptr || mp == nullptr)
        return nullptr;
    const bool approach = type == link_macro_approach;
    const link_context_half& h = approach ? ctx->approach : ctx->retract;
    macro_params copy = *mp;
    copy.approach_kind = copy.retract_kind = static_cast<std::int16_t>(macro_kind_target);
    const bool strict = strict_value(m, value);
    const drop_tol_scope tol(m);
    copy.approach_length = std::fmax(copy.approach_length,
                                     context_length_factor * ctx->approach.radius_add);
    copy.retract_length = std::fmax(copy.retract_length,
                                    context_length_factor * ctx->retract.radius_add);
    const double l0 = approach ? mp->approach_length : mp->retract_length;

    // The target search: straight out of the path, then turned about the vertical through
    // from in two passes, the second accepting the half's rise.
    bool found = false;
    vec3 target{};
    const vec3 d{from->x - to->x, from->y - to->y, from->z - to->z};
    const double s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double zero = link_zero_length(m->tool->radius);
    if (s >= zero) {
        const vec3 u{d.x / s, d.y / s, d.z / s};
        model_clone_owner wide{model_clone(m)};
        if (wide) {
            tool_add_radius(wide.get(), h.radius_add);
            target_search search{m, wide.get(), type, *from, copy, value};
            const double length = type_length(copy, type);
            const vec3 straight{from->x + length * u.x, from->y + length * u.y,
                                from->z + length * u.z};
            found = search.ok(straight, 0.0, &target);
            double sign = direction > 0 ? 1.0 : (direction < 0 ? -1.0 : 0.0);
            if (approach) sign = -sign;
            double t0 = 0.0, t1 = std::numbers::pi;
            if (direction == 0) {
                sign = 1.0;
                t0 = -std::numbers::pi / 2.0;
                t1 = std::numbers::pi / 2.0;
            }
            const vec3 up{0.0, 0.0, 1.0};
            vec3 base{straight.x, straight.y, from->z};
            for (int pass = 0; pass < 2 && !found; ++pass) {
                const double b = pass == 0 ? 0.0 : h.rise_allowed;
                vec3 tried = base;
                for (double t = t0; sign * t < t1 && !found; t += context_search_step * sign) {
                    vec3 c = base;
                    if (vec3_rotate_about_line(&c, from, &up, t) < 0) continue;
                    tried = c;
                    found = search.ok(c, b, &target);
                }
                base = vec3{tried.x, tried.y, from->z};
            }
        }
    }
    if (found && std::fabs(h.lift) >= zero) (void)raise_over_model(h.lift, &target, m);

    if (!found) {
        if (strict) return nullptr;
        if (approach) {
            copy.approach_kind = static_cast<std::int16_t>(macro_kind_path_ramp_fallback);
            copy.approach_angle = context_fallback_angle;
        } else {
            copy.retract_kind = static_cast<std::int16_t>(macro_kind_vertical);
        }
    } else if (h.kind != 0) {
        macro_kind16_value_set(-l0);
        copy.approach_kind = copy.retract_kind = static_cast<std::int16_t>(macro_kind_tangent_arc);
        macro_retract_plain_set(0);
        macro_params smooth = copy;
        link_macro_owner mac{macro_build(type, from, to, &smooth, direction, path, index, &target)};
        if (mac) {
            if (context_macro_free(mac.get(), m, value) != 0) return mac.release();
            copy.approach_kind = copy.retract_kind = static_cast<std::int16_t>(macro_kind_target);
        }
    }
    macro_retract_plain_set(0);
    return macro_build(type, from, to, &copy, direction, path, index, found ? &target : nullptr);
}

}  // namespace tarnwick
