// Sending approach and retract macros without projecting them onto the model.
#include "paths/infeed.h"

#include <cmath>

#include "cycle/base/messages.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"

#include "cycle/output/arcout.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "paths/emit.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_project.h"
#include "paths/sink.h"

namespace tarnwick {
namespace {

// Only asked for approaches: macro_points_emit has already returned for a retract, so a retract of
// these kinds keeps its ordinary feed and output.
bool reduced_feed_kind(int kind) {
    return kind == macro_kind_helix || kind == macro_kind_path_ramp ||
           kind == macro_kind_closed_ramp;
}

// Stands in as the move callback of the sink. nc_output_move takes a pointer to a mutable point,
// so it gets a copy and the sink's position stays untouched.
int nc_move_adapter(const vec3* position, int flag) {
    vec3 p = *position;
    return nc_output_move(&p, flag);
}

// Starts at count - 2 because the outer end, index count - 1, has to be sent by the caller
// beforehand. With four points the order is 2, 1, 0; with a single point nothing is sent. The
// first negative result ends the loop.
int send_approach_points(double offset, int flag, const link_macro* mac) {
    for (int i = mac->count - 2; i >= 0; --i) {
        const int r = emit_tool_position(mac->points[i], flag, offset);
        if (r < 0) return r;
    }
    return 0;
}

}  // namespace

int macro_points_emit(double offset, int flag, const link_macro* mac) {
    if (mac == nullptr || mac->points == nullptr) return 0;
    if (mac->type != link_macro_approach) {
        // Index 0 is skipped, since a retract begins at the path end where the tool already
        // stands.
        for (int i = 1; i < mac->count; ++i) {
            const int r = emit_tool_position(mac->points[i], flag, offset);
            if (r < 0) return r;
        }
        return 0;
    }
    if (!reduced_feed_kind(mac->kind)) return send_approach_points(offset, flag, mac);

    // Ramps and helices run at the reduced feed, straight to the NC output: the line/arc
    // collector would merge them with the path.
    const bool collector = arcout_active() != 0;
    // Copied before the callbacks are replaced, so the same move callback can be put back below.
    // Both flush callbacks stay in force throughout.
    const point_sink saved = sink_state();
    if (collector) {
        (void)arcout_end();
        (void)sink_callbacks_set(nc_move_adapter, saved.flush_b, saved.flush_a);
    }
    (void)nc_use_macro_start_feed(0);
    nc_select_reduced_feed_now(1);
    // The result is held rather than returned at once, because the feed selection, the callbacks
    // and the collector must be restored after a failed point as well.
    const int r = send_approach_points(offset, flag, mac);
    nc_select_reduced_feed_now(0);
    if (collector) {
        (void)sink_callbacks_set(saved.move, saved.flush_b, saved.flush_a);
        (void)arcout_begin();
    }
    return r;
}

namespace {

// Macros that go out as built even with the check on.
bool unchecked_kind(const link_macro* mac, const link_params* lp) {
    const int k = mac->kind;
    if (k == macro_kind_vertical) return true;
    // The two flags work in opposite senses: a helix is exempt with helix_check set, which is also
    // when helix_approach_blocked tests it, while a ramp is exempt with ramp_check clear. Both
    // need a rise tolerance under 0.01, so 0.005 exempts and 0.01 itself does not.
    if (k == macro_kind_helix && lp->helix_check != 0 && lp->infeed_rise_tol < infeed_rise_exempt)
        return true;
    if ((k == macro_kind_path_ramp || k == macro_kind_closed_ramp) && lp->ramp_check == 0 &&
        lp->infeed_rise_tol < infeed_rise_exempt)
        return true;
    // A normal line whose ends agree in x and y is a vertical move in effect, and is treated like
    // the vertical kind.
    if (k == macro_kind_normal_line && mac->count > 0) {
        const vec3& a = mac->points[0];
        const vec3& b = mac->points[mac->count - 1];
        if (std::fabs(a.x - b.x) < macro_zero_tol && std::fabs(a.y - b.y) < macro_zero_tol)
            return true;
    }
    return false;
}

// Approaches use the start feed and retracts the end feed. infeed_collision_check switches the
// same feed off once the macro is out, so both calls must agree on the direction.
void macro_feed(bool approach, int on) {
    if (approach)
        (void)nc_use_macro_start_feed(on);
    else
        (void)nc_use_macro_end_feed(on);
}

// send_projection's answer when the holder test removed every point.
constexpr int infeed_nothing_left = 2;

// The projected macro: connection to its first point, then its points (or its arc). 0,
// infeed_nothing_left, or a negative link code.
int send_projection(const link_macro* mac, point_list* proj, const link_params* lp,
                    const model* m, int direct) {
    link_state& s = g_link_state;
    const bool approach = mac->type == link_macro_approach;
    const double tip = link_tip_offset(m);
    // The projection runs in the order of the move while an approach macro is stored from the path
    // outwards, so the last projected point corresponds to macro point 0. Writing it back makes
    // the approach end exactly on the built point.
    if (approach && mac->kind == macro_kind_target && proj->count > 0)
        proj->points[proj->count - 1] = mac->points[0];
    (void)projection_holder_check(m, lp, proj, mac->type);
    if (lp->macro_fail_fatal != 0 && s.last_link_decision == 0)
        (void)macro_trim_colliding_end(proj, const_cast<model*>(m));
    // Has to come before points[0] is read. The caller then returns 0 without sending the macro or
    // the move to the target.
    if (proj->count == 0) return infeed_nothing_left;
    vec3 first = proj->points[0];
    const double dx = first.x - s.last_position.x, dy = first.y - s.last_position.y,
                 dz = first.z - s.last_position.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    link_path_reduce(proj, lp, m);
    // The last position only counts when it is known. A start 0.015 away needs just the feed
    // switch; one 0.03 away goes through the connection below.
    if (s.position_known != 0 && distance <= infeed_no_connection) {
        macro_feed(approach, 1);
    } else {
        if (approach) macro_shift_point(mac, &first);
        if (direct >= 0) {
            // A direct link is given up when a retract is still owed and the direct way to the
            // shifted start is not free; link_collision_check then gets 0 instead of 1.
            if (lp->link_holder_test != 0 && direct == 1 && s.retract_pending != 0 &&
                direct_link_free(first, m, lp) == 0)
                direct = 0;
            const vec3 next = proj->count > 1 ? proj->points[1] : first;
            const int r = link_collision_check(first, next, direct, lp, m);
            if (r < 0) return r;
        }
        // The connection led to the shifted start, so the true first point of the projection still
        // has to be sent, already at the macro's feed.
        if (approach) {
            (void)nc_mark_approach();
            (void)nc_use_macro_start_feed(1);
            if (emit_tool_position(proj->points[0], sink_flag_cut, tip) < 0)
                return link_sink_failed;
        } else {
            (void)nc_mark_retract();
            (void)nc_use_macro_end_feed(1);
        }
    }
    if (approach && lp->cc_output != 0) {
        (void)nc_set_cc_side(s.link_direction);
        arcout_split_first_set(1);
    }
    int r = 0;
    if (lp->infeed_mode == 1 && mac->arc.mark != macro_arc_none && macro_arc_keep(mac, proj) != 0)
        r = macro_arc_emit(mac, tip, proj);
    else
        r = link_points_emit(tip, proj);
    if (r < 0) return link_sink_failed;
    // The flush comes first, so that moves held by the collector go out before the cc mode is
    // switched off.
    if (!approach && lp->cc_output != 0) {
        (void)arcout_flush();
        (void)nc_cc_off();
    }
    return 0;
}

// The macro as built, without the model check.
int send_unchecked(const link_macro* mac, const link_params* lp, const model* m, int direct) {
    const double tip = link_tip_offset(m);
    if (mac->type == link_macro_approach) {
        const vec3 outer = mac->points[mac->count - 1];
        vec3 start = outer;
        macro_shift_point(mac, &start);
        if (direct >= 0) {
            const int r = link_collision_check(start, start, direct, lp, m);
            if (r < 0) return r;
        }
        (void)nc_mark_approach();
        (void)nc_use_macro_start_feed(1);
        // Sends the outer end that macro_points_emit leaves out: with three points, index 2 goes
        // here and 1 and 0 follow below.
        if (emit_tool_position(outer, sink_flag_cut, tip) < 0) return link_sink_failed;
    } else {
        (void)nc_mark_retract();
        (void)nc_use_macro_end_feed(1);
    }
    const int r = macro_points_emit(tip, sink_flag_cut, mac);
    return r < 0 ? r : 0;
}

}  // namespace

int infeed_collision_check(const link_macro* mac, const link_params* lp, const model* m,
                           int direct, const vec3* target) {
    if (mac == nullptr || lp == nullptr || mac->count < 1) return 0;
    link_state& s = g_link_state;
    const double tip = link_tip_offset(m);
    const bool approach = mac->type == link_macro_approach;
    // Stays false for an exempt macro, with the check off, or when the projection failed without
    // being fatal; each of these ends in send_unchecked.
    bool checked = false;
    if (lp->infeed_check != 0 && m != nullptr && m->tool != nullptr && !unchecked_kind(mac, lp)) {
        plist_owner proj{lp->project_alt != 0 ? macro_project_along_guide(mac, lp, m, nullptr)
                                              : macro_project_on_model(mac, lp, m)};
        if (proj) {
            checked = true;
            const int r = send_projection(mac, proj.get(), lp, m, direct);
            if (r < 0) return r;
            // The holder test left no point to connect to: nothing is sent at all.
            if (r == infeed_nothing_left) return 0;
        } else if (lp->macro_fail_fatal != 0) {
            return link_collision;
        } else {
            (void)msg_double(link_msg_level, infeed_msg_no_memory,
                             "* Warnung: Kein Memory fuer Zustell-Kollisionstest", 0.0);
        }
    }
    if (!checked) {
        const int r = send_unchecked(mac, lp, m, direct);
        if (r < 0) return r;
    }
    macro_feed(approach, 0);
    // A retract gets its shift at the end, measured from the last position sent, where an approach
    // has it before its first point.
    if (!approach) {
        vec3 up = s.last_position;
        macro_shift_point(mac, &up);
        if (emit_tool_position(up, sink_flag_cut, tip) < 0) return link_sink_failed;
    }
    if (target != nullptr) {
        vec3 t = *target;
        // In this mode the move to the target never descends: from z 12 to a target at z 5 it
        // stays at z 12.
        if (lp->zclass_mode == 2 && t.z < s.last_position.z) t.z = s.last_position.z;
        // A failing final connection is the caller's failure too, not an earlier success.
        const int c = link_collision_check(t, t, 1, lp, m);
        if (c < 0) return c;
    }
    return 0;
}

int helix_approach_blocked(const macro_params* mp, const model* m, const link_params* lp,
                           const vec3* p) {
    if (mp == nullptr || lp == nullptr) return 0;
    if (lp->helix_check == 0 || mp->approach_kind != macro_kind_helix) return 0;
    if (m == nullptr || m->tool == nullptr || p == nullptr) return 0;
    // The radius is varied on a copy, so the limit of the loop below still comes from the caller's
    // value.
    macro_params copy = *mp;
    if (helix_test_radius(&copy, lp, m, p) != 0) return 1;
    const double step = 2.0 * m->tool->radius;
    // Smaller helices are tested too, in steps of the tool diameter. With tool radius 5 and plunge
    // radius 25 the step is 10, so 25 is tried first, then 10 and 20. One blocked radius is enough
    // to answer 1. A zero tool radius is kept out of the division.
    if (step > 0.0 && mp->plunge_radius >= step) {
        const int n = static_cast<int>(std::floor(mp->plunge_radius / step));
        for (int i = 1; i <= n; ++i) {
            copy.plunge_radius = i * step;
            if (helix_test_radius(&copy, lp, m, p) != 0) return 1;
        }
    }
    return 0;
}

}  // namespace tarnwick
