// The model check of facet connections: lifts above the model (straight, by the highest
// contact, and the climb of tilted frames), link curves dropped onto the model with engine a
// and sent at the link feed, and the small path edits of the facet macros (capping at the
// guide, cutting a rising projection, the fallback approach). Engine a's extra pass over the
// model parts is off around every drop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "contact/contact_a.h"
#include "contact/curve_contact_path.h"
#include "contact/holder_check.h"
#include "contact/holder_state.h"
#include "curves/pcurve.h"
#include "cycle/base/comp_scale.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "paths/holder_path_check.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_crest.h"
#include "paths/link_facet.h"

namespace tarnwick {
namespace {

// Engine a's extra pass, off for one drop and restored on every way out.
struct extra_pass_off {
    int saved = contact_extra_pass_get();
    extra_pass_off() { (void)contact_extra_pass_set(0); }
    ~extra_pass_off() { (void)contact_extra_pass_set(saved); }
    extra_pass_off(const extra_pass_off&) = delete;
    extra_pass_off& operator=(const extra_pass_off&) = delete;
};

// The tool of a clone of m dropped along the straight line a-b (boundary off), widened by the
// allowance unless that is zero for the cutter; with cap the points are kept at or below the
// line. Null on failure.
point_list* facet_drop_along_line(const vec3& a, const vec3& b, const model* m, double allowance,
                                  bool cap) {
    model_clone_owner clone{model_clone(m)};
    if (!clone) return nullptr;
    clone->boundary = nullptr;
    clone->ratio_mode = 0;
    if (allowance > link_zero_length(m->tool->radius)) (void)tool_add_allowance(clone.get(), allowance);
    pcurve_owner line{pcurve_from_points(&a, &b)};
    if (!line) return nullptr;
    plist_owner path{plist_new(link_path_capacity(line->end - line->start, clone->step_min), 1)};
    if (!path) return nullptr;
    clone->guide = line.get();
    const int r = facet_drop_along_guide(clone.get(), 0.0, path.get());
    clone->guide = nullptr;
    if (r < 0 || path->count == 0) return nullptr;
    if (cap) cap_to_guide(path.get(), line.get());
    return path.release();
}

// Points lying more than the copy's step_min above the guide grow by lift.
void facet_raise_above_guide(point_list* path, const model& copy, double lift) {
    if (std::fabs(lift) < link_model_zero(&copy) || copy.guide == nullptr || copy.guide->heights == nullptr ||
        path->params == nullptr)
        return;
    for (int i = 0; i < path->count; ++i) {
        vec3 g{};
        if (pcurve_eval3(copy.guide, path->params[i], &g) < 0) continue;
        if (path->points[i].z > g.z + copy.step_min) path->points[i].z += lift;
    }
}

}  // namespace

point_list* facet_macro_project(const model* m, const link_macro* mac, const link_params* lp) {
    if (m == nullptr || m->tool == nullptr || mac == nullptr || mac->count < 1 || lp == nullptr)
        return nullptr;
    pcurve_owner guide{pcurve_from_curve(mac)};
    if (!guide) return nullptr;
    plist_owner path{plist_new(link_path_capacity(guide->end - guide->start, m->step_min), 1)};
    if (!path) return nullptr;
    // A copy of the record with a tool of its own: engine a normalises the tool it traces.
    model copy = *m;
    tool_shape tool = *m->tool;
    copy.tool = &tool;
    copy.guide = guide.get();
    copy.boundary = nullptr;
    copy.ratio_mode = 0;
    double d = mac->count > 1 ? vec3_dist(&mac->points[0], &mac->points[1]) : facet_single_point_step;
    d = std::fmax(d, facet_min_macro_step);
    if (d < copy.step_max) {
        copy.step_max = d;
        copy.step_min = std::fmin(copy.step_min, d / 2.0);
    }
    if (facet_drop_along_guide(&copy, 0.0, path.get()) < 0) return nullptr;
    if (lp->rise_cut != 0) projection_cut_rise(mac->type, guide.get(), lp->rise_cut_tol, path.get());
    facet_raise_above_guide(path.get(), copy, lp->macro_z_lift);
    link_types_to_regular(path.get(), pt_type::break_point);
    // Sent in place of the macro: refined and thinned as a link path is.
    (void)link_path_sag_refine(path.get(), m);
    link_path_reduce(path.get(), lp, m);
    plist_remove_deleted(path.get());
    return path.release();
}

int facet_drop_along_guide(model* copy, double lift, point_list* path) {
    int r = 0;
    {
        extra_pass_off pass;
        r = curve_contact_path_a(copy, path);
    }
    if (r < 0 || path == nullptr || path->count < 2 || std::fabs(lift) < link_model_zero(copy) ||
        path->params == nullptr)
        return r;
    const double u0 = path->params[0];
    const double u1 = path->params[path->count - 1];
    const double mid = 0.5 * (u0 + u1);
    for (int i = 0; i < path->count; ++i) {
        const double u = path->params[i];
        double t = 0.0;
        if (u <= mid && mid - u0 > 0.0)
            t = (u - u0) / (mid - u0);
        else if (u > mid && u1 - mid > 0.0)
            t = (u1 - u) / (u1 - mid);
        path->points[i].z += lift * std::clamp(t, 0.0, 1.0);
    }
    return r;
}

void cap_to_guide(point_list* path, const profile_curve* guide) {
    if (path == nullptr || path->params == nullptr || guide == nullptr || guide->heights == nullptr)
        return;
    for (int i = 0; i < path->count; ++i) {
        pt2 at{};
        double h = 0.0;
        if (pcurve_eval(guide, path->params[i], &at, &h) < 0) continue;
        if (path->points[i].z > h) path->points[i].z = h;
    }
}

void projection_cut_rise(int type, const profile_curve* guide, double tol, point_list* path) {
    if (path == nullptr || path->params == nullptr || guide == nullptr || guide->heights == nullptr)
        return;
    const bool approach = type == link_macro_approach;
    if (approach) plist_reverse(path);
    for (int i = 1; i < path->count; ++i) {
        pt2 at{};
        double h = 0.0;
        if (pcurve_eval(guide, path->params[i], &at, &h) < 0) continue;
        if (path->points[i].z > h + tol + link_zero_tol) {
            path->count = i;
            break;
        }
    }
    if (approach) plist_reverse(path);
}

int approach_fallback_points(double length, macro_slot* slot) {
    if (slot == nullptr || slot->macro == nullptr || slot->macro->count < 1) return 0;
    if (std::fabs(length) < link_zero_tol) length = facet_fallback_length;
    plist_owner points{plist_new(2, 1)};
    if (!points) return -1;
    const vec3 first = slot->macro->points[0];
    const vec3 raised{first.x, first.y, first.z + length};
    if (plist_append(points.get(), 0.0, &raised, 0, nullptr, 0) < 0 ||
        plist_append(points.get(), std::fabs(length), &first, 0, nullptr, 0) < 0)
        return -1;
    slot->projection = std::move(points);
    return 1;
}

int facet_tilted_lift_at(vec3 p, model* copy, const link_params* lp, double* lift) {
    if (lift == nullptr) return link_lift_failed;
    *lift = 0.0;
    if (copy == nullptr || copy->tool == nullptr || lp == nullptr) return link_lift_failed;
    // The climb ends below the model's top; a step of at least 1 keeps it finite.
    const double step = std::fmax(copy->tool->radius, facet_tilted_lift_min_step);
    while (p.z + copy->tool->radius < copy->box_max.z) {
        vec3 target = p;
        if (g_link_state.axes_tilted == 0 && csys_ready() != 0) {
            vec3 out = p;
            csys_a_to_b(&out);
            out.z = lp->clearance_height;
            csys_b_to_a(&out);
            target = out;
        } else {
            target.z = lp->clearance_height;
        }
        pcurve_owner guide{pcurve_from_points(&p, &target)};
        if (!guide) return link_lift_failed;
        copy->guide = guide.get();
        const int r = facet_drop_along_guide(copy, 0.0, nullptr);
        copy->guide = nullptr;
        if (r < 0) return link_lift_failed;
        if (r == 1) break;
        p.z += step;
        *lift += step;
    }
    return std::fabs(*lift) >= link_zero_tol ? 1 : 0;
}

int facet_link_lift_straight(vec3 a, vec3 b, const link_params* lp, model* m, double* z) {
    if (lp == nullptr || m == nullptr || m->tool == nullptr || z == nullptr)
        return link_lift_failed;
    const double top = std::fmax(a.z, b.z);
    a.z = b.z = top;
    *z = top;
    const double widen = m->tool->shaft_diameter / 2.0 - m->tool->radius;
    plist_owner path{facet_drop_along_line(a, b, m, widen, model_is_empty(m) != 0)};
    if (!path) return link_lift_failed;
    for (int i = 0; i < path->count; ++i)
        *z = std::fmax(*z, path->points[i].z + lp->safety_distance);
    link_types_to_regular(path.get(), pt_type::regular);
    holder_lift_step(path.get(), z, lp, m);
    return 0;
}

int facet_link_lift_highest(vec3 a, vec3 b, const link_params* lp, model* m, double* lift) {
    if (lp == nullptr || m == nullptr || m->tool == nullptr || lift == nullptr)
        return link_lift_failed;
    const double h = lp->clearance_height - lp->safety_distance;
    a.z = b.z = h;
    plist_owner path{facet_drop_along_line(a, b, m, 0.0, model_is_empty(m) != 0)};
    if (!path) return link_lift_failed;
    double l = 0.0;
    for (int i = 0; i < path->count; ++i) l = std::fmax(l, path->points[i].z - h);
    link_types_to_regular(path.get(), pt_type::regular);
    double top = h + l;
    holder_lift_step(path.get(), &top, lp, m);
    l = std::fmax(top - h - m->tool->tip_offset, 0.0);
    *lift = l;
    return std::fabs(l) >= link_zero_length(m->tool->radius) ? 1 : 0;
}

// The direction word dir gives no direction in space: the crest smoothing is handed a zero
// vector and moves the crest away from the model point under it.
int facet_link_path(const link_params* lp, const profile_curve* curve, const model* m, int /*dir*/) {
    if (lp == nullptr || curve == nullptr || m == nullptr || m->tool == nullptr) return 0;
    const double length = curve->end - curve->start;
    plist_owner path{plist_new(link_path_capacity(length, m->step_min), 1)};
    if (!path) return -1;
    model_clone_owner copy{model_clone(m)};
    if (!copy) return -1;
    copy->guide = const_cast<profile_curve*>(curve);
    copy->boundary = nullptr;
    copy->ratio_mode = 0;
    const double cut = facet_step_max_cut * copy->step_min;
    if (2.0 * copy->step_max > length && copy->step_max > cut) copy->step_max = cut;
    int r = facet_drop_along_guide(copy.get(), 0.0, path.get());
    copy->guide = nullptr;
    if (r < 0 || path->count == 0) return 0;
    link_types_to_regular(path.get(), pt_type::break_point);
    const vec3 a = path->points[0];
    const vec3 b = path->points[path->count - 1];
    if (crest_link_smooth(path.get(), curve, copy.get(), lp, vec3{}) < 0) {
        // The smoothing failed and may have left the list half rebuilt: the tool is dropped
        // again along the straight line between the path's ends.
        pcurve_owner line{pcurve_from_points(&a, &b)};
        if (!line) return -1;
        path->count = 0;
        copy->guide = line.get();
        r = facet_drop_along_guide(copy.get(), 0.0, path.get());
        copy->guide = nullptr;
        if (r < 0 || path->count == 0) return 0;
        link_types_to_regular(path.get(), pt_type::break_point);
    }

    // The moves of the dropped path are held to the same depth as those of the triangle-model
    // links: refined where a short one sags into the model, and tested whole where long (every
    // move under a machining tolerance). A path that still cuts the part is not sent.
    const int refined = link_path_sag_refine(path.get(), copy.get());
    if (refined < 0) return -1;
    if (refined == 0 || link_path_moves_free(path.get(), copy.get()) == 0) return 0;
    const double tip = link_tip_offset(m);
    const tool_shape& t = *m->tool;
    if (lp->holder_grid != nullptr ||
        (lp->holder_check == 2 && !holder_shaft_not_wider(t.radius, t.shaft_diameter))) {
        const int mode = lp->holder_check_mode == link_holder_mode_avoid ? link_holder_mode_avoid : 0;
        model* mm = copy.get();
        const int h = lp->holder_grid != nullptr
                          ? holder_collision_check_avoid(mm, lp, path.get(), mode, 0.0)
                          : holder_collision_check(mm, lp, path.get(), mode, 0.0);
        if (h == link_collision) {
            // The holder would touch along the curve: over the safety plane to its end instead.
            const vec3 end = path->points[path->count - 1];
            return facet_link_move_via_clearance(end, lp->clearance_height, lp->safety_distance,
                                                 0, tip, lp) < 0
                       ? link_sink_failed
                       : 1;
        }
    }
    // Thinned as the other link paths are: a chord that cuts into the model keeps its points.
    link_path_reduce(path.get(), lp, m);
    if (lp->zclass_mode == 2) plist_classify_z(path.get(), 2);
    (void)nc_use_macro_link_feed(1);
    const int e = facet_link_points_emit(tip, path.get());
    (void)nc_use_macro_link_feed(0);
    return e < 0 ? link_sink_failed : 1;
}

}  // namespace tarnwick
