// Sending approach and retract macros without projecting them onto the model.
#include "paths/infeed.h"

#include "cycle/output/arcout.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "paths/emit.h"
#include "paths/link_check.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/sink.h"

namespace tarnwick {
namespace {

bool reduced_feed_kind(int kind) {
    return kind == macro_kind_helix || kind == macro_kind_path_ramp ||
           kind == macro_kind_closed_ramp;
}

int nc_move_adapter(const vec3* position, int flag) {
    vec3 p = *position;
    return nc_output_move(&p, flag);
}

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
    const point_sink saved = sink_state();
    if (collector) {
        (void)arcout_end();
        (void)sink_callbacks_set(nc_move_adapter, saved.flush_b, saved.flush_a);
    }
    (void)nc_use_macro_start_feed(0);
    nc_select_reduced_feed_now(1);
    const int r = send_approach_points(offset, flag, mac);
    nc_select_reduced_feed_now(0);
    if (collector) {
        (void)sink_callbacks_set(saved.move, saved.flush_b, saved.flush_a);
        (void)arcout_begin();
    }
    return r;
}

// Projection onto the model and the holder test of macros are not built: every macro takes
// the way of infeed_check 0.
int infeed_collision_check(const link_macro* mac, const link_params* lp, const model* m,
                           int direct, const vec3* target) {
    if (mac == nullptr || lp == nullptr || mac->count < 1) return 0;
    link_state& s = g_link_state;
    const double tip = link_tip_offset(m);
    const bool approach = mac->type == link_macro_approach;
    if (approach) {
        const vec3 outer = mac->points[mac->count - 1];
        vec3 start = outer;
        macro_shift_point(mac, &start);
        if (direct >= 0) {
            const int r = link_collision_check(start, start, direct, lp, m);
            if (r < 0) return r;
        }
        (void)nc_mark_approach();
        (void)nc_use_macro_start_feed(1);
        if (emit_tool_position(outer, sink_flag_cut, tip) < 0) return link_sink_failed;
    } else {
        (void)nc_mark_retract();
        (void)nc_use_macro_end_feed(1);
    }
    const int r = macro_points_emit(tip, sink_flag_cut, mac);
    if (r < 0) return r;

    if (approach) {
        (void)nc_use_macro_start_feed(0);
    } else {
        (void)nc_use_macro_end_feed(0);
        vec3 up = s.last_position;
        macro_shift_point(mac, &up);
        if (emit_tool_position(up, sink_flag_cut, tip) < 0) return link_sink_failed;
    }
    if (target != nullptr) {
        vec3 t = *target;
        if (lp->zclass_mode == 2 && t.z < s.last_position.z) t.z = s.last_position.z;
        // A failing final connection is the caller's failure too, not an earlier success.
        const int c = link_collision_check(t, t, 1, lp, m);
        if (c < 0) return c;
    }
    return 0;
}

int helix_approach_blocked(const macro_params* mp, const model*, const link_params* lp,
                           const vec3*) {
    if (mp == nullptr || lp == nullptr) return 0;
    if (lp->helix_check == 0 || mp->approach_kind != macro_kind_helix) return 0;
    // The projection test of the helix circle is not built: the helix stays.
    return 0;
}

}  // namespace tarnwick
