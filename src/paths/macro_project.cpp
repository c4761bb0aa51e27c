// Macro projection onto triangle-list models and the point tests of the macro searches.
#include "paths/macro_project.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "contact/curve_contact_path.h"
#include "contact/holder_check.h"
#include "cycle/base/comp_scale.h"
#include "curves/pcurve.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/geom2d.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/rotate.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/holder_path_check.h"
#include "paths/macro_link.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr double macro_clearance_earlier = 0.05;

// Kinds whose projection keeps the engine clearance, and of those the ones whose tool shrinks.
// The earlier release: the clearance for kinds 3, 4, 5 and 21 and only kind 4 shrinking.
bool clearance_kind(int kind) {
    if (earlier_release())
        return kind == 3 || kind == 4 || kind == 5 || kind == macro_kind_normal_arc;
    return kind == 3 || kind == 4 || kind == 5 || kind == macro_kind_target ||
           kind == macro_kind_tangent_arc;
}
bool shrink_kind(int kind) {
    if (earlier_release()) return kind == 4;
    return kind == 3 || kind == 4 || kind == macro_kind_tangent_arc;
}

// The engine's profile-contact flag cleared around one call, and the engine clearance (when
// set) back to 0 afterwards.
struct engine_scope {
    // The member initializer reads the flag before the constructor body clears it, so the
    // destructor gives back the caller's value.
    int flag = contact_b_flag_get();
    bool clearance = false;
    // A clr of zero, below zero or not a number leaves the engine's clearance untouched. The
    // destructor sets 0 and not the value it found, so a scope opened inside another one would
    // also end the outer clearance.
    explicit engine_scope(double clr) : clearance(clr > 0.0) {
        (void)contact_b_flag_set(0);
        if (clearance) contact_b_clearance_set(clr);
    }
    ~engine_scope() {
        if (clearance) contact_b_clearance_set(0.0);
        (void)contact_b_flag_set(flag);
    }
    // A copy would run the destructor twice and reset the flag and the clearance while the other
    // scope is still in use.
    engine_scope(const engine_scope&) = delete;
    engine_scope& operator=(const engine_scope&) = delete;
};

// Room for a path of this length at the finest step: length 10 at step_min 0.5 gives 20 plus
// link_path_spare. The negated tests also catch values that are not a number, which get the full
// capacity. The limit is compared as a double, so an oversized quotient never reaches the integer
// cast.
std::int32_t capacity_for(double length, double step_min) {
    if (!(step_min > 0.0) || !(length >= 0.0)) return plist_max_capacity;
    const double n = std::floor(length / step_min) + link_path_spare;
    return n >= plist_max_capacity ? plist_max_capacity : static_cast<std::int32_t>(n);
}

double dist3(const vec3& a, const vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// The height is ignored, so the ends of a purely vertical macro count as the same place.
bool same_xy(const vec3& a, const vec3& b) {
    return std::fabs(a.x - b.x) < macro_zero_tol && std::fabs(a.y - b.y) < macro_zero_tol;
}

// The steps of a macro drop: no coarser than the first macro segment (at least
// macro_step_floor_factor tool radii; macro_single_point_step for one point).
void cut_steps(model* clone, const link_macro* mac) {
    // The steps are only ever made finer. With the first two points 0.5 apart and a tool radius of
    // 10, the floor is 0.1 and d stays 0.5; a step_max of 2 becomes 0.5 and step_min at most 0.25.
    // The floor keeps coinciding first points from giving a step of zero. The tool is read without
    // a test, so callers must have checked it.
    double d = mac->count > 1 ? dist3(mac->points[0], mac->points[1]) : macro_single_point_step;
    if (mac->count > 1) d = std::fmax(d, macro_step_floor_factor * clone->tool->radius);
    if (d < clone->step_max) {
        clone->step_max = d;
        clone->step_min = std::fmin(clone->step_min, d / 2.0);
    }
}

void types_2_to_0(point_list* path) {
    for (int i = 0; i < path->count; ++i)
        if (plist_type(path, i) == pt_type::break_point) plist_set_type(path, i, pt_type::regular);
}

// The projection is refined where a short move sags into the model and thinned as a link path
// is: a chord that is not free keeps its points.
void finish_projection(point_list* path, const link_params* lp, const model* m) {
    (void)link_path_sag_refine(path, m);
    // The order matters: the classification comes first, then break points become regular, so that
    // the thinning reads a list without them.
    if (lp->zclass_mode == 2) plist_classify_z(path, 2);
    types_2_to_0(path);
    link_path_reduce(path, lp, m);
}

int drop_along(model* clone, point_list* path) {
    return clone->kind == model_kind_triangles ? curve_contact_path_b(clone, path)
                                               : curve_contact_path_a(clone, path);
}

// The macro's length setting for its type.
double type_length(const link_params* lp, int type) {
    return type == link_macro_approach ? lp->macro.approach_length : lp->macro.retract_length;
}

}  // namespace

