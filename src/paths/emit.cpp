// The path emitter and the job end.
#include "paths/emit.h"

#include <cmath>
#include <optional>

#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "cycle/output/arcout.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/plist.h"
#include "models/model.h"
#include "paths/infeed.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/sink.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr vec3 vertical_axis{0.0, 0.0, 1.0};

double out_length(double v) { return comp_scale > 0.0 ? v / comp_scale : v; }

double dist(const vec3& a, const vec3& b) { return vec3_dist(&a, &b); }

vec3 to_output(vec3 p, double offset) {
    p.z -= offset;
    if (csys_ready() != 0) csys_a_to_b(&p);
    return p;
}

bool is_break(const point_list* path, int i) { return plist_type(path, i) == pt_type::break_point; }

// The first two points of the first run of a call and its tool axis.
struct first_run {
    bool saved = false;
    vec3 start{};
    vec3 next{};
    vec3 axis{};
};

// The tool axis of the run at s for the call's axis mode, or null.
const vec3* run_axis(const point_list* path, int s, int axis_mode) {
    if (axis_mode == 1) return path->vectors != nullptr ? &path->vectors[s] : nullptr;
    if (axis_mode == 2) return &g_link_state.fixed_start_axis;
    return nullptr;
}

// The job end's climb in a tilted output frame. Where the lift modes ask for it (lift_mode 2,
// or 1 with the start-point check) the clearance point rises by the highest contact of the tool
// dropped at the last position, searched on a copy with the lift steps; in strict mode a tool
// that rests above the last position there is a collision (message 5501). 0 or link_collision.
int tilted_end_lift(const link_params* lp, const model* m, vec3* top) {
    const bool lifted = lp->lift_mode == link_lift_highest_mode ||
                        (lp->lift_mode == link_lift_straight_mode && lp->check_start_point != 0);
    if (!lifted || m == nullptr || m->tool == nullptr) return 0;
    const model_clone_owner copy{model_clone(m)};
    if (!copy) return 0;  // no copy to search on: the plain clearance height
    copy->boundary = nullptr;
    copy->ratio_mode = 0;
    link_lift_copy_settings(copy.get());
    const vec3 last = g_link_state.last_position;
    if (lp->macro_fail_fatal != 0 && link_strict_drop_collides(copy.get(), last)) {
        (void)msg_double(link_msg_level, link_msg_collision, "* Collision error", 0.0);
        return link_collision;
    }
    double lift = 0.0;
    // A failed search leaves the plain clearance height.
    if (link_lift_highest(last, last, lp, copy.get(), &lift) > 0) top->z += lift;
    return 0;
}

}  // namespace

int emit_tool_position(vec3 p, int flag, double offset) {
    link_state& s = g_link_state;
    const vec3 c = to_output(p, offset);
    if (s.position_known != 0) {
        if (std::fabs(p.x - s.last_position.x) >= link_previous_move_min ||
            std::fabs(p.y - s.last_position.y) >= link_previous_move_min ||
            std::fabs(p.z - s.last_position.z) >= link_previous_move_min)
            s.previous_position = s.last_position;
    } else {
        s.previous_position = p;
    }
    s.last_position = p;
    s.position_known = 1;
    return sink_move(&c, flag);
}

int link_is_direct(double distance, int mode, double offset, vec3 p, const link_params* lp) {
    const link_state& s = g_link_state;
    if (lp != nullptr && s.position_known != 0 && std::fabs(lp->link_max_dz) > link_zero_tol &&
        lp->link_max_dz + link_zero_tol < std::fabs(s.last_position.z - p.z))
        return 0;
    const vec3 c = to_output(p, offset);
    return sink_is_near_last(&c, out_length(distance), mode);
}

