// The facet link moves: the run loop of link_path_moves, its connections and macros, and the
// job end, over the facet link state.
#include "paths/link_facet.h"

#include <cmath>
#include <utility>

#include "cycle/base/comp_scale.h"
#include "cycle/base/nc_state.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "contact/curve_contact_path.h"
#include "contact/holder_check.h"
#include "curves/link_curve.h"
#include "curves/pcurve.h"
#include "cycle/base/messages.h"
#include "geom/csys.h"
#include "models/model.h"
#include "paths/emit.h"
#include "paths/holder_path_check.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/macro_project.h"
#include "paths/sink.h"
#include "platform/platform.h"

namespace tarnwick {

constinit link_state g_facet_link_state{};

namespace {

// The approach and retract slots of the facet state.
macro_slot g_facet_approach_slot;
macro_slot g_facet_retract_slot;

double out_length(double v) { return comp_scale > 0.0 ? v / comp_scale : v; }

vec3 to_output(vec3 p, double offset) {
    p.z -= offset;
    if (csys_ready() != 0) csys_a_to_b(&p);
    return p;
}

bool near_in_each(const vec3& a, const vec3& b, double tol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
}

bool is_break(const point_list* path, int i) { return plist_type(path, i) == pt_type::break_point; }

bool tool_change_pending() { return g_nc_state.pending_tool > 0; }

void slot_clear(macro_slot* slot) {
    slot->check = 0;
    slot->failed = 0;
    slot->projection.reset();
    slot->macro.reset();
}

// The first two points of the first run of a call.
struct first_run {
    bool saved = false;
    vec3 start{};
    vec3 next{};
};

}  // namespace

void facet_link_run_start() {
    g_facet_link_state = link_state{};
    slot_clear(&g_facet_approach_slot);
    slot_clear(&g_facet_retract_slot);
}

int facet_last_position(vec3* out) {
    if (out != nullptr) *out = g_facet_link_state.last_position;
    return g_facet_link_state.position_known;
}

void facet_link_flags_force() {
    link_state& s = g_facet_link_state;
    s.no_direct_link = 1;
    s.area_mark = 1;
    s.connection_mark = 1;
}

void facet_macro_params_set(const macro_params* mp) {
    if (mp != nullptr) g_facet_link_state.retract_params = *mp;
}

int facet_emit_position(int flag, double offset, vec3 p) {
    link_state& s = g_facet_link_state;
    const vec3 c = to_output(p, offset);
    if (s.position_known != 0) {
        if (!near_in_each(p, s.last_position, facet_position_tol))
            s.previous_position = s.last_position;
    } else {
        s.previous_position = p;
    }
    s.last_position = p;
    s.position_known = 1;
    return sink_move(&c, flag) < 0 ? link_sink_failed : 0;
}

int facet_link_move_via_clearance(vec3 p, double clear_z, double safety, int direct,
                                  double offset, const link_params* lp) {
    link_state& s = g_facet_link_state;
    const bool tilted = g_link_state.axes_tilted != 0;
    if (!tilted) {
        if (direct == 0 && tool_change_pending()) {
            // The change goes out at the safety plane above the last position.
            vec3 first = s.position_known != 0 ? s.last_position : p;
            first.z = clear_z;
            if (facet_emit_position(sink_flag_rapid, 0.0, first) < 0) return link_sink_failed;
            (void)nc_tool_change(g_nc_state.pending_tool);
            g_nc_state.pending_tool = -1;
            if (facet_emit_position(sink_flag_rapid, 0.0, first) < 0) return link_sink_failed;
        }
        const vec3 c = to_output(p, offset);
        if (s.position_known != 0) {
            if (!near_in_each(p, s.last_position, facet_position_tol))
                s.previous_position = s.last_position;
        } else {
            s.previous_position = p;
        }
        s.last_position = p;
        s.position_known = 1;
        return sink_move_via_z(&c, out_length(clear_z), out_length(safety), direct) < 0
                   ? link_sink_failed
                   : 0;
    }

    // Output frames whose Z axis differs from the model's get the move as an explicit block.
    (void)nc_begin_part(nc_part_link);
    (void)nc_mark_rapid_up();
    vec3 first = s.position_known != 0 ? s.last_position : p;
    first.z = clear_z;
    // The safety-plane points carry no tip offset.
    if (facet_emit_position(sink_flag_rapid, 0.0, first) < 0) return link_sink_failed;
    if (tool_change_pending()) {
        (void)nc_tool_change(g_nc_state.pending_tool);
        g_nc_state.pending_tool = -1;
        if (facet_emit_position(sink_flag_rapid, 0.0, first) < 0) return link_sink_failed;
    }
    if (s.connection_mark != 0) {
        (void)nc_mark_connection();
        s.connection_mark = 0;
    }
    if (lp != nullptr && lp->cc_output != 0)
        (void)nc_set_cc_direction(p, s.cc_target, s.link_direction);
    if (s.area_mark != 0) {
        (void)nc_mark_rapid_area();
        s.area_mark = 0;
    } else {
        (void)nc_mark_rapid_xy();
    }
    vec3 across = p;
    across.z = clear_z;
    if (facet_emit_position(sink_flag_rapid, 0.0, across) < 0) return link_sink_failed;
    (void)nc_mark_rapid_down();
    if (p.z + safety < clear_z + link_zero_tol) {
        vec3 above = p;
        above.z = p.z + safety;
        if (facet_emit_position(sink_flag_rapid, offset, above) < 0) return link_sink_failed;
    }
    (void)nc_mark_approach();
    if (facet_emit_position(sink_flag_cut, offset, p) < 0) return link_sink_failed;
    (void)nc_end_part(nc_part_link);
    return 0;
}

namespace {

int facet_report(int number, const char* text, int result) {
    (void)msg_double(link_msg_level, number, text, 0.0);
    return result;
}

// The copy the lift searches drop: half-radius steps, refined to link_lift_step_factor radii.
void facet_lift_copy_settings(model* copy) {
    const double r = copy->tool->radius;
    copy->step_max = r > facet_lift_tiny_radius ? r / 2.0 : facet_lift_tiny_step;
    copy->step_min = std::fmin(link_lift_step_factor * r, copy->step_max);
}

// The corner option of the engines for a smooth link curve, off again on every way out.
struct facet_corner_scope {
    bool on = false;
    void set() {
        (void)contact_corners_set(1);
        on = true;
    }
    ~facet_corner_scope() {
        if (on) (void)contact_corners_set(0);
    }
};

// A vertical macro of the length at p (type 1 approach down to p, type 2 retract up from it),
// sent with the flag. 0, or link_sink_failed.
int facet_vertical_macro(int type, const vec3& p, double length, int flag, const link_params* lp,
                         double tip) {
    macro_params mp = lp->macro;
    mp.approach_kind = macro_kind_vertical;
    mp.retract_kind = macro_kind_vertical;
    if (type == link_macro_approach)
        mp.approach_length = length;
    else
        mp.retract_length = length;
    link_macro_owner mac{macro_build(type, &p, &p, &mp, 0, nullptr, 0, nullptr)};
    if (!mac) return 0;
    return facet_macro_points_emit(tip, flag, mac.get()) < 0 ? link_sink_failed : 0;
}

// The tilted-frame connection: climb clear of the model at the last position and at p, over
// the safety plane, and down the climb at p.
int facet_tilted_connection(vec3 p, const link_params* lp, model* copy, double tip) {
    link_state& s = g_facet_link_state;
    copy->tool->radius = std::fmax(copy->tool->radius, facet_tilted_lift_min_step);
    copy->step_max = copy->step_min = copy->tool->radius;
    double lift = 0.0;
    if (facet_tilted_lift_at(s.last_position, copy, lp, &lift) == 1) {
        const int r = facet_vertical_macro(link_macro_retract, s.last_position, lift, sink_flag_rapid,
                                           lp, tip);
        if (r < 0) return r;
    }
    double up = 0.0;
    const bool raised = facet_tilted_lift_at(p, copy, lp, &up) == 1;
    vec3 top = p;
    if (raised) top.z += up;
    const int r = facet_link_move_via_clearance(top, lp->clearance_height, lp->safety_distance, 0,
                                                tip, lp);
    if (r < 0) return r;
    if (raised) return facet_vertical_macro(link_macro_approach, p, up, sink_flag_cut, lp, tip);
    return 0;
}

// The curve attempt of a direct connection: the smooth link curve (link_mode 2 and above, p and
// q apart) or the straight line, dropped and sent. 1 sent, 0 not, link_sink_failed.
int facet_curve_attempt(vec3 p, vec3 q, const link_params* lp, model* copy, double tip) {
    link_state& s = g_facet_link_state;
    facet_corner_scope corners;
    pcurve_owner curve;
    bool smooth = false;
    if (lp->link_mode >= link_mode_smooth && !near_in_each(p, q, facet_position_tol)) {
        curve.reset(link_curve(&s.last_position, &s.previous_position, &p, &q,
                               lp->link_mode == link_mode_smooth_stepover ? 1 : 0));
        smooth = curve != nullptr;
    }
    if (!curve) curve.reset(pcurve_from_points(&s.last_position, &p));
    if (!curve) return 0;
    if (smooth) {
        corners.set();
        (void)nc_mark_smooth();
    } else {
        (void)nc_mark_infeed();
    }
    const int r = facet_link_path(lp, curve.get(), copy, s.link_direction);
    if (r == link_sink_failed) return r;
    // Only a link path that was sent ends at p's x and y; after a failed one a feed move to p
    // would cut straight through the model, so the caller goes over the safety plane.
    if (r != 1) return 0;
    if (std::fabs(p.z - s.last_position.z) >= link_model_zero(copy) &&
        facet_emit_position(sink_flag_cut, tip, p) < 0)
        return link_sink_failed;
    return 1;
}

}  // namespace

int link_start_point(vec3 p, vec3 q, int direct, const link_params* lp, const model* m) {
    if (lp == nullptr) return link_collision;
    link_state& s = g_facet_link_state;
    const bool known = s.position_known != 0;
    if (!known) direct = 0;
    // last_position means nothing while no position is known, so only a known one ends the
    // call early.
    if (known && near_in_each(s.last_position, p, facet_position_tol)) return 0;
    s.cc_target = q;
    const double tip = link_tip_offset(m);
    // A straight move that would cut into the part goes through the safety plane instead.
    auto via_plane = [&](double z_t, int d) {
        if (d != 0 && known && link_segment_free(s.last_position, p, m) == 0) d = 0;
        const int r = facet_link_move_via_clearance(p, z_t, lp->safety_distance, d, tip, lp);
        return r < 0 ? r : 0;
    };
    const bool pending = tool_change_pending();
    // A pending tool change runs the lift choice even without the infeed check.
    if ((lp->infeed_check == 0 && !pending) || m == nullptr || m->tool == nullptr)
        return via_plane(lp->clearance_height, direct);
    model_clone_owner copy{model_clone(m)};
    if (!copy) return via_plane(lp->clearance_height, direct);
    copy->boundary = nullptr;
    copy->ratio_mode = 0;
    double z_t = lp->clearance_height;
    const bool first_connection =
        !known && (lp->lift_mode == link_lift_highest_mode ||
                   (lp->lift_mode == link_lift_straight_mode && lp->check_start_point != 0));
    if (direct == 0) {
        const bool frames_differ = csys_same() == 0;
        if (known && frames_differ && (pending || lp->lift_mode == 0))
            return facet_tilted_connection(p, lp, copy.get(), tip);
        facet_lift_copy_settings(copy.get());
        if (!pending && lp->lift_mode == link_lift_straight_mode && known) {
            double z_l = 0.0;
            if (facet_link_lift_straight(s.last_position, p, lp, copy.get(), &z_l) < 0)
                return link_sink_failed;
            return via_plane(z_l, 0);
        }
        if (lp->lift_mode == link_lift_highest_mode && known) {
            double lift = 0.0;
            (void)facet_link_lift_highest(s.last_position, p, lp, copy.get(), &lift);
            return via_plane(lp->clearance_height + lift, 0);
        }
        if (first_connection) {
            double lift = 0.0;
            if (lp->check_start_point == 2) {
                const int rr = facet_link_lift_highest(p, p, lp, copy.get(), &lift);
                if (rr < 0) return rr;
                if (lift > link_model_zero(copy.get()))
                    return facet_report(link_msg_start_collision, "* Error startpoint in collision",
                                        link_start_blocked);
            }
            z_t = lp->clearance_height + lift;
        }
        return via_plane(z_t, 0);
    }
    if (lp->infeed_check != 0) {
        const int r = facet_curve_attempt(p, q, lp, copy.get(), tip);
        if (r < 0) return r;
        if (r > 0) return 0;
    }
    return via_plane(z_t, direct);
}

int facet_link_points_emit(double offset, point_list* path) {
    if (path == nullptr || path->count < 2) return 0;
    if (std::fabs(path->points[0].z - g_facet_link_state.last_position.z) >= link_zero_tol &&
        plist_type(path, 1) == pt_type::deleted)
        plist_set_type(path, 1, pt_type::regular);
    for (int i = 1; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::deleted) continue;
        const int r = facet_emit_position(sink_flag_cut, offset, path->points[i]);
        if (r < 0) return r;
    }
    return 0;
}