// A missing model or missing settings count as not clear. Where model_contact_at reports 0, the
// height test is skipped and only the holder can refuse the point. With p.z 5, step_min 0.01 and
// inset 0.2, a tool resting at 5.20 passes and one resting at 5.22 does not.
int point_clear_inset(const model* m, const link_params* lp, vec3 p, double inset) {
    if (m == nullptr || lp == nullptr) return 0;
    // The contact call works on a copy, because p is still needed unchanged for the height
    // comparison and the holder test.
    vec3 probe = p;
    vec3 contact{};
    if (model_contact_at(&probe, m, &contact) != 0 && probe.z > p.z + m->step_min + inset)
        return 0;
    if (lp->holder_check > 0) {
        model* mm = const_cast<model*>(m);
        const int h = lp->holder_grid != nullptr ? link_point_collision_check(mm, lp, p)
                                                 : link_point_holder_check(mm, lp, p);
        // Only a result of 1 is free; errors and any other value refuse the point.
        if (h != 1) return 0;
    }
    return 1;
}

int point_clear(const model* m, const link_params* lp, vec3 p) {
    return point_clear_inset(m, lp, p, 0.0);
}

int projection_holder_check(const model* m, const link_params* lp, point_list* path, int type) {
    // Missing input gives 1 here, as for a test that was not run, while the point tests above give
    // 0 for it.
    if (m == nullptr || lp == nullptr || path == nullptr || m->tool == nullptr) return 1;
    const tool_shape& t = *m->tool;
    if (lp->holder_grid == nullptr &&
        (lp->holder_check != 2 || holder_shaft_not_wider(t.radius, t.shaft_diameter)))
        return 1;
    const int mode = lp->holder_check_mode == link_holder_mode_avoid ? link_holder_mode_avoid : 0;
    model* mm = const_cast<model*>(m);
    if (type == link_macro_approach) plist_reverse(path);
    const int r = lp->holder_grid != nullptr ? holder_collision_check_avoid(mm, lp, path, mode, 0.0)
                                             : holder_collision_check(mm, lp, path, mode, 0.0);
    // The list is turned back as the check left it, so points the check removed stay removed.
    // Callers that care must compare the count before and after.
    if (type == link_macro_approach) plist_reverse(path);
    return r;
}

int macro_points_clear(const link_macro* mac, const model* m, const link_params* lp) {
    if (mac == nullptr || m == nullptr || lp == nullptr) return 0;
    // The two ends are left out: the first is the path's own point, and the along-guide projection
    // tests the last one separately with an inset. A macro of one or two points has nothing to
    // test here.
    for (int i = 1; i + 1 < mac->count; ++i)
        if (point_clear(m, lp, mac->points[i]) == 0) return 0;
    if (lp->holder_check > 0) {
        // The holder checks take a point list, so the macro is copied into one keyed by its
        // running length. Points 3 and then 4 apart get the keys 0, 3 and 7, which keeps the
        // macro's order. Unlike the loop above, this test includes both ends.
        plist_owner list{plist_new(std::max(mac->count, 1), 0)};
        if (!list) return 0;
        double length = 0.0;
        for (int i = 0; i < mac->count; ++i) {
            if (i > 0) length += dist3(mac->points[i - 1], mac->points[i]);
            if (plist_insert_sorted(list.get(), length, &mac->points[i], 0, nullptr, 0) < 0)
                return 0;
        }
        model* mm = const_cast<model*>(m);
        // Mode 0 asks for a plain test without avoiding, since the macro itself must be judged and
        // the list is thrown away afterwards.
        const int r = lp->holder_grid != nullptr
                          ? holder_collision_check_avoid(mm, lp, list.get(), 0, 0.0)
                          : holder_collision_check(mm, lp, list.get(), 0, 0.0);
        if (r < 1) return 0;
    }
    return 1;
}

point_list* macro_drop_test(const model* m, const link_macro* mac, int* flag) {
    // The clearance of the link checks, which follows the tool: a fixed one would shrink a small
    // tool to nothing.
    return macro_drop_at(m, mac, flag, link_engine_clearance(m, 0));
}

