// Connection moves without the model check.
#include "paths/link_check.h"

#include <cmath>

#include "cycle/base/comp_scale.h"
#include "cycle/base/nc_state.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/plist.h"
#include "paths/emit.h"
#include "paths/link_codes.h"
#include "paths/link_state.h"
#include "paths/sink.h"

namespace tarnwick {
namespace {

// The tilted-frame move starts this far beside the target when no position is known.
constexpr double link_unknown_start_shift = 0.02;

double out_length(double v) { return comp_scale > 0.0 ? v / comp_scale : v; }

bool at_position(const vec3& p) {
    const link_state& s = g_link_state;
    return s.position_known != 0 && std::fabs(s.last_position.x - p.x) < link_at_position_tol &&
           std::fabs(s.last_position.y - p.y) < link_at_position_tol &&
           std::fabs(s.last_position.z - p.z) < link_at_position_tol;
}

// The move as an explicit link block, for output frames whose Z axis differs from the model's.
int move_via_clearance_tilted(vec3 p, double clear_z, double safety, double offset,
                              const link_params* lp) {
    link_state& s = g_link_state;
    (void)nc_begin_part(nc_part_link);
    (void)nc_mark_rapid_up();
    const double plane_offset = s.offset_mode != 0 ? offset : 0.0;
    vec3 first{};
    if (s.position_known != 0) {
        first = s.last_position;
    } else {
        clear_z += clearance_plane_offset() * comp_scale;
        first = p;
        first.x += link_unknown_start_shift;
    }
    first.z = clear_z;
    if (emit_tool_position(first, sink_flag_rapid, plane_offset) < 0) return link_sink_failed;
    if (s.connection_mark != 0) {
        (void)nc_mark_connection();
        s.connection_mark = 0;
    }
    if (lp->cc_output != 0) (void)nc_set_cc_direction(p, s.cc_target, s.link_direction);
    if (s.area_mark != 0) {
        (void)nc_mark_rapid_area();
        s.area_mark = 0;
    } else {
        (void)nc_mark_rapid_xy();
    }
    vec3 across = p;
    across.z = clear_z;
    if (emit_tool_position(across, sink_flag_rapid, plane_offset) < 0) return link_sink_failed;
    (void)nc_mark_rapid_down();
    if (p.z + safety < clear_z - link_zero_tol) {
        vec3 above = p;
        above.z = p.z + safety;
        if (emit_tool_position(above, sink_flag_rapid, offset) < 0) return link_sink_failed;
    }
    (void)nc_mark_approach();
    if (emit_tool_position(p, sink_flag_cut, offset) < 0) return link_sink_failed;
    (void)nc_end_part(nc_part_link);
    return 0;
}

}  // namespace

double link_tip_offset(const model* m) {
    return m != nullptr && m->tool != nullptr ? m->tool->tip_offset : 0.0;
}

int link_move_via_clearance(vec3 p, double clear_z, double safety, int direct, double offset,
                            const link_params* lp) {
    link_state& s = g_link_state;
    if (s.axes_tilted != 0) return move_via_clearance_tilted(p, clear_z, safety, offset, lp);
    vec3 c = p;
    c.z -= offset;
    if (csys_ready() != 0) csys_a_to_b(&c);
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
    return sink_move_via_z(&c, out_length(clear_z), out_length(safety), direct) < 0
               ? link_sink_failed
               : 0;
}

// The model check of connections (the smooth and dropped link curves and the lifts above the
// model) is not built: every connection takes the way of infeed_check 0.
int link_collision_check(vec3 p, vec3 q, int direct, const link_params* lp, const model* m) {
    if (lp == nullptr) return link_collision;
    if (at_position(p)) return 0;
    g_link_state.cc_target = q;
    const int r = link_move_via_clearance(p, lp->clearance_height, lp->safety_distance, direct,
                                          link_tip_offset(m), lp);
    return r < 0 ? r : 0;
}

int link_points_emit(double offset, point_list* path) {
    if (path == nullptr || path->count < 2) return 0;
    if (std::fabs(path->points[0].z - g_link_state.last_position.z) >= link_zero_tol &&
        plist_type(path, 1) == pt_type::deleted)
        plist_set_type(path, 1, pt_type::regular);
    for (int i = 1; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::deleted) continue;
        const int r = emit_tool_position(path->points[i], sink_flag_cut, offset);
        if (r < 0) return r;
    }
    return 0;
}

int direct_link_free(vec3 p, const model*, const link_params* lp) {
    if (at_position(p)) return 1;
    if (lp == nullptr || lp->infeed_check == 0 || lp->macro_fail_fatal != 0) return 1;
    // The drop along the straight link is not built; the link counts as free, as it does
    // without the model check.
    return 1;
}

}  // namespace tarnwick