int facet_macro_points_emit(double offset, int flag, const link_macro* mac) {
    if (mac == nullptr || mac->points == nullptr) return 0;
    if (mac->type == link_macro_approach) {
        for (int i = mac->count - 2; i >= 0; --i)
            if (facet_emit_position(flag, offset, mac->points[i]) < 0) return link_sink_failed;
        return 0;
    }
    for (int i = 1; i < mac->count; ++i)
        if (facet_emit_position(flag, offset, mac->points[i]) < 0) return link_sink_failed;
    return 0;
}

// With project_alt the macro is projected along its guide, and a macro that had to be rebuilt
// or could not be tested marks the slot failed; otherwise engine a lays it onto the model.
int facet_macro_prepare(link_macro_owner mac, macro_slot* slot, const link_params* lp,
                        const model* m) {
    if (slot == nullptr) return 0;
    slot_clear(slot);
    if (mac == nullptr) return 0;
    const int kind = mac->kind;
    const bool coinciding = mac->count > 0 && near_in_each(mac->points[0],
                                                           mac->points[mac->count - 1],
                                                           link_model_zero(m));
    slot->check = (lp != nullptr && lp->infeed_check != 0 && kind != macro_kind_vertical &&
                   kind != macro_kind_path_ramp && !(kind == macro_kind_normal_line && coinciding))
                      ? 1
                      : 0;
    slot->macro = std::move(mac);
    if (slot->check == 0 || m == nullptr || m->tool == nullptr) return 0;
    link_macro* macro = slot->macro.get();
    const bool approach = macro->type == link_macro_approach;
    plist_owner projection;
    if (lp->project_alt != 0) {
        int rebuilt = 0;
        projection.reset(macro_project_along_guide(macro, lp, m, &rebuilt));
        if (rebuilt != 0) slot->failed = 1;
    } else {
        projection.reset(facet_macro_project(m, macro, lp));
    }
    if (projection && approach && projection->count > 0)
        macro->points[0].z = projection->points[projection->count - 1].z;
    const tool_shape& t = *m->tool;
    if (projection && projection->count > 0 &&
        (lp->holder_grid != nullptr ||
         (lp->holder_check == 2 && !holder_shaft_not_wider(t.radius, t.shaft_diameter)))) {
        const int mode = lp->holder_check_mode == link_holder_mode_avoid ? link_holder_mode_avoid : 0;
        const int before = projection->count;
        model* mm = const_cast<model*>(m);
        if (approach) plist_reverse(projection.get());
        (void)(lp->holder_grid != nullptr
                   ? holder_collision_check_avoid(mm, lp, projection.get(), mode, 0.0)
                   : holder_collision_check(mm, lp, projection.get(), mode, 0.0));
        if (approach) plist_reverse(projection.get());
        if (projection->count < before) slot->failed = 1;
    }
    slot->projection = std::move(projection);
    if (approach && (!slot->projection || slot->projection->count == 0))
        (void)approach_fallback_points(lp->macro.approach_length, slot);
    return 0;
}