int marked_run_emit(const point_list* path, const link_params* lp, int k, double offset) {
    const int n = path->count;
    bool first = true;
    auto send = [&](vec3 p) {
        (void)nc_output_marked_point(to_output(p, offset), first ? 0 : 1);
        first = false;
    };
    int start = k - 1;
    // A run that opens the path or follows a break starts at its own first point: the point
    // before it is a break, or there is none.
    if (k == 0 || is_break(path, k - 1)) {
        start = k;
        const int kind = lp->macro.approach_kind;
        if ((kind == macro_kind_helix || kind == macro_kind_path_ramp) && k + 1 < n) {
            macro_params mp = lp->macro;
            const link_macro_owner mac{macro_build(link_macro_approach, &path->points[k],
                                                   &path->points[k + 1], &mp, path->direction,
                                                   path, k, nullptr)};
            if (mac != nullptr && mac->count >= 2)
                for (int i = mac->count - 2; i >= 0; --i) send(mac->points[i]);
        }
    }
    send(path->points[start]);
    int j = start + 1;
    while (j < n && plist_type(path, j) == pt_type::fixed) send(path->points[j++]);
    if (j < n && !is_break(path, j)) {
        send(path->points[j]);
        return j;
    }
    return j - 1;
}

int next_run_start(const point_list* path, const link_params* lp, int i, double offset,
                   bool* marked_sent) {
    const int n = path->count;
    while (i < n) {
        if (plist_type(path, i) == pt_type::fixed) {
            i = marked_run_emit(path, lp, i, offset);
            *marked_sent = true;
        }
        if (i < n && (is_break(path, i) || plist_type(path, i) == pt_type::deleted)) {
            ++i;
            continue;
        }
        break;
    }
    return i;
}

