// The holder collision checks of whole paths. The shank test walks the path once, skipping
// breaks and marked points, so a second check of a marked path only tests what is left; the
// check mode decides whether a collision cuts the path, marks the rest and stops the output,
// or marks every colliding zone. Marked zones are then widened and short gaps filled, and the
// path is reduced.
#include "paths/holder_path_check.h"

#include <cmath>

#include "contact/holder_body.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_output.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist_reduce.h"
#include "paths/link_codes.h"
#include "paths/macro.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

void reduce(point_list* path, const link_params* lp) {
    // The reduction only marks points as deleted; a failure leaves the path as it is.
    (void)plist_reduce(path, lp->reduce_tol_b, lp->reduce_tol_a);
}

void widen_and_fill(model* m, const link_params* lp, point_list* path, double widening) {
    holder_zone_widen(path, widening, m->tool->radius);
    holder_zone_fill(path, m->tool->radius);
    reduce(path, lp);
}

// Common start of both checks: the mode stored (1 counts as 0), the open top set, type 3
// reset. True when the output was stopped earlier in mode 2, with every point marked.
bool begin_check(point_list* path, int* mode) {
    if (*mode == holder_mode_cut_too) *mode = holder_mode_cut;
    holder_check_mode_set(*mode);
    holder_infinite_top_set(1);
    holder_reset_deleted(path);
    if (*mode == holder_mode_stop && holder_ref_get(nullptr) != 0) {
        holder_mark_rest(path, 0);
        return true;
    }
    return false;
}

void report_stop() {
    if (holder_check_quiet() == 0) {
        (void)msg_double(holder_msg_level, holder_msg_collision, holder_msg_collision_text, 0.0);
        vec3 ref{};
        if (holder_ref_get(&ref) != 0) {
            (void)nc_output_point(ref);
            holder_ref_set(ref);
        }
    }
}

void report_once() {
    if (holder_reported() == 0 && holder_check_quiet() == 0) {
        (void)msg_double(holder_msg_level, holder_msg_collision, holder_msg_collision_text, 0.0);
        holder_reported_set(1);
    }
}

}  // namespace

int holder_path_shank_check(point_list* path, model* m) {
    if (path == nullptr || m == nullptr || m->tool == nullptr) return holder_free;
    model_contact_select(m, 0);
    const tool_shape& tool = *m->tool;
    const bool forced = holder_check_forced() != 0;
    const double zero = holder_zero_length(tool.radius);
    const bool no_tip = std::fabs(tool.tip_length) < zero;
    // The earlier release skips a path only for a missing tip, and tests the neck only when
    // forced, as a flat cutter of half the shaft diameter.
    const bool earlier = earlier_release();
    if (earlier) {
        if (!forced && no_tip) return holder_free;
    } else {
        if (!forced && no_tip && 2.0 * tool.radius + zero > tool.shaft_diameter) return holder_free;
        // A cutter radius counts as zero beside the shaft's.
        const bool no_radius = std::fabs(tool.radius) <= holder_zero_factor * 0.5 * std::fabs(tool.shaft_diameter);
        if (no_radius && m->parts == nullptr) return holder_free;
        const bool sharp = tool.type == tool_type_flat ||
                           (tool.type == tool_type_torus && std::fabs(tool.corner) < zero);
        if (!forced && no_tip && sharp) return holder_free;
    }
    const bool neck_test = !earlier || forced;

    tool_shape shaft_tool = holder_shaft_form(tool);
    tool_shape neck_tool = holder_neck_form(tool, earlier ? tool.shaft_diameter / 2.0 : tool.radius);
    model shaft = *m;
    model neck = *m;
    shaft.tool = &shaft_tool;
    neck.tool = &neck_tool;
    const int mode = holder_check_mode();
    int result = holder_free;
    for (int i = 0; i < path->count; ++i) {
        if (holder_is_break(path, i) || holder_is_marked(path, i)) continue;
        const vec3 p = path->points[i];
        vec3 contact{};
        int rc = tool_drop_check(&shaft, p, &contact);
        if (rc > 0 && neck_test) rc = tool_drop_check(&neck, {p.x, p.y, p.z + tool.tip_length}, &contact);
        if (rc > 0) continue;
        plist_set_type(path, i, holder_marked);
        macro_retract_plain_set(1);
        switch (mode) {
            case holder_mode_cut:
                path->count = i;
                holder_ref_set(contact);
                return holder_hit;
            case holder_mode_stop:
                holder_mark_rest(path, i);
                holder_ref_set(contact);
                return holder_hit;
            case holder_mode_mark:
                holder_ref_set(contact);
                result = holder_hit;
                break;
            case holder_mode_lift:
                holder_ref_set(contact);
                path->count = i;
                return holder_hit;
            default:
                break;  // the point stays marked
        }
    }
    return result;
}

