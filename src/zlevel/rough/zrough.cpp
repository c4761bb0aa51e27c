// Z-level roughing of one level contour. Each chain of the contour becomes a path at the level
// height; the macro placement of zrough_moves picks clear approach and retract positions, the
// plunge move enters at the plunge point, and with *SPIRAL the contour of the level above is
// held back so that a spiral can descend from it into the new level. The working copy of the
// link parameters collects what the placement found and is stored as the pending retract when
// the level ends.
#include "zlevel/rough/zrough.h"

#include <cmath>
#include <memory>

#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "contact/path_marks.h"
#include "contact/path_refine.h"
#include "contact/raster.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/output/arcout.h"
#include "cycle/output/nc_output.h"
#include "geom/grid.h"
#include "geom/plist_reduce.h"
#include "models/model.h"
#include "paths/emit.h"
#include "paths/link_state.h"
#include "paths/plist_breaks.h"
#include "paths/sink.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zchord.h"
#include "zlevel/rough/zholder.h"
#include "zlevel/rough/zrough_held.h"
#include "zlevel/rough/zrough_moves.h"
#include "zlevel/rough/zspiral.h"

namespace tarnwick {

namespace {

// The line/arc collector in the sink's move slot, and the callbacks it replaced.
struct arc_output {
    // Set while the collector sits in the sink. arcs_begin and arcs_end both test it, so a second
    // begin or an end without a begin changes nothing.
    bool on = false;
    point_sink saved{};
};

// Adapts the sink's pointer argument to the reference that arcout_point_hook takes.
int arcout_move(const vec3* position, int flag) { return arcout_point_hook(*position, flag); }

// Does nothing when arc output is switched off. If arcout_begin fails, the saved callbacks go back
// at once and the moves run on as plain lines.
void arcs_begin(arc_output* a) {
    if (a->on || zfin_settings_get()->generate_arcs == 0) return;
    // Saved before the exchange, since the new callback set reuses the old flush functions and
    // arcs_end restores from this copy.
    a->saved = sink_state();
    (void)sink_callbacks_set(arcout_move, a->saved.flush_b, a->saved.flush_a);
    a->on = arcout_begin() == 0;
    if (!a->on) (void)sink_callbacks_set(a->saved.move, a->saved.flush_b, a->saved.flush_a);
}

void arcs_end(arc_output* a) {
    if (!a->on) return;
    (void)arcout_end();
    (void)sink_callbacks_set(a->saved.move, a->saved.flush_b, a->saved.flush_a);
    a->on = false;
}

// Sends nothing when no reference point has been recorded.
void send_holder_reference() {
    vec3 p{};
    if (holder_ref_get(&p) != 0) (void)nc_output_point(p);
}

void holder_messages() {
    (void)msg_long(9, zrough_msg_holder, zrough_msg_holder_text, 0);
    (void)msg_long(9, zrough_msg_stop, zrough_msg_stop_text, 0);
}

// A model without a tool counts as radius 0, which turns the lengths derived from the radius into
// 0.
double tool_radius(const model* m) { return m->tool != nullptr ? m->tool->radius : 0.0; }

// Holder data and grid, once a run; -1 when the set-up fails.
int holder_setup(link_params* lp, model* m) {
    // The grid pointer stays in the caller's link parameters, so later levels leave here. With
    // holder_check 2 no grid is made and later calls come past this line, but wcoll is 0 by then
    // and the data set-up is not repeated.
    if (lp->holder_check == 0 || lp->holder_grid != nullptr) return 1;
    zfin_settings& s = *zfin_settings_get();
    double cell = 1.0;
    int r = 1;
    if (s.wcoll != 0) {
        if (s.holder_3df[0] == '\0' && s.head_3df[0] == '\0')
            r = holder_check_setup(m, lp->geom, 1.0, 0.0);
        else
            r = holder_check_setup_files(m, lp->geom, s.aufmass, s.holder_3df.data(), s.head_3df.data(),
                                         s.holder_kvx.data(), s.head_kvx.data(), s.holder_clearance,
                                         s.head_clearance);
        s.wcoll = 0;
        cell = 0.0;
    }
    // A grid that cannot be made is no failure: lp->holder_grid stays null and the next call tries
    // again. The return value reflects the data set-up alone.
    if (lp->holder_check != 2) {
        g_zlevel_state.holder_grid.reset(hgrid_new(cell, m->box_min, m->box_max));
        if (g_zlevel_state.holder_grid != nullptr) {
            (void)raster_lines_project(g_zlevel_state.holder_grid.get(), m);  // an empty grid tests nothing
            // The module state owns the grid and the link parameters borrow it, so the pointer is
            // good until zrough_level_reset or the next reset of the owner.
            lp->holder_grid = g_zlevel_state.holder_grid.get();
        }
    }
    return r < 0 ? -1 : 1;
}

// Emits the held contour as a plain pass of its own before the current one; -1 on failure.
int emit_held(point_list* held, link_params* wc, model* wm, double closing) {
    // An empty contour or one already machined needs no pass and counts as success.
    if (held->count == 0 || g_zlevel_state.level.held_state != zrough_held_open) return 1;
    // Copied first, because path_check_holder_collision may cut the path short and empties it once
    // it is out.
    const vec3 end = held->points[held->count - 1];
    if (path_check_holder_collision(held, wc, wm, closing) < 0) return -1;
    wc->macro.macros_always = 1;
    g_zlevel_state.level.last_end = end;
    g_zlevel_state.level.held_state = zrough_held_machined;
    return 1;
}

// The spiral step of a chain; -1 ends the level with a failure.
int spiral_step(point_list* work, const link_params* lp, link_params* wc, model* wm, int chains) {
    // Two cases: a contour compatible with the held one is reached by a spiral and held open for
    // the next level; otherwise the held contour is finished by itself and the new one takes its
    // place. Without the work lists the path simply goes out unchanged.
    const zfin_settings& s = *zfin_settings_get();
    zrough_state* st = zrough_state_get();
    point_list* held = st->held;
    point_list* scratch = st->spiral;
    if (held == nullptr || scratch == nullptr) return 1;
    // Serves both as the ramp of the spiral and as the length of the held contour that emit_held
    // puts out. With connect_factor 0.5 and radius 6 it is 2 * 0.5 * 6 = 6.
    const double ramp = 2.0 * s.connect_factor * tool_radius(wm);
    if (spiral_contours_compatible(work, held, s.vertzustel, chains) == 1) {
        // The spiral is written into work, so scratch keeps the plain contour. It is needed twice
        // below: to restore work when the spiral fails and to become the next held contour.
        if (path_copy_closed(work, scratch) < 0) return -1;
        bool ok = spiral_between_levels(wm, scratch, held, work, &g_zlevel_state.level.last_end, ramp) == 1;
        // The spiral gets its own collision check when spiral_side is 0. The markers are off
        // during that check and must come back on whatever its result, because the switch is
        // module state.
        if (ok && s.spiral_side == 0) {
            spiral_markers_set(0);
            ok = path_collision_check(work, wm, comp_scale * zfin_precision() * 7.5) > 0;
            spiral_markers_set(1);
        }
        if (ok) {
            (void)plist_reduce(work, s.step_max, s.step_min);
        } else {
            // Without a usable spiral the held contour goes out first, then work gets its plain
            // contour back and is emitted by the caller.
            if (emit_held(held, wc, wm, ramp) < 0) return -1;
            if (path_copy_closed(scratch, work) < 0) return -1;
        }
        // The plain contour is held, not the spiral, so that the next level descends from the true
        // shape. Its start is moved next to the end of the path that leads to it.
        if (path_copy_closed(scratch, held) < 0) return -1;
        if (work->count > 0 && contour_start_at_nearest(held, &work->points[work->count - 1]) < 0) return -1;
        // Open means a pass is still owed: the next incompatible chain or
        // zrough_close_held_contour emits it.
        g_zlevel_state.level.held_state = zrough_held_open;
        return 1;
    }
    // The held contour must be out before it is overwritten below. It takes the caller's retract
    // kind, since the working copy may carry one from an earlier chain.
    if (held->count > 0 && g_zlevel_state.level.held_state == zrough_held_open) {
        wc->macro.retract_kind = lp->macro.retract_kind;
        if (emit_held(held, wc, wm, ramp) < 0) return -1;
    }
    if (path_copy_closed(work, held) < 0) return -1;
    // The new contour goes out in full as work, so the held copy merely serves as the start for a
    // later spiral and must not be emitted again.
    g_zlevel_state.level.held_state = zrough_held_machined;
    return 1;
}

// Carries what the placement found in mc over to the working copy wc. Kinds other than the
// fallback and the rotated one leave wc as it was. It reads held_state, so it has to run after
// spiral_step.
void take_macro_results(point_list* work, const link_params* lp, macro_params* mc, link_params* wc, model* wm) {
    const zfin_settings& s = *zfin_settings_get();
    if (mc->approach_kind == zrough_fallback_kind) {
        // Machined here means the chain is a full pass and not a spiral, so the macros are placed
        // again for a closed contour, starting from the caller's values instead of the earlier
        // result.
        if (s.spiral != 0 && g_zlevel_state.level.held_state == zrough_held_machined) {
            link_params again = *lp;
            (void)zrough_place_macros(work, &again, wm, zrough_macros_closed);  // the kinds are read below
            *mc = again.macro;
        }
        wc->macro.approach_kind = mc->approach_kind;
        wc->macro.approach_length = mc->approach_length;
        wc->macro.retract_kind = mc->retract_kind;
        // With the fallback kind the length field carries an angle in degrees; 90 becomes about
        // 1.571 rad.
        wc->macro.approach_angle = wc->macro.approach_length * zrough_deg_to_rad;
    }
    // Approach and retract are tested separately, because the placement may have rotated one and
    // kept the other.
    if (mc->approach_kind == zrough_rotate_kind) {
        wc->macro.approach_kind = zrough_rotate_kind;
        wc->macro.approach_length = mc->approach_length;
        wc->macro.approach_start_angle = mc->approach_start_angle;
        wc->macro.approach_angle = mc->approach_angle;
    }
    if (mc->retract_kind == zrough_rotate_kind) {
        wc->macro.retract_kind = zrough_rotate_kind;
        wc->macro.retract_length = mc->retract_length;
        wc->macro.retract_end_angle = mc->retract_end_angle;
        wc->macro.retract_angle = mc->retract_angle;
    }
}

}  // namespace

zrough_level_state* zrough_level_state_get() { return &g_zlevel_state.level; }

// Frees the holder grid as well, so link parameters that still point at it must not be used for a
// holder check afterwards.
void zrough_level_reset() {
    g_zlevel_state.level = zrough_level_state{};
    g_zlevel_state.holder_grid.reset();
}

// Turns a chain into a point list at height z with the running length as parameter: segments of 3
// and 4 give parameters 0, 3 and 7. Each segment contributes its end point with its own attribute;
// the start point shares the attribute of the first segment. A null or empty chain leaves an empty
// list and returns 0, which chain_path takes as a chain to skip.
int zrough_chain_to_plist(const chain* c, point_list* list, double z) {
    if (list == nullptr) return -1;
    list->count = 0;
    if (c == nullptr || c->count <= 0) return 0;
    const vec3 zero{0, 0, 0};
    const vec3 first{c->segments[0].x1, c->segments[0].y1, z};
    const vec3* a0 = c->attributes != nullptr ? &c->attributes[0] : &zero;
    if (plist_append(list, 0.0, &first, 1, a0, 1) < 0) return -1;
    double length = 0.0;
    for (int i = 0; i < c->count; ++i) {
        const seg2& s = c->segments[i];
        const double d = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
        // A segment of nearly no length would give two points with practically the same parameter,
        // so it adds neither a point nor length.
        if (d < zrough_zero_tol) continue;
        length += d;
        const vec3 p{s.x2, s.y2, z};
        const vec3* a = c->attributes != nullptr ? &c->attributes[i] : &zero;
        if (plist_append(list, length, &p, 1, a, 1) < 0) return -1;
    }
    return 0;
}

// Halves segments that reach the step, once per call: with step 3 a segment of 10 becomes two of
// 5. A step near 0 switches the splitting off. The loop reads the count anew because the list
// grows under it.
int zrough_split_long_segments(double step, point_list* list) {
    if (step < zrough_zero_tol) return 0;
    if (list == nullptr) return -1;
    for (int i = 0; i + 1 < list->count; ++i) {
        // Next to a break point there is no continuous segment, so nothing is inserted there.
        if (plist_type(list, i) == pt_type::break_point || plist_type(list, i + 1) == pt_type::break_point)
            continue;
        const vec3& a = list->points[i];
        const vec3& b = list->points[i + 1];
        const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        if (len < step + zrough_zero_tol) continue;
        const vec3 mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
        vec3 second = mid;
        // Without a vector array the midpoint itself is passed as a filler for the vector
        // argument.
        if (list->vectors != nullptr) {
            const vec3& u = list->vectors[i];
            const vec3& v = list->vectors[i + 1];
            second = vec3{(u.x + v.x) / 2.0, (u.y + v.y) / 2.0, (u.z + v.z) / 2.0};
        }
        const double param = (list->params[i] + list->params[i + 1]) / 2.0;
        // The mean parameter puts the new point between its neighbours. The references a and b may
        // be stale after the insertion and are not read again.
        if (plist_insert_sorted(list, param, &mid, 1, &second, 1) < 0) return -1;
        ++i;  // go on behind the old end point
    }
    return 1;
}

// Emits a whole path with the pending macros, or just its first stretch when closing is above 0.
// Returns 1 and empties the path on success, 0 for a null or empty path, zrough_stopped for a
// holder collision or output result -4, and -1 for other failures. After a failure the path keeps
// its points.
int path_check_holder_collision(point_list* path, const link_params* lp, model* m, double closing) {
    const zfin_settings& s = *zfin_settings_get();
    if (path == nullptr || path->count == 0) return 0;
    (void)plist_reduce(path, s.step_max, s.step_min);
    arc_output arcs;
    arcs_begin(&arcs);
    link_params local = *lp;
    // Replaces the macros copied from lp with the pending ones; lp's own macros matter below for
    // the retract kind alone.
    macro_params_get(&local.macro);
    if (local.macro.approach_kind == zrough_fallback_kind)
        local.macro.approach_angle = local.macro.approach_length * zrough_deg_to_rad;
    // Checks the path at full length, before it is cut below. The result is looked at after the
    // emission, so a colliding path still goes out before the stop is reported.
    const int hres = zrough_holder_check(m, &local, path);
    if (closing > zrough_zero_tol) {
        (void)plist_insert_at_param(path, closing, m->step_min);  // an existing point will do
        // Drops what lies beyond closing. With closing 5, parameters 0, 2, 4, 7 and a step_min
        // below 1, a point is inserted at 5 and 7 is cut off, leaving 0, 2, 4, 5. Starting at 2
        // keeps at least two points.
        for (int i = 2; i < path->count; ++i) {
            if (path->params[i] > closing + zrough_zero_tol) {
                path->count = i;
                break;
            }
        }
    }
    // The retract has to fit the end of the path as it is now, so this follows the cut. The
    // pending macros change when the placement succeeds; otherwise the path goes out with lp's
    // retract kind all the same.
    if (local.macro.retract_kind != lp->macro.retract_kind) {
        local.macro.retract_kind = lp->macro.retract_kind;
        if (zrough_place_macros(path, &local, m, zrough_macros_retract) == zrough_macros_placed)
            macro_params_set(&local.macro);
    }
    if (zchord_refine(m, path, s.precision, zchord_mode::level) < 0) {
        arcs_end(&arcs);
        return -1;
    }
    const int rc = emit_path_with_macros(path, &local, m);
    macro_pending_option_set(1);
    arcs_end(&arcs);
    if (rc < 0 || hres < 0) {
        if (rc == -4 || hres < 0) {
            send_holder_reference();
            return zrough_stopped;
        }
        return -1;
    }
    // Emptied so that a second call finds nothing left to emit.
    path->count = 0;
    return 1;
}

int zrough_close_held_contour(const link_params* lp, model* m, double closing) {
    point_list* held = zrough_state_get()->held;
    if (held == nullptr || held->count == 0 || g_zlevel_state.level.held_state != zrough_held_open) return 0;
    // Marked before the emission, so a failed pass is not attempted again by a later call.
    g_zlevel_state.level.held_state = zrough_held_machined;
    return path_check_holder_collision(held, lp, m, closing);
}

namespace {

// A stage of one chain's pass ends the level's chain walk with its negative code, skips the
// chain, or lets the pass go on.
constexpr int level_pass_next = 1;
constexpr int level_pass_skip = 0;

// What every chain's pass of one level shares: the caller's link parameters, the working copy
// of them with the macros of the level, the model and its working clone.
struct level_pass {
    // A reference to the module settings, because plunge_at_point may switch zustell_ok off for
    // the later stages and levels.
    zfin_settings& s;
    zrough_state* st;
    link_params* lp;
    // Lives through the whole level: what one chain leaves here, such as its retract, is the
    // starting state of the next.
    link_params wc;
    model* m;
    model* wm;
    point_list* work;
    double z;
    int chains;  // the chains of the level
    pt2 start;
};

// The first chain is the one nearest to the last tool position, the plunge point, or the end
// of the level before (*CLIP_SORT).
pt2 level_start(const zfin_settings& s, const zrough_state* st) {
    vec3 last{};
    // In the finishing pass with a plunge point the last position is passed over, so that the
    // chain nearest to the plunge point comes first.
    if (last_tool_position(&last) != 0 && (s.zustell_ok == 0 || s.finish_pass < 2)) return pt2{last.x, last.y};
    if (s.zustell_ok != 0) return st->plunge;
    if (s.clip_sort != 0) return pt2{g_zlevel_state.level.last_end.x, g_zlevel_state.level.last_end.y};
    return pt2{0.0, 0.0};
}

// Chain k as the work path, its segments split to the longest step, and its approach and
// retract macros placed.
int chain_path(level_pass& p, const chain* c, link_params& mc) {
    const zfin_settings& s = p.s;
    point_list* work = p.work;
    if (zrough_chain_to_plist(c, work, p.z) < 0) return -1;
    if (work->count == 0) return level_pass_skip;
    work->direction = s.seite == 1 ? 1 : -1;

    // The macro mode is settled in steps and the later ones win: closed by default, retract for
    // slope mode or the fallback kind, open for a spiral, and closed again below when the contour
    // cannot be joined to the held one.
    int mode = zrough_macros_closed;
    if (s.slope_mode != 0 || p.lp->macro.approach_kind == zrough_fallback_kind) mode = zrough_macros_retract;
    else if (s.spiral != 0) mode = zrough_macros_open;
    if (s.slope_mode == 0 && s.generate_arcs == 0 &&
        zrough_split_long_segments(p.m->step_max > 0.0 ? p.m->step_max : model_step_max_default, work) < 0)
        return -1;
    if (s.spiral != 0 && spiral_contours_compatible(work, p.st->held, s.vertzustel, p.chains) == 0)
        mode = zrough_macros_closed;

    // With *ZCONDITION set no placement runs, and the 1 lets the chain go on.
    int placed = 1;
    if (s.zcondition == 0) {
        placed = zrough_place_macros(work, &mc, p.wm, mode);
        if (placed == zrough_macros_no_retract) {
            p.wc.macro.approach_kind = mc.macro.approach_kind;
            p.wc.macro.retract_kind = mc.macro.retract_kind;
            p.wc.macro.approach_length = mc.macro.approach_length;
        }
    }
    // With cc_output the fallback kind is refused even when the placement succeeded. That case and
    // a placement of 0 return zrough_no_macro; a negative placement alone returns -1.
    const bool fallback_out = p.wc.cc_output != 0 && p.wc.macro.approach_kind == zrough_fallback_kind;
    if (fallback_out || placed <= 0) {
        (void)msg_long(9, zrough_msg_macro, zrough_msg_macro_text, 0);
        return placed < 0 && !fallback_out ? -1 : zrough_no_macro;
    }
    return level_pass_next;
}

// The plunge at the plunge point (*ZUSTELL_OK) when the path starts there and the tool comes
// from above or from nowhere known.
int plunge_at_point(level_pass& p, const link_params& mc, double* depth, bool* plunged) {
    zfin_settings& s = p.s;
    vec3 known_pos{};
    const bool known = last_tool_position(&known_pos) != 0;
    *depth = 0.0;
    *plunged = false;
    if ((mc.macro.macros_always != 0 || !known) && s.finish_pass == 2 && s.zustell_ok != 0 &&
        std::hypot(p.st->plunge.x - p.start.x, p.st->plunge.y - p.start.y) < zrough_plunge_near) {
        // The drop from the tool to the path start: from 20 down to 12 gives 8. An unknown or
        // lower position leaves it at 0.
        if (known && known_pos.z > p.work->points[0].z) *depth = known_pos.z - p.work->points[0].z;
        const int r = zrough_plunge_move(&p.st->plunge, p.work, &p.wc, p.wm, *depth);
        if (r < 0) return -1;
        if (r == 0) {
            (void)msg_long(9, zrough_msg_plunge, zrough_msg_plunge_text, 0);
            return zrough_plunge_collides;
        }
        *plunged = true;
        // Set in the shared working copy, so it holds for the later chains of the level too.
        p.wc.macro.approach_distance = 0.0;
        // Takes effect at once: shape_path and emit_level_path of this same chain already see the
        // plunge point as off.
        if (s.plunge_once != 0) s.zustell_ok = 0;
    }
    return level_pass_next;
}

// *XCOLL_CHECK: false when a colliding path stops the level (*XCOLL_STOP).
bool collision_allows(const level_pass& p) {
    const zfin_settings& s = p.s;
    // A result of 0 or below counts as a collision. Without *XCOLL_STOP it is reported and the
    // path goes out regardless.
    if (s.xcoll_check != 0 && path_collision_check(p.work, p.wm, s.coll_tolerance) <= 0) {
        if (s.xcoll_stop != 0) {
            (void)msg_long(9, zrough_msg_stop_collision, zrough_msg_stop_collision_text, 0);
            return false;
        }
        (void)msg_long(9, zrough_msg_collision, zrough_msg_collision_text, 0);
    }
    return true;
}

// Slope marks, point reduction and the spiral step down to this level.
int shape_path(level_pass& p) {
    const zfin_settings& s = p.s;
    // The gaps closed here arise from the slope marks, so the marks come first. With
    // slope_connect_factor 0.5 and radius 6 the gap limit is 6. The start is moved only without a
    // plunge point, which would otherwise lose its place on the path.
    if (s.slope_mode == 1) {
        (void)plist_mark_by_slope(p.wm->tool, p.work, s.slope_angle, -1);
        (void)plist_close_short_gaps(p.work, 2.0 * s.slope_connect_factor * tool_radius(p.m));
        if (s.zustell_ok == 0) (void)plist_rotate_closed_start(p.work);
    }
    (void)plist_reduce(p.work, s.step_max, s.step_min);
    // Comes after the reduction, because the contour held for the next level is copied from work
    // as it stands here.
    if (s.spiral != 0 && spiral_step(p.work, p.lp, &p.wc, p.wm, p.chains) < 0) return -1;
    return level_pass_next;
}

// The path through the stock, holder and backdraft checks out to the moves, or into the
// holder-collision store; *rc is what the output returned.
int emit_level_path(level_pass& p, link_params& mc, bool plunged, double depth, int* rc) {
    const zfin_settings& s = p.s;
    point_list* work = p.work;
    const link_params* lp = p.lp;
    arc_output arcs;
    // From here on every way out must call arcs_end, or the collector would stay in the sink.
    arcs_begin(&arcs);
    take_macro_results(work, lp, &mc.macro, &p.wc, p.wm);
    // Taken before the reversal, so it is the end in contour order.
    if (work->count > 0) g_zlevel_state.level.last_end = work->points[work->count - 1];
    if (g_zlevel_state.level.reverse == 1) plist_reverse(work);

    if (p.st->stock != nullptr) {
        (void)path_mark_collisions(work, p.st->stock, 0, 0);
        // When the stock marking leaves nothing but breaks there is nothing to cut: the chain is
        // skipped and the reverse toggle stays as it was.
        if (plist_all_breaks(work) != 0) {
            work->count = 0;
            arcs_end(&arcs);
            return level_pass_skip;
        }
    }
    int hres = 1;
    if (lp->holder_check != 0) {
        // The holder is tested at the points, so the path is filled up to the holder spacing
        // first.
        if (plist_densify(work, zrough_holder_spacing(p.m)) < 0) {
            arcs_end(&arcs);
            return -1;
        }
        if (s.zcondition == 0) hres = zrough_holder_check(p.wm, lp, work);
    }
    if (s.backdraft != 0) {
        (void)path_offset_by_normals(work, p.wm);
        (void)plist_reduce(work, s.step_max, s.step_min);
        if (lp->holder_check != 0) (void)plist_reduce(work, s.step_max, s.step_min);
    }

    int r = 0;
    // The exact opposite of the condition that holdercoll_storing describes. The two must stay in
    // step, since holdercoll_store_path emits at once when storing is off.
    if ((s.slope_mode == 0 || s.lauf == 1) && s.clip_sort == 0) {
        // Its level moves kept on the contour (a stored path is refined as it goes out).
        if (zchord_refine(p.wm, work, s.precision, zchord_mode::level) < 0) {
            arcs_end(&arcs);
            return -1;
        }
        r = emit_path_with_macros(work, &p.wc, p.wm);
        if (r >= 0 && s.zustell_ok != 0 && s.end_is_plunge != 0)
            r = zrough_return_to_plunge(&p.st->plunge, work, &p.wc, p.wm, plunged ? depth : 0.0);
    } else {
        r = holdercoll_store_path(work, &p.wc, p.wm);
        // Goes with the item stored just before; anything stored in between would receive these
        // macros instead.
        holdercoll_set_last_info(&p.wc);
    }
    if (r == -4 || r == -2 || hres < 0) {
        if (r == -2) holder_messages();
        // The sink gets its own callbacks back before the reference point is sent.
        arcs_end(&arcs);
        send_holder_reference();
        return zrough_stopped;
    }
    if (r < 0) {
        arcs_end(&arcs);
        return -1;
    }
    // Takes back the 1 that emit_held may have set, so it lasts for one chain.
    if (s.spiral != 0) p.wc.macro.macros_always = 0;
    // With *LAUF 2 directly emitted paths alternate: forward, reversed, forward. The toggle is
    // module state and carries on into the next level.
    if (s.lauf == 2 && s.slope_mode == 0 && s.clip_sort == 0) g_zlevel_state.level.reverse ^= 1;
    arcs_end(&arcs);
    *rc = r;
    return level_pass_next;
}

// One chain's pass: level_pass_next, level_pass_skip, zrough_collision_stop when a collision
// stops the level, or a negative code that ends it.
int chain_pass(level_pass& p, const chain* c) {
    // A fresh copy for each chain, so one chain's placement does not leak into the next; what
    // should last is copied to p.wc.
    link_params mc = *p.lp;
    if (const int r = chain_path(p, c, mc); r != level_pass_next) return r;
    double depth = 0.0;
    bool plunged = false;
    if (const int r = plunge_at_point(p, mc, &depth, &plunged); r != level_pass_next) return r;
    // Checked before shape_path, so a stop leaves the held contour untouched.
    if (!collision_allows(p)) return zrough_collision_stop;
    if (const int r = shape_path(p); r != level_pass_next) return r;
    int rc = 0;
    if (const int r = emit_level_path(p, mc, plunged, depth, &rc); r != level_pass_next) return r;
    // Kept for the pending macros stored at the end of the level. An output result of 2 then
    // overrides the kind, so that line must stay last.
    p.wc.macro.retract_length = mc.macro.retract_length;
    p.wc.macro.retract_kind = mc.macro.retract_kind;
    if (rc == 2) p.wc.macro.retract_kind = 0;
    return level_pass_next;
}

}  // namespace

// Returns 0 when the level is done or has no usable contour, zrough_collision_stop after a
// collision stop, and a negative code on failure. Besides emitting, it writes the plunge height
// and the holder grid into lp and loads the stock model on first need.
int zrough_level(point_list* work, link_params* lp, model* m, const pkont3d* profile) {
    zfin_settings& s = *zfin_settings_get();
    zrough_state* st = zrough_state_get();
    if (work == nullptr || lp == nullptr || m == nullptr) return -1;
    if (holder_setup(lp, m) < 0) return -1;
    if (st->stock == nullptr && s.finish_pass == 2 && s.stock_3df[0] != '\0') {
        st->stock = model_new_from_file(s.stock_3df.data(), m);
        contact_dir_strict_set(1);
    }
    model_clone_owner wm{model_clone(m)};
    if (wm == nullptr) return -1;

    const double level_step = s.vertzustel;
    // Must be set before the level pass copies *lp, or the working copy would miss it.
    lp->macro.plunge_height = level_step;
    level_pass p{s, st, lp, *lp, m, wm.get(), work, 0.0, 0, pt2{0.0, 0.0}};
    if (p.wc.macro.approach_kind == zrough_fallback_kind)
        p.wc.macro.approach_angle = p.wc.macro.approach_length * zrough_deg_to_rad;
    if (s.finish_pass < 2) {
        p.wc.macro.retract_kind = 0;
        p.wc.macro.retract_length = level_step;
    }
    if (profile == nullptr || profile->count < 2) return 0;
    // The whole level takes its height from the first segment.
    p.z = profile->segments[0].z1;
    chainset_owner set{chainset_new(p.z, zrough_chain_capacity, zrough_chain_segments)};
    if (set == nullptr || chainset_from_contours(set.get(), profile) < 0) {
        (void)msg_long(9, zrough_msg_no_memory, zrough_msg_no_memory_text, 0);
        return -1;
    }
    // With clip_factor 0.5 and radius 4, pieces shorter than 4 are dropped.
    if (s.bound_strategy == 1) (void)zfin_drop_short_pieces(set.get(), 2.0 * s.clip_factor * tool_radius(m));

    p.start = level_start(s, st);
    int result = 0;
    // The start stays the same for the whole level, so chains are chosen by their distance from it
    // and not from the end of the previous path.
    for (int k = chainset_nearest_chain(set.get(), p.start); k >= 0; k = chainset_nearest_chain(set.get(), p.start)) {
        p.chains = set->count;
        const int r = chain_pass(p, &set->chains[k]);
        if (r == zrough_collision_stop) {
            result = zrough_collision_stop;
            break;
        }
        // A failure leaves the pending macros as they were, whereas a collision stop still stores
        // them below.
        if (r < 0) return r;
        if (r == level_pass_skip) continue;
        // With a plunge point that is used again at each level, the first chain that is not
        // skipped ends the level.
        if (s.zustell_ok != 0 && s.finish_pass == 2 && s.plunge_once == 0) break;
    }

    macro_params stored = p.wc.macro;
    if (s.end_is_plunge != 0) stored.retract_length = 0.0;
    macro_params_set(&stored);
    return result;
}

// Empties pieces shorter than min_length but leaves them in the set; chain_path later skips them
// as empty. A length of exactly min_length stays. The sum stops once it exceeds the limit, which
// is enough for the comparison. A null set or a limit near 0 changes nothing.
int zfin_drop_short_pieces(chainset* set, double min_length) {
    if (set == nullptr || std::fabs(min_length) < zfin_short_piece_off) return 1;
    for (std::int32_t i = 0; i < set->count; ++i) {
        chain& c = set->chains[i];
        if (c.active == 0) continue;
        double length = 0.0;
        for (std::int32_t k = 0; k < c.count && length <= min_length; ++k)
            length += std::hypot(c.segments[k].x2 - c.segments[k].x1, c.segments[k].y2 - c.segments[k].y1);
        if (length < min_length) c.count = 0;
    }
    return 1;
}

}  // namespace tarnwick