point_list* macro_drop_at(const model* m, const link_macro* mac, int* flag, double clr) {
    if (m == nullptr || m->tool == nullptr || mac == nullptr || mac->count < 1) return nullptr;
    pcurve_owner guide{pcurve_from_curve(mac)};
    if (!guide) return nullptr;
    model_clone_owner clone{model_clone(m)};
    if (!clone) return nullptr;
    // The clone only borrows the guide, which stays owned by the local owner. The pointer is
    // cleared on every way out from here, before the clone is released.
    clone->guide = guide.get();
    clone->boundary = nullptr;
    clone->ratio_mode = 0;
    // This must come before the list is allocated: it can lower step_min, and the capacity is
    // worked out from that. A guide of length 10 needs 20 steps at 0.5 but 100 at 0.1.
    cut_steps(clone.get(), mac);
    plist_owner path{plist_new(capacity_for(guide->end - guide->start, clone->step_min), 1)};
    if (!path) {
        clone->guide = nullptr;
        return nullptr;
    }
    int r = 0;
    {
        // The inner block ends the scope right after the drop, so the engine settings are restored
        // before any of the returns below.
        engine_scope engine(clr);
        r = drop_along(clone.get(), path.get());
    }
    clone->guide = nullptr;
    if (r < 0 || path->count == 0) return nullptr;
    const bool approach = mac->type == link_macro_approach;
    if (flag != nullptr && path->params != nullptr) {
        // An exclusive bound that leaves out the path end, which is last for an approach and first
        // otherwise. Of five points an approach tests 1 to 3 and a retract 1 to 4.
        const int last = approach ? path->count - 1 : path->count;
        for (int i = 1; i < last; ++i) {
            pt2 at{};
            double h = 0.0;
            if (pcurve_eval(guide.get(), path->params[i], &at, &h) < 0 || guide->heights == nullptr)
                continue;
            // The flag is set only here and never cleared, so the caller must zero it first to
            // tell a rise from the other causes of a null result. The owner frees the list on
            // return.
            if (path->points[i].z > h + g_link_state.drop_tol) {
                *flag = 1;
                return nullptr;
            }
        }
    }
    // The drop may have moved the path end, so it is put back exactly onto the macro's first
    // point, after the rise test has used the dropped heights.
    path->points[approach ? path->count - 1 : 0] = mac->points[0];
    return path.release();
}

int macro_end_search(const link_macro* mac, vec3* out, const link_params* lp, const model* m) {
    if (mac == nullptr || out == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr ||
        mac->count < 1)
        return 0;
    const vec3 first = mac->points[0];
    const vec3 last = mac->points[mac->count - 1];
    // Without a horizontal direction there is nothing to turn, and the division by len below would
    // have no meaning.
    if (same_xy(first, last)) return 0;
    const double dx = first.x - last.x, dy = first.y - last.y;
    const double len = std::hypot(dx, dy);
    const double d = macro_end_search_distance * m->tool->radius;
    // The starting position lies beyond the first point, on the side away from the macro's end,
    // raised by the length setting of the macro's type. With first at (0, 0, 0), last at (10, 0,
    // 5) and radius 10, it is at x = -2.
    const vec3 base{first.x + dx / len * d, first.y + dy / len * d,
                    first.z + type_length(lp, mac->type)};
    const vec3 up{0.0, 0.0, 1.0};
    for (int i = 0;; ++i) {
        // The largest turn is 5 x 0.174 = 0.87 rad, as 6 x 0.174 = 1.044 is past the limit. The
        // first clear candidate ends the search, so smaller turns win over larger ones and the
        // positive sense over the negative.
        const double t = i * macro_end_search_step;
        if (!(t < macro_end_search_limit)) break;
        for (const double a : {t, -t}) {
            if (a == -t && i == 0) break;
            vec3 c = base;
            if (vec3_rotate_about_line(&c, &first, &up, a) < 0) continue;
            if (point_clear(m, lp, c) != 0) {
                *out = c;
                return 1;
            }
        }
    }
    return 0;
}