namespace {

// Sends the slot's projection in place of its macro.
int facet_projection_emit(int direct, macro_slot* slot, const link_params* lp, const model* m) {
    point_list* proj = slot->projection.get();
    // A projection the holder test emptied has no start to connect to: nothing is sent.
    if (proj->count < 1) return 0;
    const bool approach = slot->macro->type == link_macro_approach;
    const double tip = link_tip_offset(m);
    const vec3 first = proj->points[0];
    if (direct >= 0) {
        vec3 toward = first;
        (void)next_distinct_point(proj, 1, &toward, first);
        const int r = link_start_point(first, toward, direct, lp, m);
        if (r < 0) return r;
    }
    if (approach) {
        (void)nc_mark_approach();
        (void)nc_use_macro_start_feed(1);
        if (facet_emit_position(sink_flag_cut, tip, first) < 0) return link_sink_failed;
        if (lp->cc_output != 0) (void)nc_set_cc_side(g_facet_link_state.link_direction);
    } else {
        (void)nc_mark_retract();
        (void)nc_use_macro_end_feed(1);
    }
    const int r = facet_link_points_emit(tip, proj);
    if (approach)
        (void)nc_use_macro_start_feed(0);
    else
        (void)nc_use_macro_end_feed(0);
    if (!approach && lp->cc_output != 0) (void)nc_cc_off();
    return r < 0 ? link_sink_failed : 0;
}

}  // namespace