namespace {

// What one call of emit_path_with_macros carries from run to run.
struct macro_emit_call {
    point_list* path;
    const link_params* lp;
    const model* m;
    link_state& s;
    vec3* p;
    int n;
    double tip;
    int axis_mode;
    int runs_sent = 0;
    int deferred = 0;
    bool marked_seen = false;
    first_run remembered;
};

// Remembers the run at st as the call's first run.
void remember_first_run(macro_emit_call& c, int st) {
    c.remembered.saved = true;
    c.remembered.start = c.p[st];
    c.remembered.next = c.p[st + 1];
    const vec3* ax = run_axis(c.path, st, c.axis_mode);
    c.remembered.axis = ax != nullptr ? *ax : vertical_axis;
}

// Whether the run at st is reached by a direct link (1) or by its macros (0), recorded in the
// link state.
int decide_direct_link(macro_emit_call& c, int st, double d) {
    const link_params* lp = c.lp;
    link_state& s = c.s;
    const vec3* p = c.p;
    int direct = c.marked_seen ? 0 : link_is_direct(d, lp->link_mode, c.tip, p[st], lp);

    if (lp->link_holder_test != 0 && direct == 1 && s.retract_pending != 0 &&
        lp->macro.macros_always == 0) {
        if (direct_link_free(p[st], c.m, lp) == 0) direct = 0;
    } else if (direct == 1 && s.retract_params.macros_always != 0 && s.position_known != 0 &&
               dist(s.last_position, p[st]) < link_same_start_tol) {
        s.retract_params.macros_always = 0;
    }

    s.link_direction = s.retract_direction;
    s.last_link_decision = direct;
    s.no_direct_link = 0;
    // With fixed axes every run after the first is reached by its macros.
    if (c.axis_mode == 2 && c.runs_sent > 0) direct = 0;
    return direct;
}

// Sends the retract that the previous run still owes: 0, or the failure that ends the call.
int send_owed_retract(macro_emit_call& c, int direct) {
    const link_params* lp = c.lp;
    link_state& s = c.s;
    link_macro_owner retract;
    if (s.retract_pending != 0 && s.retract_params.retract_length > link_model_zero(c.m) &&
        (s.retract_params.macros_always != 0 || direct == 0)) {
        if (s.retract_hook != nullptr)
            (void)s.retract_hook(&s.retract_from, &s.retract_before, lp, c.m, &s.retract_params,
                                 nullptr);
        retract.reset(macro_create_link(c.m, link_macro_retract, &s.retract_from,
                                        &s.retract_before, &s.retract_params,
                                        s.retract_direction, nullptr, 0,
                                        c.axis_mode > 0 ? &s.retract_axis : nullptr, 0.0));
        // The earlier release has no strict mode: a missing macro never ends the path.
        if (retract == nullptr && lp->macro_fail_fatal != 0 && !earlier_release()) {
            (void)msg_double(link_msg_level, link_msg_retract_failed,
                             "* Fehler beim Creieren des Retractmacros", 0.0);
            return link_collision;
        }
    }
    if (s.retract_pending != 0) sink_event_b(1);
    if (retract != nullptr) {
        const int r = infeed_collision_check(retract.get(), lp, c.m, -1, nullptr);
        if (r < 0) return r;
    }
    return 0;
}

// A deferred approach reaches the run at the start of the previous call's first run.
void count_deferred_approach(macro_emit_call& c, int st, int direct) {
    const link_params* lp = c.lp;
    const link_state& s = c.s;
    if (direct == 0 && lp->link_to_start != 0 && s.first_saved != 0 && s.retract_pending != 0) {
        ++c.deferred;
        if (c.deferred == 1 && dist(s.first_start, c.p[st]) > lp->link_distance) c.deferred = 0;
    }
}

// The run reached by a deferred approach becomes the call's first run.
void finish_deferred_approach(macro_emit_call& c, int st) {
    link_state& s = c.s;
    if (s.last_position.z > c.p[st].z) c.p[st].z = s.last_position.z;
    plist_classify_z(c.path, c.lp->zclass_mode);
    if (s.start_mark != 0) s.connection_mark = 1;
    remember_first_run(c, st);
    c.deferred = 2;
}

// Builds the approach macro of the run at st, deferred or its own.
link_macro_owner build_run_approach(macro_emit_call& c, int st, macro_params& copy,
                                    int* hook_end) {
    const link_params* lp = c.lp;
    link_state& s = c.s;
    vec3* p = c.p;
    link_macro_owner approach;
    if (c.deferred == 1) {
        if ((s.approach_hook != nullptr &&
             s.approach_hook(&s.first_start, &s.first_next, lp, c.m, &copy, c.path) == 1) ||
            helix_approach_blocked(&copy, c.m, lp, &s.first_start) != 0)
            copy.approach_kind = macro_kind_path_ramp;
        approach.reset(macro_create_link(c.m, link_macro_approach, &s.first_start, &s.first_next,
                                         &copy, c.path->direction, nullptr, 0,
                                         c.axis_mode > 0 ? &s.first_axis : nullptr, 0.0));
        return approach;
    }
    if (s.approach_hook != nullptr) {
        const int h = s.approach_hook(&p[st], &p[st + 1], lp, c.m, &copy, c.path);
        if (h < 0) {
            *hook_end = h;
            return approach;
        }
    }
    if (helix_approach_blocked(&copy, c.m, lp, &p[st]) != 0)
        copy.approach_kind = macro_kind_path_ramp;
    approach.reset(macro_create_link(c.m, link_macro_approach, &p[st], &p[st + 1], &copy,
                                     c.path->direction, c.path, st,
                                     run_axis(c.path, st, c.axis_mode), 0.0));
    if (approach != nullptr && c.axis_mode == 0) approach->tool_axis = vertical_axis;
    return approach;
}

// Reaches the run at st by its approach macro where one is wanted. Sets *reached when the
// macro went out; returns the value that ends the call, if any.
std::optional<int> reach_by_approach(macro_emit_call& c, int st, int direct, bool* reached) {
    const link_params* lp = c.lp;
    link_state& s = c.s;
    if (!((st + 1 < c.n && lp->macro.approach_length > link_model_zero(c.m) &&
           lp->macro.macros_always != 0) ||
          direct == 0))
        return std::nullopt;
    macro_params copy = lp->macro;
    int hook_end = 0;
    link_macro_owner approach = build_run_approach(c, st, copy, &hook_end);
    if (hook_end < 0) return hook_end == -1 ? 0 : hook_end;
    if (approach == nullptr) {
        if (lp->macro_fail_fatal != 0 && !earlier_release() &&
            lp->macro.approach_kind == macro_kind_tangent_arc) {
            (void)msg_double(link_msg_level, link_msg_approach_failed,
                             "* Fehler beim Creieren des Approachmacros", 0.0);
            return link_collision;
        }
        return std::nullopt;
    }
    int r = 0;
    if (c.deferred == 1) {
        r = infeed_collision_check(approach.get(), lp, c.m, direct, &c.p[st]);
        finish_deferred_approach(c, st);
    } else {
        if (s.start_mark != 0) s.connection_mark = 1;
        r = infeed_collision_check(approach.get(), lp, c.m, direct, nullptr);
    }
    if (r < 0) {
        s.retract_params.retract_length = 0.0;
        return r;
    }
    *reached = true;
    return std::nullopt;
}

// Reaches the run at st by a connection checked for collisions: 0, or the failure that ends
// the call.
int reach_by_connection(macro_emit_call& c, int st, int direct) {
    const link_params* lp = c.lp;
    link_state& s = c.s;
    vec3* p = c.p;
    if (c.deferred == 1) {
        // Both connections count: a failing one ends the call with its failure.
        const int r1 = link_collision_check(s.first_start, s.first_next, direct, lp, c.m);
        if (r1 < 0) return r1;
        const int r2 = link_collision_check(p[st], p[st + 1], 1, lp, c.m);
        if (r2 < 0) return r2;
        finish_deferred_approach(c, st);
        return 0;
    }
    if (s.start_mark != 0) s.connection_mark = 1;
    link_params copy = *lp;
    if (copy.link_mode == link_mode_smooth && c.runs_sent > 0) copy.link_mode = link_mode_direct;
    const int r = link_collision_check(p[st], p[st + 1], direct, &copy, c.m);
    return r < 0 ? r : 0;
}

// Sends the points of the run after st up to its end. *next is where the scan goes on, *last
// the last point sent (st when none); returns 0 or the failure that ends the call.
int send_run_points(macro_emit_call& c, int st, int* next, int* last) {
    const link_params* lp = c.lp;
    const point_list* path = c.path;
    int e = st;
    int j = st + 1;
    for (; j < c.n && !is_break(path, j) && plist_type(path, j) != pt_type::fixed; ++j) {
        // The earlier release skips deleted points also under arc output.
        if ((arcout_active() == 0 || earlier_release()) && plist_type(path, j) == pt_type::deleted)
            continue;
        if (lp->reduced_feed_mark != 0 && plist_source(path, j) == pt_source_own_class)
            nc_select_reduced_feed(1);
        const int r = emit_tool_position(c.p[j], c.s.offset_mode != 0 ? sink_flag_rapid
                                                                      : sink_flag_cut,
                                         c.tip);
        if (r < 0) return r;
        e = j;
    }
    *next = j;
    *last = e;
    return 0;
}

// The run ended at e owes its retract to the next one.
void owe_run_retract(macro_emit_call& c, int e) {
    link_state& s = c.s;
    if (e >= 1) {
        s.retract_from = c.p[e];
        s.retract_before = c.p[e - 1];
        if (s.axis_mode == 1 && c.path->vectors != nullptr) s.retract_axis = c.path->vectors[e];
        if (s.axis_mode == 2) s.retract_axis = s.fixed_end_axis;
        s.retract_params = c.lp->macro;
        s.retract_pending = 1;
    } else {
        s.retract_pending = 0;
    }
    s.retract_direction = c.path->direction;
}

}  // namespace