point_list* macro_project_along_guide(const link_macro* mac, const link_params* lp,
                                      const model* m, int* flag) {
    if (mac == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr || mac->count < 1)
        return nullptr;
    const int k = mac->kind;
    const vec3 first = mac->points[0];
    const vec3 last = mac->points[mac->count - 1];
    link_macro_owner rebuilt;
    const link_macro* use = mac;
    // These kinds, and macros ending above their start, are dropped as they stand without any
    // clearance test, and are flagged like a rebuilt one.
    if (k == macro_kind_vertical || k == macro_kind_helix || k == macro_kind_plunge ||
        k == macro_kind_path_ramp || k == macro_kind_closed_ramp || k == macro_kind_normal_line ||
        same_xy(first, last)) {
        if (flag != nullptr) *flag = 1;
    } else {
        const double inset = macro_inset_factor * m->tool->radius;
        model_clone_owner wide{model_clone(m)};
        if (!wide) return nullptr;
        (void)tool_add_allowance(wide.get(), inset);
        // The end is tested on the clone with the inset added to its tool and is allowed the same
        // inset in height. The interior points and the holder are tested on the model as given.
        const bool clear = point_clear_inset(wide.get(), lp, last, inset) != 0 &&
                           macro_points_clear(mac, m, lp) != 0;
        if (!clear) {
            vec3 end{};
            // When the search finds no free end, the line goes straight up or down over the first
            // point to the height of the macro's old end.
            if (macro_end_search(mac, &end, lp, wide.get()) == 0) end = vec3{first.x, first.y, last.z};
            // At least two points, because the fraction below divides by n - 1. Three points give
            // fractions 0.5 and 1 after the first.
            const int n = std::max(mac->count, 2);
            rebuilt.reset(macro_alloc(mac->type, mac->kind, n, &first));
            if (!rebuilt) return nullptr;
            rebuilt->tool_axis = mac->tool_axis;
            rebuilt->distance = mac->distance;
            rebuilt->direction = mac->direction;
            for (int i = 1; i < n; ++i) {
                const double f = static_cast<double>(i) / (n - 1);
                const vec3 q{first.x + f * (end.x - first.x), first.y + f * (end.y - first.y),
                             first.z + f * (end.z - first.z)};
                // The line stops before its first blocked point. It may keep the first point
                // alone, for which cut_steps has its own single-point step.
                if (point_clear(m, lp, q) == 0) break;
                (void)macro_push(rebuilt.get(), q);
            }
            use = rebuilt.get();
            if (flag != nullptr) *flag = 1;
        }
    }
    model_clone_owner thin{model_clone(m)};
    if (!thin) return nullptr;
    (void)tool_add_allowance(thin.get(), -m->step_min);
    // The drop uses the clone with the allowance reduced by step_min, while refining and thinning
    // use the full model. The null flag switches the rise test off, so points lifted by the model
    // stay in the result.
    point_list* path = macro_drop_test(thin.get(), use, nullptr);
    if (path == nullptr) return nullptr;
    finish_projection(path, lp, m);
    return path;
}

int macro_straighten(const link_params* lp, const link_macro* mac, model* copy, point_list* path) {
    if (lp == nullptr || mac == nullptr || copy == nullptr || path == nullptr || mac->count < 2)
        return 0;
    const vec3 p0 = mac->points[0];
    const vec3 p1 = mac->points[1];
    const double l = dist3(p0, p1);
    if (l < macro_zero_tol) return 0;
    const vec3 u{(p1.x - p0.x) / l, (p1.y - p0.y) / l, (p1.z - p0.z) / l};
    const vec3 q = mac->points[mac->count - 1];
    const vec3 w{q.x - p0.x, q.y - p0.y, q.z - p0.z};
    // Splits the way to the last point into a part along the first segment and the rest across it.
    // For points (0, 0, 0), (0, 0, 5) and (10, 0, 5), along is 5 and side is (10, 0, 0), so the
    // new line runs from the first point in +x over the type's length. A straight macro has no
    // side part and is left alone.
    const double along = u.x * w.x + u.y * w.y + u.z * w.z;
    const vec3 side{w.x - along * u.x, w.y - along * u.y, w.z - along * u.z};
    const double sl = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (sl < macro_zero_tol) return 0;
    const double a = type_length(lp, mac->type);
    const vec3 end{p0.x + a * side.x / sl, p0.y + a * side.y / sl, p0.z + a * side.z / sl};
    link_macro_owner two{macro_alloc(mac->type, mac->kind, 2, &p0)};
    if (!two || !macro_push(two.get(), end)) return 0;
    pcurve_owner guide{pcurve_from_curve(two.get())};
    if (!guide) return 0;
    // The new guide dies with this call, so the copy must get its former one back before
    // returning; the caller goes on using it.
    profile_curve* saved = copy->guide;
    copy->guide = guide.get();
    path->count = 0;
    {
        // Zero leaves the engine clearance alone; the scope is used only to clear the
        // profile-contact flag.
        engine_scope engine(0.0);
        (void)curve_contact_path_b(copy, path);
    }
    copy->guide = saved;
    return 1;
}