int facet_macro_emit(int direct, macro_slot* slot, const link_params* lp, const model* m,
                     const vec3* target) {
    if (slot == nullptr || lp == nullptr || slot->macro == nullptr || slot->macro->count < 1)
        return 0;
    const link_macro* mac = slot->macro.get();
    const double tip = link_tip_offset(m);
    if (slot->projection) {
        const int r = facet_projection_emit(direct, slot, lp, m);
        if (r < 0) return r;
    } else if (mac->type == link_macro_approach) {
        const vec3 outer = mac->points[mac->count - 1];
        if (direct >= 0) {
            // Aimed at the macro's next distinct point (the approach runs backwards).
            vec3 toward = outer;
            for (int i = mac->count - 2; i >= 0; --i)
                if (!near_in_each(mac->points[i], outer, facet_position_tol)) {
                    toward = mac->points[i];
                    break;
                }
            const int r = link_start_point(outer, toward, direct, lp, m);
            if (r < 0) return r;
        }
        (void)nc_mark_approach();
        (void)nc_use_macro_start_feed(1);
        if (facet_emit_position(sink_flag_cut, tip, outer) < 0) return link_sink_failed;
        const int r = facet_macro_points_emit(tip, sink_flag_cut, mac);
        (void)nc_use_macro_start_feed(0);
        if (r < 0) return r;
    } else {
        (void)nc_mark_retract();
        (void)nc_use_macro_end_feed(1);
        const int r = facet_macro_points_emit(tip, sink_flag_cut, mac);
        (void)nc_use_macro_end_feed(0);
        if (r < 0) return r;
    }
    if (target != nullptr) {
        // A failing final connection is the caller's failure too, not an earlier success.
        const int c = link_start_point(*target, *target, 1, lp, m);
        if (c < 0) return c;
    }
    return 0;
}