int holder_collision_check(model* m, const link_params* lp, point_list* path, int mode, double widening) {
    if (m == nullptr || m->tool == nullptr || lp == nullptr || path == nullptr) return holder_free;
    const tool_shape& tool = *m->tool;
    if (holder_check_forced() == 0 && holder_shaft_not_wider(tool.radius, tool.shaft_diameter)) return holder_free;
    if (begin_check(path, &mode)) return holder_marked_result;
    if (holder_path_shank_check(path, m) == holder_free) {
        reduce(path, lp);
        return holder_free;
    }
    switch (mode) {
        case holder_mode_cut:
            widen_and_fill(m, lp, path, widening);
            return holder_hit;
        case holder_mode_stop:
            report_stop();
            widen_and_fill(m, lp, path, widening);
            return holder_marked_result;
        case holder_mode_mark:
            report_once();
            widen_and_fill(m, lp, path, widening);
            return holder_marked_result;
        default:
            reduce(path, lp);
            return holder_marked_result;
    }
}

int holder_collision_check_avoid(model* m, const link_params* lp, point_list* path, int mode,
                                 double widening) {
    if (m == nullptr || m->tool == nullptr || lp == nullptr || path == nullptr) return holder_free;
    const tool_shape& tool = *m->tool;
    if (begin_check(path, &mode)) return holder_marked_result;
    const int body = holder_path_body_check(path, lp->holder_grid, lp->geom, 0);
    // The earlier release skips the shank tests of a tapered tool, reduces every free path and
    // leaves the retract flag of the macro builders alone.
    const bool earlier = earlier_release();
    const bool shank_wanted = (holder_check_forced() != 0 || 2.0 * tool.radius < tool.shaft_diameter) &&
                              !(earlier && tool.tapered != 0);
    const int shank = shank_wanted ? holder_path_shank_check(path, m) : holder_free;
    if (body == holder_free && shank == holder_free) {
        if (earlier || holder_check_no_reduce() == 0) reduce(path, lp);
        return holder_free;
    }
    if (!earlier && (mode == holder_mode_cut || mode == holder_mode_stop)) macro_retract_plain_set(1);
    switch (mode) {
        case holder_mode_cut:
        case holder_mode_lift:
            widen_and_fill(m, lp, path, widening);
            return holder_hit;
        case holder_mode_stop:
            report_stop();
            widen_and_fill(m, lp, path, widening);
            return holder_marked_result;
        case holder_mode_mark:
            report_once();
            widen_and_fill(m, lp, path, widening);
            return holder_marked_result;
        default:
            reduce(path, lp);
            return holder_marked_result;
    }
}

void holder_lift_step(point_list* path, double* z, const link_params* lp, model* m) {
    if (lp->holder_grid == nullptr || lp->holder_check <= 0) return;
    for (int i = 0; i < path->count; ++i) path->points[i].z = *z;
    // The lift the avoiding check finds is measured from the lift that stands, which stays.
    const double saved = holder_lift_get();
    holder_check_no_reduce_set(1);
    (void)holder_collision_check_avoid(m, lp, path, link_holder_mode_avoid, 0.0);
    holder_check_no_reduce_set(0);
    *z += holder_lift_get() - saved;
    holder_lift_set(saved);
}

}  // namespace tarnwick