int emit_path_with_macros(point_list* path, const link_params* lp, const model* m) {
    if (path == nullptr || lp == nullptr) return 0;
    link_state& s = g_link_state;
    macro_emit_call c{path, lp, m, s, path->points, path->count, link_tip_offset(m),
                      s.axis_mode, 0, 0, false, first_run{}};
    const int n = c.n;

    double d = (s.no_direct_link != 0 || lp->link_mode < link_mode_direct) ? 0.0 : lp->link_distance;
    int result = 0;
    int i = 0;
    bool first_pass = true;

    while (i < n) {
        if (!first_pass && lp->link_mode == link_mode_first_not_direct) d = lp->link_distance;
        first_pass = false;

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
        if (!c.remembered.saved) remember_first_run(c, st);

        int direct = decide_direct_link(c, st, d);
        result = link_sent;
        if (const int r = send_owed_retract(c, direct); r < 0) return r;

        count_deferred_approach(c, st, direct);
        s.link_direction = path->direction;

        bool reached = false;
        if (const auto end = reach_by_approach(c, st, direct, &reached)) return *end;
        if (!reached) {
            if (const int r = reach_by_connection(c, st, direct); r < 0) return r;
        }

        sink_event_a(1);
        if (s.macro_name_pending != 0) {
            (void)nc_begin_rmat_part(s.macro_name.data());
            s.macro_name_pending = 0;
        }
        d = ((lp->pass_count > 1 && lp->feed_jump == 1) || lp->link_mode == link_mode_none)
                ? 0.0
                : lp->link_distance;
        (void)nc_mark_path();

        int e = st;
        if (const int r = send_run_points(c, st, &i, &e); r < 0) return r;
        owe_run_retract(c, e);
        ++c.runs_sent;
    }

    (void)sink_flush_a();
    if (c.remembered.saved) {
        s.first_start = c.remembered.start;
        s.first_next = c.remembered.next;
        if (s.axis_mode > 0) s.first_axis = c.remembered.axis;
        s.first_saved = 1;
    }
    return result;
}