int next_distinct_point(const point_list* path, int index, vec3* out, vec3 p) {
    if (path == nullptr || out == nullptr || index < 0) return 0;
    for (int i = index; i < path->count; ++i)
        if (!near_in_each(path->points[i], p, facet_position_tol)) {
            *out = path->points[i];
            return 1;
        }
    return 0;
}

namespace {

// What one call of link_path_moves carries from run to run.
struct facet_link_call {
    point_list* path;
    const link_params* lp;
    const model* m;
    link_state& s;
    vec3* p;
    int n;
    double tip;
    bool kind8;          // approach kind 8, the path ramp
    bool macros_always;  // approach kind 8 ignores macros_always
    int deferred = 0;
    int last_sent = 0;
    bool marked_seen = false;
    int first_index = -1;  // the call's first run start
    vec3 direction_point{};
    first_run remembered;
};

// Whether the run at st is reached by a direct link (1) or by its macros (0).
int facet_decide_direct(facet_link_call& c, int st, double d) {
    const vec3 out = to_output(c.p[st], c.tip);
    int direct = sink_is_near_last(&out, out_length(d), 1);
    if (c.marked_seen || tool_change_pending()) direct = 0;
    c.s.no_direct_link = 0;
    c.s.link_direction = c.s.retract_direction;
    return direct;
}

// Prepares the retract that the previous run still owes; whether one was built.
bool facet_prepare_owed_retract(facet_link_call& c, int direct, bool first_start) {
    link_state& s = c.s;
    const bool retract_pending = s.retract_pending != 0;
    bool retract_built = false;
    if (retract_pending && s.retract_params.retract_length > link_model_zero(c.m) &&
        (direct == 0 || (s.retract_params.macros_always != 0 && first_start))) {
        link_macro_owner retract{macro_create_link(c.m, link_macro_retract, &s.retract_from,
                                                   &s.retract_before, &s.retract_params,
                                                   s.retract_direction, nullptr, 0, nullptr,
                                                   0.0)};
        retract_built = retract != nullptr;
        (void)facet_macro_prepare(std::move(retract), &g_facet_retract_slot, c.lp, c.m);
    }
    if (retract_pending) sink_event_b(1);
    return retract_built;
}

// A deferred approach reaches the run at the start of the previous call's first run.
void facet_count_deferred(facet_link_call& c, int st, int direct, bool retract_pending) {
    const link_params* lp = c.lp;
    if (direct == 0 && lp->link_to_start != 0 && c.s.first_saved != 0 && retract_pending) {
        ++c.deferred;
        if (c.deferred == 1 && vec3_dist(&c.s.first_start, &c.p[st]) > lp->link_distance)
            c.deferred = 0;
    }
    if (c.kind8 && !earlier_release()) c.deferred = 0;  // the earlier release keeps it
}

// The run reached by a deferred approach becomes the call's first run.
void facet_finish_deferred(facet_link_call& c, int st) {
    plist_classify_z(c.path, c.lp->zclass_mode);
    c.remembered.start = c.p[st];
    c.remembered.next = c.p[st + 1];
    c.deferred = 2;
}

// Prepares the approach of the run at st where one is wanted; whether one was built.
bool facet_prepare_approach(facet_link_call& c, int st, int direct, bool first_start) {
    const link_params* lp = c.lp;
    link_state& s = c.s;
    vec3* p = c.p;
    if (!(st + 1 < c.n && lp->macro.approach_length > link_model_zero(c.m) &&
          (direct == 0 || (c.macros_always && first_start))))
        return false;
    link_macro_owner approach;
    if (c.deferred == 1) {
        approach.reset(macro_create_link(c.m, link_macro_approach, &s.first_start, &s.first_next,
                                         &lp->macro, c.path->direction, nullptr, 0, nullptr,
                                         0.0));
    } else {
        approach.reset(macro_create_link(c.m, link_macro_approach, &p[st], &p[st + 1], &lp->macro,
                                         c.path->direction, c.path, st, nullptr, 0.0));
    }
    const bool approach_built = approach != nullptr;
    (void)facet_macro_prepare(std::move(approach), &g_facet_approach_slot, lp, c.m);
    if (approach_built && c.deferred == 1) {
        if (direct != 0 && p[st].z < s.last_position.z) p[st].z = s.last_position.z;
        facet_finish_deferred(c, st);
    }
    return approach_built;
}

// Sends the prepared retract, or drops both macros where the alternative projection wants a
// direct first link; whether the approach still stands.
bool facet_send_retract(facet_link_call& c, int direct, bool first_start, bool retract_built,
                        bool approach_built, bool retract_pending) {
    const link_params* lp = c.lp;
    if (lp->project_alt != 0 && first_start && lp->macro.macros_always != 0 && direct == 1 &&
        (g_facet_approach_slot.failed != 0 || g_facet_retract_slot.failed != 0)) {
        slot_clear(&g_facet_approach_slot);
        slot_clear(&g_facet_retract_slot);
        approach_built = false;
    } else if (retract_built) {
        // A failed retract does not stop the path: the connection that follows starts
        // where the tool is.
        (void)facet_macro_emit(-1, &g_facet_retract_slot, lp, c.m, nullptr);
        slot_clear(&g_facet_retract_slot);
    }
    if (retract_pending) (void)sink_flush_a();
    (void)sink_flush_b();
    return approach_built;
}

// Reaches the run at st by its approach or, deferred, by the two connections; 0 or the
// failure that ends the call.
int facet_reach_run(facet_link_call& c, int st, int direct, bool approach_built) {
    const link_params* lp = c.lp;
    link_state& s = c.s;
    vec3* p = c.p;
    if (approach_built) {
        s.connection_mark = 1;
        const int r = facet_macro_emit(direct, &g_facet_approach_slot, lp, c.m, nullptr);
        slot_clear(&g_facet_approach_slot);
        return r < 0 ? r : 0;
    }
    if (c.deferred == 1) {
        // Both connections count: a failing one ends the call with its failure.
        const int r1 = link_start_point(s.first_start, s.first_next, direct, lp, c.m);
        if (r1 < 0) return r1;
        const int r2 = link_start_point(p[st], p[st + 1], 1, lp, c.m);
        if (r2 < 0) return r2;
        if (p[st].z < s.last_position.z) p[st].z = s.last_position.z;
        facet_finish_deferred(c, st);
    }
    return 0;
}

// Sends the points of the run after st up to its end; *next is where the scan goes on.
// Returns 0 or the failure that ends the call.
int facet_send_run_points(facet_link_call& c, int st, int* next) {
    const point_list* path = c.path;
    int j = st + 1;
    for (; j < c.n && !is_break(path, j) && plist_type(path, j) != pt_type::fixed; ++j) {
        if (plist_type(path, j) == pt_type::deleted) continue;
        if (facet_emit_position(sink_flag_cut, c.tip, c.p[j]) < 0) return link_sink_failed;
        c.last_sent = j;
    }
    *next = j;
    return 0;
}

// The retract owed from the last point sent; a run that sent nothing leaves it at the last
// point an earlier run of this call sent.
void facet_owe_retract(facet_link_call& c) {
    link_state& s = c.s;
    const vec3* p = c.p;
    const int last = c.last_sent;
    if (last >= 1) {
        s.retract_from = p[last];
        int before = last - 1;
        const double zero = link_model_zero(c.m);
        if (last > 1 && std::fabs(p[before].x - p[last].x) < zero && std::fabs(p[before].y - p[last].y) < zero)
            --before;
        s.retract_before = p[before];
        s.retract_params = c.lp->macro;
        s.retract_pending = 1;
    } else {
        s.retract_pending = 0;
    }
    if (!earlier_release()) s.retract_direction = c.path->direction;
}

}  // namespace

