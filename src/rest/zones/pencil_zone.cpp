// Pencil zone paths: the zone's path is built in the driver's work list, refined by the
// contact engine (same radius) or by the profile sections along the reference curve, trimmed,
// marked against the stock model, checked for holder collisions, reduced and emitted once per
// depth pass. The hooks shorten approach and retract macros that would run into the model.
#include "rest/zones/pencil_zone.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "contact/curve_contact_path.h"
#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "curves/pcurve.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_output.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/plist_trim.h"
#include "geom/seg3geom.h"
#include "models/boundary.h"
#include "paths/emit.h"
#include "paths/holder_path_check.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_project.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/profile_section.h"
#include "rest/setup/rest_setup.h"
#include "rest/curves/rest_slide.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/zone_cross.h"
#include "rest/zones/zone_driver.h"

namespace tarnwick {
namespace {

constexpr int msg_level = 9;

void send(int number, const char* text) { (void)msg_string(msg_level, number, text, ""); }

double dist3(const vec3& a, const vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void path_shift_z(point_list* path, double dz) {
    if (std::fabs(dz) < pencil_tol) return;
    for (std::int32_t i = 0; i < path->count; ++i) path->points[i].z += dz;
}

// Heights never rise along the path: every point takes the largest z of itself and the points
// after it.
void path_never_rise(point_list* path) {
    for (std::int32_t i = path->count - 2; i >= 0; --i) {
        path->points[i].z = std::max(path->points[i].z, path->points[i + 1].z);
    }
}

// Trim, stock marking and holder check of a finished path; the holder check's result (1 when
// none ran).
int path_checks(point_list* path, link_params* lp, model* m) {
    if (g_cfg_block.trim_bnd != 0) (void)pencil_path_trim(path);
    return pencil_path_stock_holder(path, lp, m);
}

}  // namespace

int pencil_path_trim(point_list* path) {
    int any = 0;
    for (std::int32_t i = 0; i < path->count; ++i) {
        if (boundary_tri_inside(&path->points[i]) == 0) {
            plist_set_type(path, i, pt_type::break_point);
            any = 1;
        }
    }
    return any;
}

int pencil_path_stock_holder(point_list* path, link_params* lp, model* m) {
    // The stock model is the material still standing: where the cutter stands free of it the
    // path would cut air, so those points become breaks and the cuts under the stock stay.
    if (model* stock = rest_stock_model(); stock != nullptr) (void)path_mark_free_points(path, stock, 1, 0);
    int hc = 1;
    const double clear = g_rest_state.rest_run.holder_clear_dist;
    if (lp->holder_check == 1) {
        hc = holder_collision_check_avoid(m, lp, path, lp->holder_check_mode, clear);
    } else if (lp->holder_check == 2) {
        hc = holder_collision_check(m, lp, path, lp->holder_check_mode, clear);
    }
    if (hc == holder_hit) {
        send(pencil_msg_holder, "* Tool holder Collision");
        send(pencil_msg_stop, "* Stop calculation");
    }
    return hc;
}

int pencil_holder_stop() {
    vec3 ref{};
    if (holder_ref_get(&ref) != 0) (void)nc_output_point(ref);
    return zone_holder_stop;
}

namespace {

// Reduction and the depth passes (the path stands at its final height on entry). A holder stop
// (emit -4, or a failed holder check after a pass) sends the stored collision position and
// gives -4; another emit failure gives -1 (with 1211 unless the emit was silent, -5).
int emit_passes(point_list* path, link_params* lp, model* m, const pencil_passes& passes, int hc) {
    const cfg_block_record& b = g_cfg_block;
    (void)plist_reduce(path, b.step_max, b.step_min);
    // A straight move that would reach into the material ends the run before it (the depth
    // passes above the final one lie higher and cut no more).
    (void)plist_break_cutting_moves(m, path);  // the count is not needed here
    lp->link_mode = link_mode_none;
    path_shift_z(path, b.stock_height);
    for (std::int32_t i = 1; i <= passes.count; ++i) {
        path_shift_z(path, -b.step_down);
        if (i == passes.count) path_shift_z(path, passes.excess);
        const int r = emit_path_with_macros(path, lp, m);
        if (r == zone_holder_stop || hc < 0) return pencil_holder_stop();
        if (r < 0) {
            if (r != -5) send(zone_msg_disk_full, zone_msg_disk_full_text);
            return zone_failed;
        }
    }
    return 0;
}

}  // namespace

pencil_passes pencil_depth_passes(double stock_height, double step_down) {
    pencil_passes p{1, 0.0};
    if (std::fabs(step_down) >= pencil_tol) {
        const double q = stock_height / step_down - pencil_tol;
        // A negative or absurd ratio still gives one pass, and a count beyond int range is cut.
        if (q >= 1.0) {
            p.count = q >= 2147483646.0 ? 2147483647 : static_cast<std::int32_t>(q) + 1;
        }
    }
    p.excess = std::max(0.0, p.count * step_down - stock_height);
    if (p.count == 1) p.excess = 0.0;
    return p;
}

pencil_passes pencil_passes_from_block() {
    cfg_block_record& b = g_cfg_block;
    const pencil_passes p = pencil_depth_passes(b.stock_height, b.step_down);
    if (p.count == 1) {
        b.stock_height = 0.0;
        b.step_down = 0.0;
    }
    return p;
}

int zone_pencil_same_radius(bicontact_curve* zone, point_list* work, link_params* lp, model* m) {
    if (zone == nullptr || work == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr) return zone_failed;
    if (zone->count < 1 || zone->arc == nullptr) return 0;
    const cfg_block_record& b = g_cfg_block;

    tool_shape tool = *m->tool;
    tool.radius -= std::min(pencil_radius_shrink, m->step_min);
    const int n0 = zone->count;
    if (dist3(zone->points[0].centre, zone->points[n0 - 1].centre) < m->tool->radius) {
        (void)bicontact_curve_rotate_closed(zone);
    }
    m->z_bottom = m->box_min.z;
    const pencil_passes passes = pencil_passes_from_block();

    std::vector<pt2> xy(static_cast<std::size_t>(zone->count));
    for (std::int32_t i = 0; i < zone->count; ++i) xy[i] = pt2{zone->points[i].centre.x, zone->points[i].centre.y};
    pcurve_owner guide{pcurve_new(xy.data(), zone->count, 'p')};
    if (!guide) {
        send(pencil_msg_no_profile, "* No memory for profile points");
        return zone_no_memory;
    }
    guide->offset_start = 0.0;
    guide->offset_end = 0.0;

    model local = *m;
    local.tool = &tool;
    local.guide = guide.get();
    local.boundary = nullptr;

    work->count = 0;
    for (std::int32_t i = 0; i < zone->count; ++i) {
        const bicontact_point& p = zone->points[i];
        if (plist_insert_sorted(work, zone->arc[i], &p.centre, 1, &p.first, 1) < 0) {
            send(pencil_msg_no_points, "* No memory for NC points");
            return zone_no_memory;
        }
    }
    // Zone order and list order agree (the arc values ascend), so point i lies at the guide's
    // point i.
    for (std::int32_t i = 0; i < work->count && i < guide->count; ++i) work->params[i] = guide->lengths[i];

    const bool ball = tool.type == tool_type_ball;
    if (ball) contact_b_append_set(1);
    const int traced = curve_contact_path_b(&local, work);
    if (ball) contact_b_append_set(0);
    if (traced < 0) {
        send(pencil_msg_contact, "* Fehler: Zu viele APT-Punkte im Profil");
        return zone_contact_overflow;
    }
    // Where the curve runs over a hole, nothing stops the drop until far below the part.
    (void)cross_break_off_model(work, &local);
    if (b.climb != 0) plist_reverse(work);
    if (zone->flags != nullptr && zone->flags[0] == pencil_steep_flag && work->count > 1) path_never_rise(work);
    const int hc = path_checks(work, lp, m);
    if (b.side_macro != 0) {
        emit_axis_mode_set(1);
        pencil_side_axes(m->tool, zone, work);
    }
    const int r = emit_passes(work, lp, m, passes, hc);
    guide.reset();
    if (r < 0) return r;
    return cancel_poll() != 0 ? zone_cancelled : 0;
}

int zone_pencil_ref_radius(bicontact_curve* zone, point_list* work, link_params* lp, model* m) {
    if (zone == nullptr || work == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr) return zone_failed;
    const cfg_block_record& b = g_cfg_block;
    const pencil_passes passes = pencil_passes_from_block();
    m->floor_contact = 0;
    m->boundary = nullptr;
    m->guide = nullptr;
    if (lp->reduce_tol_b < m->step_max) m->step_max = lp->reduce_tol_b;

    int r = refcurve_profile_path(m, work, zone, b.ref_radius);
    if (r == zone_cancelled) return zone_cancelled;
    if (r >= 0 && g_rest_state.release.trim_pencil_reversals) (void)plist_trim_reversals(work);
    if (r < 0 || work->count < 2) return 0;

    std::vector<pt2> xy(static_cast<std::size_t>(work->count));
    for (std::int32_t i = 0; i < work->count; ++i) xy[i] = pt2{work->points[i].x, work->points[i].y};
    pcurve_owner guide{pcurve_new(xy.data(), work->count, 'p')};
    if (!guide) {
        send(pencil_msg_refine, "* No memory to refine pline");
        return zone_no_memory;
    }
    guide->offset_start = 0.0;
    guide->offset_end = 0.0;
    for (std::int32_t i = 0; i < work->count; ++i) work->params[i] = guide->lengths[i];
    m->guide = guide.get();
    r = refcurve_profile_path2(m, work, zone, b.ref_radius);
    m->guide = nullptr;
    guide.reset();
    if (r == zone_cancelled) return zone_cancelled;
    if (r < 0) return 0;
    (void)cross_break_off_model(work, m);

    if (b.climb != 0) plist_reverse(work);
    if (b.side_macro != 0) {
        emit_axis_mode_set(1);
        pencil_side_axes(m->tool, zone, work);
    }
    const int hc = path_checks(work, lp, m);
    r = emit_passes(work, lp, m, passes, hc);
    if (r < 0) return r;
    return cancel_poll() != 0 ? zone_cancelled : 0;
}

double zone_nearest_param(const bicontact_curve* zone, const vec3& p) {
    if (zone == nullptr || zone->count < 1) return 0.0;
    if (zone->count < 2) return zone->arc[0];
    double best = std::numeric_limits<double>::infinity();
    double s = zone->arc[0];
    for (std::int32_t k = 1; k < zone->count; ++k) {
        const vec3& a = zone->points[k - 1].centre;
        const vec3& c = zone->points[k].centre;
        vec3 q{};
        const double d = seg3_point_dist(&a, &c, &p, &q);
        if (d < best) {
            best = d;
            const double len = dist3(a, c);
            if (len < pencil_tol) {
                s = zone->arc[k];
            } else {
                const double t = dist3(q, a) / len;
                s = (1.0 - t) * zone->arc[k - 1] + t * zone->arc[k];
            }
        }
    }
    return s;
}

void zone_interval_at(const bicontact_curve* zone, double s, std::int32_t* i0, std::int32_t* i1, double* t) {
    const std::int32_t last = zone->count - 1;
    *t = 1.0;
    if (last <= 0 || s < zone->arc[0] + pencil_tol) {
        *i0 = *i1 = 0;
        return;
    }
    if (s > zone->arc[last] - pencil_tol) {
        *i0 = *i1 = last;
        return;
    }
    std::int32_t k = 1;
    while (k < last && !(s < zone->arc[k])) ++k;
    *i1 = k;
    *i0 = k - 1;
    const double d = zone->arc[k] - zone->arc[k - 1];
    *t = d < pencil_tol ? 1.0 : (zone->arc[k] - s) / d;
}

void pencil_side_axes(const tool_shape* tool, const bicontact_curve* zone, point_list* path) {
    if (tool == nullptr || zone == nullptr || path == nullptr || path->vectors == nullptr) return;
    const double r = tool->type == tool_type_ball ? tool->radius : tool->corner;
    const std::int32_t n = path->count;
    for (std::int32_t i = 0; i < n; ++i) path->vectors[i] = vec3{0.0, 0.0, 1.0};
    if (zone->count < 2) return;
    auto is_break = [path](std::int32_t i) { return plist_type(path, i) == pt_type::break_point; };
    for (std::int32_t i = 0; i < n; ++i) {
        if (is_break(i)) continue;
        const bool end = i == 0 || i == n - 1 || is_break(i - 1) || is_break(i + 1);
        if (!end) continue;
        const double s = zone_nearest_param(zone, path->points[i]);
        std::int32_t i0 = 0, i1 = 0;
        double t = 1.0;
        zone_interval_at(zone, s, &i0, &i1, &t);
        const bicontact_point& a = zone->points[i0];
        const bicontact_point& c = zone->points[i1];
        auto mix = [t](const vec3& u, const vec3& v) {
            return vec3{t * u.x + (1.0 - t) * v.x, t * u.y + (1.0 - t) * v.y, t * u.z + (1.0 - t) * v.z};
        };
        vec3 c1 = mix(a.first, c.first);
        vec3 c2 = mix(a.second, c.second);
        const vec3 centre = mix(a.centre, c.centre);
        if (c1.z > c2.z + r) {
            c1.z = c2.z + r;
        } else if (c2.z > c1.z + r) {
            c2.z = c1.z + r;
        }
        const vec3 mid{0.5 * (c1.x + c2.x), 0.5 * (c1.y + c2.y), 0.5 * (c1.z + c2.z)};
        const vec3 d{centre.x - mid.x, centre.y - mid.y, centre.z - mid.z};
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len < pencil_tol) continue;
        vec3 axis{d.x / len, d.y / len, d.z / len};
        if (axis.z < -pencil_tol) axis = vec3{-axis.x, -axis.y, -axis.z};
        path->vectors[i] = axis;
    }
}

int pencil_approach_hook(const vec3* from, const vec3* to, const link_params* lp, const model* m,
                         macro_params* mp, const point_list* path) {
    (void)path;
    if (mp == nullptr || from == nullptr || m == nullptr || m->tool == nullptr) return 0;
    if (mp->approach_kind != pencil_hook_approach_kind) return 0;
    const double limit = from->z + m->tool->radius;
    for (int i = 0; i < pencil_hook_tries; ++i) {
        link_macro_owner mac{macro_build(1, from, to, mp, 0, nullptr, 0, nullptr)};
        if (!mac) return 1;
        // The projection runs in the order of the move: its first point is where the approach
        // starts. Starting more than a radius above the path end means it met the model.
        plist_owner projected{macro_project_on_model(mac.get(), lp, m)};
        const bool collides = projected && projected->count > 0 && projected->points[0].z > limit;
        if (!collides) return 0;
        mp->approach_length *= 0.5;
    }
    return 1;
}

int pencil_retract_hook(const vec3* from, const vec3* to, const link_params* lp, const model* m,
                        macro_params* mp, const point_list* path) {
    (void)lp;
    (void)path;
    if (mp == nullptr || m == nullptr || m->tool == nullptr || from == nullptr) return 0;
    if (mp->retract_kind == 0 || m->tool->type != tool_type_ball) return 0;
    const double radius = m->tool->radius;
    for (int i = 0; i < pencil_hook_tries; ++i) {
        link_macro_owner mac{macro_build(2, from, to, mp, 0, nullptr, 0, nullptr)};
        if (!mac || mac->count < 1) return 0;
        vec3 near{};
        if (model_nearest_point(m, mac->points[mac->count - 1], radius, &near) != 0) return 0;
        mp->retract_length *= 0.5;
    }
    mp->retract_length = 0.0;
    return 1;
}

}  // namespace tarnwick