int emit_job_end(const link_params* lp, const model* m) {
    if (lp == nullptr) return 0;
    link_state& s = g_link_state;
    const bool pending = s.retract_pending != 0;
    if (pending) sink_event_b(1);
    if (s.position_known != 0 && s.axes_tilted != 0 &&
        std::fabs(s.last_position.z - lp->clearance_height) <= link_model_zero(m))
        return 0;

    // The final retract is made with straight point output, never as an arc of mode 2.
    link_params final_lp = *lp;
    if (final_lp.infeed_mode == 2) final_lp.infeed_mode = 1;
    if (pending && s.retract_params.retract_length > link_model_zero(m)) {
        if (s.retract_hook != nullptr)
            (void)s.retract_hook(&s.retract_from, &s.retract_before, &final_lp, m,
                                 &s.retract_params, nullptr);
        const link_macro_owner retract{macro_create_link(
            m, link_macro_retract, &s.retract_from, &s.retract_before, &s.retract_params,
            s.retract_direction, nullptr, 0, s.axis_mode > 0 ? &s.retract_axis : nullptr, 0.0)};
        if (retract != nullptr) {
            const int r = infeed_collision_check(retract.get(), &final_lp, m, -1, nullptr);
            if (r < 0) return r;
        }
    }

    // The earlier release has no job end point.
    if (s.end_point_set != 0 && !earlier_release())
        (void)link_collision_check(s.end_point, s.end_point, 1, lp, m);

    int r = 0;
    (void)nc_begin_part(nc_part_link_block);
    if (s.position_known != 0) {
        (void)nc_mark_rapid_up();
        if (s.axes_tilted != 0) {
            vec3 top = s.last_position;
            top.z = lp->clearance_height;
            r = tilted_end_lift(lp, m, &top);
            if (r == 0) r = emit_tool_position(top, sink_flag_rapid, 0.0);
        } else {
            s.last_position.z = lp->clearance_height;
            r = sink_move_z(out_length(lp->clearance_height));
        }
        if (s.connection_mark != 0) {
            (void)nc_mark_connection();
            s.connection_mark = 0;
        }
    }
    (void)nc_end_part(nc_part_link_block);
    if (r < 0) return r;

    if (pending) (void)sink_flush_a();
    s.retract_pending = 0;
    if (s.keep_position == 0) s.position_known = 0;
    return 0;
}

}  // namespace tarnwick
