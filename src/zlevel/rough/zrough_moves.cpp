// Approach, retract and plunge moves of Z-level roughing. A macro is clear when the contact
// path of the tool under it (macro_project_on_model) stays no higher than the macro's first
// point plus a small tolerance, or, for the turned macros of kind 14, below the chord from its
// first to its last point. The plunge and return moves drop the tool along the straight line
// between the plunge point and the path end and give up when it would rise above the start.
#include "zlevel/rough/zrough_moves.h"

#include <cmath>

#include "contact/curve_contact_path.h"
#include "curves/pcurve.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "geom/plist_reduce.h"
#include "models/model.h"
#include "paths/emit.h"
#include "paths/holder_path_check.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/macro_project.h"
#include "zlevel/rough/zspiral.h"

namespace tarnwick {

namespace {

double dist3(const vec3& a, const vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double contact_tol(const model* m) { return m->step_min > 0.0 ? m->step_min : model_step_min_default; }
double point_spacing(const model* m) { return m->step_max > 0.0 ? m->step_max : model_step_max_default; }

link_macro* build_macro(int type, const point_list* path, int from, int to, macro_params* mp) {
    return macro_build(type, &path->points[from], &path->points[to], mp, path->direction, path, from,
                       nullptr);
}

// The outcome when a retract cannot be placed: its kind is 0 and the result 2, unless a failed
// macro is fatal and *MACRO_AUTO is off.
int retract_failed(link_params* lp) {
    lp->macro.retract_kind = 0;
    if (lp->macro_fail_fatal == 0 || zfin_settings_get()->macro_auto != 0) return zrough_macros_no_retract;
    (void)msg_long(9, zrough_msg_macro_collides, zrough_msg_macro_collides_text, 0);
    return -1;
}

void fallback_entry(link_params* lp) {
    lp->macro.approach_kind = zrough_fallback_kind;
    lp->macro.approach_length = zrough_fallback_length;
}

// The macro of the type at a path end: with *MACRO_AUTO adapted by macro_create_link.
link_macro* end_macro(const model* m, int type, const point_list* path, int from, int to, const link_params* lp) {
    macro_params mp = lp->macro;
    if (zfin_settings_get()->macro_auto != 0)
        return macro_create_link(m, type, &path->points[from], &path->points[to], &mp, path->direction, path, from,
                                 nullptr, 0.0);
    return macro_build(type, &path->points[from], &path->points[to], &mp, path->direction, path, from, nullptr);
}

// The straight move from a to b dropped onto the model; null on failure. *rises is set when an
// inner point lies higher than limit_z plus the contact tolerance.
point_list* straight_contact(model* m, const vec3& a, const vec3& b, double limit_z, bool* rises) {
    *rises = false;
    const double t = contact_tol(m);
    const double n = std::floor(dist3(a, b) / t) + 10.0;
    plist_owner list{plist_new(n >= plist_max_capacity ? plist_max_capacity : static_cast<std::int32_t>(n), 1)};
    model_clone_owner copy{model_clone(m)};
    pcurve_owner guide{pcurve_from_points(&a, &b)};
    if (list == nullptr || copy == nullptr || guide == nullptr) return nullptr;
    copy->guide = guide.get();
    const int r = curve_contact_path_b(copy.get(), list.get());
    copy->guide = nullptr;
    if (r < 0 || list->count == 0) return nullptr;
    for (int i = 0; i + 1 < list->count; ++i) {
        if (plist_type(list.get(), i) == pt_type::break_point) {
            plist_set_type(list.get(), i, pt_type::regular);
        } else if (list->points[i].z > limit_z + t) {
            *rises = true;
            return nullptr;
        }
    }
    const int last = list->count - 1;
    list->points[last].x = b.x;
    list->points[last].y = b.y;
    plist_set_type(list.get(), last, pt_type::regular);
    return list.release();
}

// The shared tail of the plunge and return moves; 1 emitted, 0 holder collision, -1 failure.
int emit_straight_move(point_list* list, const link_params* lp, model* m, double depth, bool plunge) {
    const zfin_settings& s = *zfin_settings_get();
    (void)plist_reduce(list, lp->reduce_tol_b, lp->reduce_tol_a);
    const bool straight = plunge && s.start_rapid != 0 && zrough_straighten(list, contact_tol(m)) == 1;
    link_params local = *lp;
    local.macro.approach_kind = 0;
    local.macro.retract_kind = 0;
    local.macro.approach_length = 0.0;
    local.macro.retract_length = 0.0;
    local.macro.approach_distance = 0.0;
    if (s.start_rapid == 0) local.safety_distance += depth;
    if (lp->holder_check > 0) {
        if (plist_densify(list, zrough_holder_spacing(m)) < 0) return -1;
        if (s.xcoll_check != 0 && path_collision_check(list, m, s.coll_tolerance) <= 0)
            (void)msg_long(9, zrough_msg_collision, zrough_msg_collision_text, 0);
        if (zrough_holder_check(m, lp, list) == -2) return 0;
    }
    if (straight) link_offset_mode_set(1);
    const int r = emit_path_with_macros(list, &local, m);
    if (straight) link_offset_mode_set(0);
    if (plunge) (void)link_flags_force();
    return r < 0 ? -1 : 1;
}

}  // namespace

double zrough_clear_tolerance() {
    // A macro that cut deeper than the tolerance to which the level paths are made would
    // gouge where the paths do not.
    const double precision = zfin_settings_get()->precision;
    return precision > 0.0 ? std::fmin(zrough_macro_clear_tol, precision) : zrough_macro_clear_tol;
}

double zrough_holder_spacing(const model* m) {
    const double c = zfin_settings_get()->holder_clearance;
    const double r = m != nullptr && m->tool != nullptr ? m->tool->radius : 0.0;
    const double q = 2.0 * c * r - c * c;
    const double d = q > 0.0 ? 2.0 * std::sqrt(q) : 0.0;
    const double spacing = m != nullptr ? point_spacing(m) : model_step_max_default;
    return d > spacing ? d : spacing;
}

int zrough_holder_check(model* m, const link_params* lp, point_list* path) {
    const double clear = zfin_settings_get()->holdcheck_clear_distance;
    int r = 1;
    if (lp->holder_check == 1)
        r = holder_collision_check_avoid(m, lp, path, lp->holder_check_mode, clear);
    else if (lp->holder_check == 2)
        r = holder_collision_check(m, lp, path, lp->holder_check_mode, clear);
    if (r == -2) {
        (void)msg_long(9, zrough_msg_holder, zrough_msg_holder_text, 0);
        (void)msg_long(9, zrough_msg_stop, zrough_msg_stop_text, 0);
    }
    return r;
}

int zrough_macro_clear(const link_macro* macro, const link_params* lp, const model* m, double tolerance) {
    if (macro->lines != nullptr) return 1;
    plist_owner contact{macro_project_on_model(macro, lp, m)};
    if (contact == nullptr) return lp->macro_fail_fatal != 0 ? 0 : -1;
    const double limit = macro->points[0].z + tolerance;
    for (int i = 0; i < contact->count; ++i)
        if (contact->points[i].z > limit) return 0;
    return 1;
}

int zrough_macro_clear_sloped(const link_macro* macro, const link_params* lp, const model* m, double tolerance) {
    if (macro->lines != nullptr) return 1;
    plist_owner contact{macro_project_on_model(macro, lp, m)};
    if (contact == nullptr) return lp->macro_fail_fatal != 0 ? 0 : -1;
    if (macro->type == link_macro_approach) plist_reverse(contact.get());
    (void)plist_param_by_length(contact.get());
    const int n = contact->count;
    if (n == 0) return 1;
    const double z_first = macro->points[0].z;
    const double z_last = macro->points[macro->count - 1].z;
    const double p0 = contact->params[0];
    const double span = contact->params[n - 1] - p0;
    for (int i = 0; i < n; ++i) {
        const double t = span > zrough_zero_tol ? (contact->params[i] - p0) / span : 0.0;
        if (contact->points[i].z > (1.0 - t) * z_first + t * z_last + tolerance) return 0;
    }
    return 1;
}

int zrough_macro_rotate(const point_list* path, int type, link_params* lp, model* m) {
    if (path == nullptr || path->count < 2) return -1;
    link_params local = *lp;
    macro_params& mp = local.macro;
    const int n = path->count;
    int from = 0, to = 1;
    double length = 0.0;
    if (type == link_macro_approach) {
        mp.approach_kind = zrough_rotate_kind;
        mp.approach_angle = zrough_rotate_step;
        length = mp.approach_length;
    } else {
        mp.retract_kind = zrough_rotate_kind;
        mp.retract_angle = zrough_rotate_step;
        length = mp.retract_length;
        from = n - 1;
        to = n - 2;
    }
    if (length < zrough_zero_tol) return -1;
    for (int k = 1;; ++k) {
        const double a = zrough_rotate_step * k;
        if (!(a < zrough_rotate_limit)) break;
        if (type == link_macro_approach) mp.approach_start_angle = a;
        else mp.retract_end_angle = a;
        macro_params built = mp;
        link_macro_owner macro{build_macro(type, path, from, to, &built)};
        if (macro == nullptr) return -1;
        if (macro->count >= 2) {
            // Start a little off the path so that the contact of the path end itself does not
            // count against the macro.
            vec3& p0 = macro->points[0];
            const vec3& p1 = macro->points[1];
            const double d = dist3(p0, p1);
            if (d > zrough_zero_tol) {
                p0.x += zrough_macro_clear_tol * (p1.x - p0.x) / d;
                p0.y += zrough_macro_clear_tol * (p1.y - p0.y) / d;
                p0.z += zrough_macro_clear_tol * (p1.z - p0.z) / d;
            }
        }
        if (zrough_macro_clear_sloped(macro.get(), &local, m, zrough_clear_tolerance()) == 1) {
            lp->macro = mp;
            return 1;
        }
    }
    return -1;
}

int zrough_place_macros_closed(point_list* path, link_params* lp, model* m) {
    const int n = path->count;
    const int step = n / zrough_closed_search_parts > 1 ? n / zrough_closed_search_parts : 1;
    int last_clear = -1;
    for (int i = 0; i < n - 1; i += step) {
        if (lp->macro.approach_length > zrough_zero_tol) {
            macro_params mp = lp->macro;
            link_macro_owner a{build_macro(link_macro_approach, path, i, i + 1, &mp)};
            if (a == nullptr) return -1;
            if (zrough_macro_clear(a.get(), lp, m, zrough_clear_tolerance()) != 1) continue;
        }
        last_clear = i;
        if (lp->macro.retract_length > zrough_zero_tol) {
            macro_params mp = lp->macro;
            const int from = i == 0 ? n - 1 : i;
            const int to = i == 0 ? n - 2 : i - 1;
            link_macro_owner r{build_macro(link_macro_retract, path, from, to, &mp)};
            if (r == nullptr) return -1;
            if (zrough_macro_clear(r.get(), lp, m, zrough_clear_tolerance()) != 1) continue;
        }
        plist_shift_start(path, i);
        return zrough_macros_placed;
    }
    if (last_clear >= 0) plist_shift_start(path, last_clear);
    else fallback_entry(lp);
    return retract_failed(lp);
}

int zrough_place_macros(point_list* path, link_params* lp, model* m, int mode) {
    if (path == nullptr || lp == nullptr || m == nullptr) return -1;
    const int n = path->count;
    bool closed = n >= 3 && dist3(path->points[0], path->points[n - 1]) < zrough_zero_tol;
    if (mode == zrough_macros_open) closed = false;
    if (closed && mode == zrough_macros_closed) return zrough_place_macros_closed(path, lp, m);
    if (mode != zrough_macros_retract && lp->macro.approach_length > zrough_zero_tol && n >= 2) {
        macro_params mp = lp->macro;
        link_macro_owner a{build_macro(link_macro_approach, path, 0, 1, &mp)};
        if (a == nullptr) return -1;
        const int c = zrough_macro_clear(a.get(), lp, m, zrough_clear_tolerance());
        if (c < 0) return -1;
        if (c == 0 && zrough_macro_rotate(path, link_macro_approach, lp, m) != 1) fallback_entry(lp);
    }
    if (lp->macro.retract_length > zrough_zero_tol && n >= 2) {
        macro_params mp = lp->macro;
        link_macro_owner r{build_macro(link_macro_retract, path, n - 1, n - 2, &mp)};
        if (r == nullptr) return -1;
        const int c = zrough_macro_clear(r.get(), lp, m, zrough_clear_tolerance());
        if (c < 0) return -1;
        if (c == 1 || zrough_macro_rotate(path, link_macro_retract, lp, m) == 1) return zrough_macros_placed;
        return retract_failed(lp);
    }
    return zrough_macros_placed;
}

int zrough_straighten(point_list* list, double tolerance) {
    if (list == nullptr || list->count < 2) return 0;
    const int n = list->count;
    const vec3 a = list->points[0];
    const vec3 b = list->points[n - 1];
    const vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    for (int i = 1; i + 1 < n; ++i) {
        const vec3& p = list->points[i];
        double t = len2 > 0.0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z) / len2 : 0.0;
        t = std::fmin(1.0, std::fmax(0.0, t));
        const vec3 q{a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
        if (dist3(p, q) > tolerance) return 0;
    }
    if (n > 2) plist_cut(list, 1, n - 2);
    plist_set_type(list, list->count - 1, pt_type::regular);
    return 1;
}

int zrough_plunge_move(const pt2* plunge, const point_list* path, const link_params* lp, model* m,
                       double depth) {
    if (path == nullptr || path->count < 2) return 0;
    vec3 p{plunge->x, plunge->y, path->points[0].z};
    vec3 q = path->points[0];
    if (lp->macro.approach_length > zrough_zero_tol) {
        link_macro_owner a{end_macro(m, link_macro_approach, path, 0, 1, lp)};
        if (a == nullptr) return -1;
        q = a->points[a->count - 1];
    }
    if (p.z < q.z) p.z = q.z;
    bool rises = false;
    plist_owner list{straight_contact(m, p, q, p.z, &rises)};
    if (rises) return 0;
    if (list == nullptr) return -1;
    return emit_straight_move(list.get(), lp, m, depth, true);
}

int zrough_return_to_plunge(const pt2* plunge, const point_list* path, const link_params* lp, model* m,
                            double depth) {
    if (path == nullptr || path->count < 2) return 0;
    const int n = path->count;
    const vec3 p{plunge->x, plunge->y, path->points[n - 1].z};
    vec3 q = path->points[n - 1];
    // The retract macro is gated by the retract length, as at every other retract placement.
    if (lp->macro.retract_length > zrough_zero_tol) {
        link_macro_owner r{end_macro(m, link_macro_retract, path, n - 1, n - 2, lp)};
        if (r == nullptr) return -1;
        q = r->points[r->count - 1];
    }
    if (q.z < p.z) q.z = p.z;
    bool rises = false;
    plist_owner list{straight_contact(m, q, p, q.z, &rises)};
    if (rises) return 0;
    if (list == nullptr) return -1;
    return emit_straight_move(list.get(), lp, m, depth, false);
}

}  // namespace tarnwick