int link_path_moves(point_list* path, const link_params* lp, const model* m) {
    if (path == nullptr || lp == nullptr) return 0;
    link_state& s = g_facet_link_state;
    const bool kind8 = lp->macro.approach_kind == macro_kind_path_ramp;
    facet_link_call c{path, lp, m, s, path->points, path->count, link_tip_offset(m), kind8,
                      lp->macro.macros_always != 0 && !kind8, 0, 0, false, -1, vec3{},
                      first_run{}};
    const int n = c.n;
    vec3* p = c.p;

    double d = lp->link_distance;
    if (s.no_direct_link != 0) d = 0.0;
    if (lp->link_mode == link_mode_none) d = facet_direct_step_factor * lp->facet_link_step;

    int result = link_nothing;
    int i = 0;
    while (i < n) {
        bool marked_sent = false;
        i = next_run_start(path, lp, i, c.tip, &marked_sent);
        if (marked_sent) {
            result = link_sent;
            c.marked_seen = true;
        }
        if (i >= n) break;
        if (plist_break_after(path, i) != 0) {
            ++i;
            continue;
        }

        const int st = i;
        if (c.first_index < 0) c.first_index = st;
        const bool first_start = st == c.first_index;
        if (!c.remembered.saved) {
            c.remembered.saved = true;
            c.remembered.start = p[st];
            c.remembered.next = p[st + 1];
        }

        int direct = facet_decide_direct(c, st, d);
        const bool retract_pending = s.retract_pending != 0;
        const bool retract_built = facet_prepare_owed_retract(c, direct, first_start);
        facet_count_deferred(c, st, direct, retract_pending);
        s.link_direction = path->direction;
        bool approach_built = facet_prepare_approach(c, st, direct, first_start);
        approach_built = facet_send_retract(c, direct, first_start, retract_built,
                                            approach_built, retract_pending);
        if (const int r = facet_reach_run(c, st, direct, approach_built); r < 0) return r;

        if (lp->macro.approach_length > link_model_zero(m)) direct = 1;
        s.connection_mark = 1;
        (void)next_distinct_point(path, st + 1, &c.direction_point, p[st]);
        if (const int r = link_start_point(p[st], c.direction_point, direct, lp, m); r < 0)
            return r;

        sink_event_a(1);
        d = lp->link_distance;
        if ((lp->pass_count > 1 && lp->feed_jump == 1) || lp->link_mode == link_mode_none) d = 0.0;
        (void)nc_mark_path();
        result = link_sent;

        if (const int r = facet_send_run_points(c, st, &i); r < 0) return r;
        facet_owe_retract(c);
    }

    // The earlier release takes the direction word only once the whole list is handled.
    if (earlier_release()) s.retract_direction = path->direction;
    if (c.remembered.saved) {
        s.first_start = c.remembered.start;
        s.first_next = c.remembered.next;
        s.first_saved = 1;
    }
    return result;
}