int macro_trim_colliding_end(point_list* path, model* m) {
    if (path == nullptr || m == nullptr || path->count < 1) return 0;
    // Searches backwards for the last free point: with six points of which the last two collide,
    // it stops at index 3 and the count becomes 4. The result is 0 with the list unchanged both
    // when the last point is free and when no point is.
    for (int k = path->count - 1; k >= 0; --k) {
        vec3 at{};
        if (tool_drop_check(m, path->points[k], &at) >= 0) {
            if (k + 1 == path->count) return 0;
            path->count = k + 1;
            return 1;
        }
    }
    return 0;
}

int raise_above_guide(point_list* path, const model* copy, double lift) {
    // The size of lift is tested without its sign, so a negative lift passes too and lowers the
    // points.
    if (path == nullptr || copy == nullptr || std::fabs(lift) < link_model_zero(copy) ||
        copy->guide == nullptr || copy->guide->heights == nullptr || path->params == nullptr)
        return 0;
    int raised = 0;
    for (int i = 0; i < path->count; ++i) {
        vec3 g{};
        if (pcurve_eval3(copy->guide, path->params[i], &g) < 0) continue;
        if (path->points[i].z > g.z + copy->step_min) {
            path->points[i].z += lift;
            raised = 1;
        }
    }
    return raised;
}

point_list* macro_project_on_model(const link_macro* mac, const link_params* lp, const model* m) {
    if (mac == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr || mac->count < 1)
        return nullptr;
    // The earlier release's clearance is always 0.05.
    const double clr = earlier_release() ? macro_clearance_earlier : link_engine_clearance(m, 0);
    pcurve_owner guide{pcurve_from_curve(mac)};
    if (!guide) return nullptr;
    plist_owner path{plist_new(capacity_for(guide->end - guide->start, m->step_min), 1)};
    if (!path) return nullptr;
    model_clone_owner clone{model_clone(m)};
    if (!clone) return nullptr;
    clone->guide = guide.get();
    clone->boundary = nullptr;
    clone->ratio_mode = 0;
    cut_steps(clone.get(), mac);
    // Must follow cut_steps, because the tool shrinks by the clone's step_min, which that call may
    // have lowered.
    if (shrink_kind(mac->kind)) (void)tool_add_allowance(clone.get(), -clone->step_min);
    const bool approach = mac->type == link_macro_approach;
    const bool strict = lp->macro_fail_fatal != 0;
    int r = 0;
    {
        // Kinds outside clearance_kind run with the engine clearance untouched; only the
        // profile-contact flag is cleared for them.
        engine_scope engine(clearance_kind(mac->kind) ? clr : 0.0);
        if (!strict)
            r = curve_contact_path_b(clone.get(), path.get()) < 0 ? -1 : 1;
        else
            r = shaft_contact_path(path.get(), clone.get(), lp, approach ? 2 : 1);
    }
    if (r < 0 || path->count == 0) {
        clone->guide = nullptr;
        return nullptr;
    }
    if (!strict) {
        // The rise search puts the points before a rise onto the macro, so it runs only where
        // its answer is used.
        vec3 hit{};
        if (lp->project_flat != 0) {
            if (guide_rise_find(guide.get(), 2.0 * m->step_min, &hit, path.get()) != 0)
                (void)macro_straighten(lp, mac, clone.get(), path.get());
        } else if (mac->type == link_macro_retract && mac->kind == 3 && path->count > 1 &&
                   guide_rise_find(guide.get(), 2.0 * m->step_min, &hit, path.get()) != 0) {
            // A rising retract of this kind is replaced by a vertical move of two points over its
            // first projected one. The count test above guarantees that the second entry exists.
            vec3 top = path->points[0];
            top.z += lp->macro.approach_length;
            path->points[1] = top;
            path->count = 2;
        }
    }
    // The lift comes before the points are put onto the macro. With both step_min values 0.1, a
    // guide at 5 and a lift of 0.5, a point at 5.3 goes to 5.8 and stays there, while one at 5.05
    // is not lifted and can still be drawn onto the guide.
    if (std::fabs(lp->macro_z_lift) >= link_model_zero(m))
        (void)raise_above_guide(path.get(), clone.get(), lp->macro_z_lift);
    if (path->params != nullptr && guide->heights != nullptr) {
        for (int i = 0; i < path->count; ++i) {
            pt2 at{};
            double h = 0.0;
            // A failed evaluation ends the pass, and the points from there on keep their heights.
            if (pcurve_eval(guide.get(), path->params[i], &at, &h) < 0) break;
            // A reference, so the changes below go straight into the list. With h 5, step_min 0.1
            // and clr 0.05, heights 4.95 and 5.03 become 5, while 5.08 stays.
            double& z = path->points[i].z;
            // A point near the macro is put onto it. Above the macro the tool rests there on
            // the model: it comes down no further than the link checks' clearance.
            if (std::fabs(z - h) < m->step_min && (z <= h || z - h <= clr)) z = h;
            // The earlier release sets it also when the guide is lower.
            if (approach && i == path->count - 1 && mac->kind != macro_kind_path_ramp &&
                (z < h || earlier_release()))
                z = h;
        }
    }
    clone->guide = nullptr;
    finish_projection(path.get(), lp, m);
    return path.release();
}