int facet_job_end_retract(const link_params* lp, const model* m) {
    if (lp == nullptr) return 0;
    link_state& s = g_facet_link_state;
    if (s.retract_pending != 0 && s.retract_params.retract_length > link_model_zero(m)) {
        link_macro_owner retract{macro_create_link(m, link_macro_retract, &s.retract_from,
                                                   &s.retract_before, &s.retract_params,
                                                   s.retract_direction, nullptr, 0, nullptr, 0.0)};
        if (retract != nullptr) {
            (void)facet_macro_prepare(std::move(retract), &g_facet_retract_slot, lp, m);
            const int r = facet_macro_emit(0, &g_facet_retract_slot, lp, m, nullptr);
            slot_clear(&g_facet_retract_slot);
            if (r < 0) return r;
        }
    }

    int r = 0;
    (void)nc_begin_part(nc_part_link_block);
    if (s.position_known != 0) {
        (void)nc_mark_rapid_up();
        if (g_link_state.axes_tilted != 0) {
            // Up to the clearance height, raised by the highest contact under the tool where
            // the lift modes ask for it.
            vec3 top = s.last_position;
            top.z = lp->clearance_height;
            if (m != nullptr && m->tool != nullptr &&
                (lp->lift_mode == link_lift_highest_mode ||
                 (lp->lift_mode == link_lift_straight_mode && lp->check_start_point != 0))) {
                model_clone_owner copy{model_clone(m)};
                if (copy) {
                    copy->boundary = nullptr;
                    copy->ratio_mode = 0;
                    facet_lift_copy_settings(copy.get());
                    double lift = 0.0;
                    // A failed search leaves the plain clearance height.
                    if (facet_link_lift_highest(s.last_position, s.last_position, lp, copy.get(),
                                                &lift) > 0)
                        top.z += lift;
                }
            }
            r = facet_emit_position(sink_flag_rapid, 0.0, top);
        } else {
            s.last_position.z = lp->clearance_height;
            r = sink_move_z(out_length(lp->clearance_height)) < 0 ? link_sink_failed : 0;
        }
        if (s.connection_mark != 0) {
            (void)nc_mark_connection();
            s.connection_mark = 0;
        }
    }
    (void)nc_end_part(nc_part_link_block);
    return r;
}

int link_finish(const link_params* lp, const model* m) {
    link_state& s = g_facet_link_state;
    const bool pending = s.retract_pending != 0;
    const int r = facet_job_end_retract(lp, m);
    if (r < 0) return r;
    if (pending) (void)sink_flush_a();
    s.retract_pending = 0;
    s.position_known = 0;
    return 0;
}

}  // namespace tarnwick