int macro_arc_keep(const link_macro* mac, const point_list* path) {
    if (mac == nullptr || path == nullptr) return 0;
    // Turned round as a copy, since the macro is constant; for an approach, arc.end is then where
    // the move ends.
    macro_arc arc = mac->arc;
    if (mac->type == link_macro_approach) macro_arc_reverse(&arc);
    if (arc.mark != macro_arc_circle) return 0;
    // One point off the arc's end height by link_zero_tol or more is enough to refuse the arc. An
    // empty list refuses nothing and gives 1.
    for (int i = 0; i < path->count; ++i)
        if (std::fabs(path->points[i].z - arc.end.z) >= link_zero_tol) return 0;
    return 1;
}

int macro_arc_emit(const link_macro* mac, double offset, const point_list* path) {
    if (mac == nullptr || path == nullptr) return link_sink_failed;
    macro_arc arc = mac->arc;
    if (mac->type == link_macro_approach) macro_arc_reverse(&arc);
    link_state& s = g_link_state;
    // The link state takes the end before the offset and the coordinate change below, so it stays
    // in the macro's own coordinates. It is also updated when the output then fails.
    s.last_position = arc.end;
    if (path->count >= 2) s.previous_position = path->points[path->count - 2];
    s.position_known = 1;
    arc.start.z -= offset;
    arc.end.z -= offset;
    arc.centre.z -= offset;
    if (csys_ready() != 0) {
        csys_a_to_b(&arc.start);
        csys_a_to_b(&arc.end);
        csys_a_to_b(&arc.centre);
    }
    arc2 a{};
    // Only x and y are handed on, so the offset heights can affect the arc only through
    // csys_a_to_b.
    a.start = pt2{arc.start.x, arc.start.y};
    a.end = pt2{arc.end.x, arc.end.y};
    a.centre = pt2{arc.centre.x, arc.centre.y};
    a.radius = arc.radius;
    a.direction = arc.side == 1 ? 1 : -1;
    const int r = nc_output_arc(a);
    return r < 0 ? r : 1;
}

int helix_test_radius(const macro_params* mp, const link_params* lp, const model* m,
                      const vec3* p) {
    if (mp == nullptr || lp == nullptr || m == nullptr || p == nullptr) return 0;
    // The result 0 also covers a check that is switched off, another approach kind and a circle or
    // projection that could not be made, so it does not prove that the helix was tested.
    if (lp->helix_check == 0 || mp->approach_kind != macro_kind_helix) return 0;
    link_macro_owner circle{macro_circle(p, mp)};
    if (!circle) return 0;
    plist_owner proj{macro_project_on_model(circle.get(), lp, m)};
    if (!proj) return 0;
    // The part added to the setting follows comp_scale up to 1: a scale of 1 or more adds 0.1, a
    // scale of 0.001 adds 0.0001.
    const double rise = lp->infeed_rise_tol + 0.1 * std::fmin(comp_scale, 1.0);
    for (int i = 0; i < proj->count; ++i)
        if (proj->points[i].z > p->z + rise) return 1;
    // The holder check may shorten the list and still report 1, so a lower count is taken as a
    // failure as well.
    const int before = proj->count;
    // Passed as a retract so that the list is tested in its present order; the approach type would
    // have it reversed first.
    const int h = projection_holder_check(m, lp, proj.get(), link_macro_retract);
    if (h != 1 || proj->count < before) return 1;
    return 0;
}

}  // namespace tarnwick
