// Connection moves: through the safety plane, lifted above the model, or along a link curve
// dropped onto the model.
#include "paths/link_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "contact/curve_contact_path.h"
#include "contact/gouge.h"
#include "contact/holder_check.h"
#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "curves/link_curve.h"
#include "curves/pcurve.h"
#include "cycle/base/messages.h"
#include "geom/plist_reduce.h"
#include "models/model.h"
#include "models/tool_shape.h"

#include "cycle/base/comp_scale.h"
#include "cycle/base/nc_state.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/plist.h"
#include "paths/emit.h"
#include "paths/holder_path_check.h"
#include "paths/link_codes.h"
#include "paths/link_context.h"
#include "paths/link_state.h"
#include "paths/infeed.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/move_samples.h"
#include "paths/sink.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// The tilted-frame move starts this far beside the target when no position is known.
constexpr double link_unknown_start_shift = 0.02;

double out_length(double v) { return comp_scale > 0.0 ? v / comp_scale : v; }

// The tolerance follows the tool, so that a short link at a small scale is tested like the
// same link at any other.
bool at_position(const vec3& p, const model* m) {
    const link_state& s = g_link_state;
    const double r = m != nullptr && m->tool != nullptr ? m->tool->radius : 0.0;
    const double tol = r > 0.0 ? link_at_position_factor * r : link_zero_tol;
    return s.position_known != 0 && std::fabs(s.last_position.x - p.x) < tol &&
           std::fabs(s.last_position.y - p.y) < tol && std::fabs(s.last_position.z - p.z) < tol;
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

double link_engine_clearance(const model* m, int lowered) {
    const double r = m != nullptr && m->tool != nullptr ? m->tool->radius : 0.0;
    double clr = link_clr_factor * r;
    if (lowered != 0 && m != nullptr && m->step_min < link_clr_step_min_below &&
        m->step_min < clr)
        clr = m->step_min;
    // Paths made to a machining tolerance (the installed link context says which) get links
    // that the tool follows no deeper into the model than that tolerance.
    if (const double t = link_context_tolerance(); t > 0.0) clr = std::fmin(clr, context_tolerance_share * t);
    return clr;
}

namespace {

// The engine's clearance for one connection; back to 0 when the connection ends.
struct engine_clearance_scope {
    bool set = false;
    explicit engine_clearance_scope(double clr, bool on) : set(on) {
        if (set) contact_b_clearance_set(clr);
    }
    ~engine_clearance_scope() {
        if (set) contact_b_clearance_set(0.0);
    }
    engine_clearance_scope(const engine_clearance_scope&) = delete;
    engine_clearance_scope& operator=(const engine_clearance_scope&) = delete;
};

// The engine's corner option for the smooth link curves, switched off again on every way out.
struct corner_scope {
    bool on = false;
    void set() {
        (void)contact_corners_set(1);
        on = true;
    }
    ~corner_scope() {
        if (on) (void)contact_corners_set(0);
    }
};

// The profile-contact flag and the tool mode of engine b around one engine call.
struct engine_call_scope {
    int flag = contact_b_flag_get();
    tool_shape shape{};
    int tool_mode = 0;
    explicit engine_call_scope(bool tool_off) {
        (void)contact_b_flag_set(0);
        if (tool_off) {
            tool_mode = contact_tool_get_b(&shape);
            (void)contact_tool_set_b(0, nullptr);
        }
    }
    ~engine_call_scope() {
        (void)contact_tool_set_b(tool_mode, tool_mode != 0 ? &shape : nullptr);
        (void)contact_b_flag_set(flag);
    }
    engine_call_scope(const engine_call_scope&) = delete;
    engine_call_scope& operator=(const engine_call_scope&) = delete;
};

// The tool dropped along the horizontal line a-b on a clone of m, widened by the allowance
// unless that is zero for the cutter; null on failure.
point_list* drop_along_line(const vec3& a, const vec3& b, const model* m, double allowance) {
    model_clone_owner clone{model_clone(m)};
    if (!clone) return nullptr;
    clone->boundary = nullptr;
    clone->ratio_mode = 0;
    if (allowance > link_zero_length(m->tool->radius)) (void)tool_add_allowance(clone.get(), allowance);
    pcurve_owner line{pcurve_from_points(&a, &b)};
    if (!line) return nullptr;
    plist_owner path{plist_new(link_path_capacity(line->end - line->start, clone->step_min), 0)};
    if (!path) return nullptr;
    clone->guide = line.get();
    engine_call_scope engine(false);
    const int r = curve_contact_path_b(clone.get(), path.get());
    clone->guide = nullptr;
    if (r < 0 || path->count == 0) return nullptr;
    return path.release();
}

int report(int number, const char* text, int result) {
    (void)msg_double(link_msg_level, number, text, 0.0);
    return result;
}

}  // namespace

void link_lift_copy_settings(model* copy) {
    const double r = copy->tool->radius;
    copy->step_max = r / 2.0;
    copy->step_min = std::fmin(link_lift_step_factor * r, copy->step_max);
}

bool link_strict_drop_collides(model* m, const vec3& p) {
    vec3 at{};
    return tool_drop_check(m, p, &at) < 0;
}

int link_segment_free(vec3 a, vec3 b, const model* m) {
    if (m == nullptr || m->tool == nullptr) return 1;
    const double r = m->tool->radius;
    const double step = r > 0.0 ? r * link_sweep_step_factor : link_sweep_step_min;
    const double tol = link_engine_clearance(m, 0);
    const vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double n = std::ceil(length / step);
    // A move too long to be tested point by point at this step is not called free.
    if (!(n < static_cast<double>(plist_max_capacity))) return 0;
    const int count = static_cast<int>(n);
    for (int k = 1; k < count; ++k) {
        const double t = k / n;
        const vec3 at{a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
        if (model_rests_above(at, m, at.z + tol)) return 0;
    }
    // Under a machining tolerance the stations above are too far apart for the tool to pass
    // between them within it, and they drop the cutter alone: the move is also tested with the
    // whole vertical tool as closely as the tolerance asks.
    if (const double t = link_context_tolerance(); t > 0.0) return context_move_clear(a, b, m, t);
    return 1;
}

int link_polyline_free(const point_list* path, const model* m, double min_length) {
    if (path == nullptr) return 1;
    for (int i = 1; i < path->count; ++i) {
        const vec3& a = path->points[i - 1];
        const vec3& b = path->points[i];
        if (std::hypot(b.x - a.x, b.y - a.y, b.z - a.z) <= min_length) continue;
        if (link_segment_free(a, b, m) == 0) return 0;
    }
    return 1;
}

namespace {

// One point of a link path, for rebuilding it.
struct path_point {
    double param;
    vec3 p;
    int kind;
    vec3 second;
    int mark;
};

path_point point_at(const point_list* path, int i) {
    return {path->params[i], path->points[i], path->kinds[i],
            path->vectors != nullptr ? path->vectors[i] : path->points[i],
            path->marks != nullptr ? path->marks[i] : 0};
}

// How a link move between two dropped stations is tested for sag: samples close enough that
// the cutter's rounding cannot pass deeper between two of them than link_sag_share of the
// clearance, each resting no higher than the rest of the clearance above the move.
struct sag_test {
    const model* m;
    double clearance;
    double spacing;
    double rim_step;

    explicit sag_test(const model* mm) : m(mm), clearance(link_engine_clearance(mm, 0)) {
        const tool_shape& t = *mm->tool;
        double rho = t.radius;
        if (t.type == tool_type_torus && t.corner > 0.0) rho = std::fmin(rho, t.corner);
        spacing = move_sample_spacing(rho, link_sag_share, clearance);
        rim_step = t.type == tool_type_flat ? link_sag_share * clearance : 0.0;
    }
    // True when the tool rests higher than the allowance above a sample between a and b.
    bool sags(const vec3& a, const vec3& b) const {
        const double len = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
        const double pieces = std::clamp(move_sample_pieces(len, b.z - a.z, spacing, rim_step), 1.0, context_samples_max);
        const int n = static_cast<int>(pieces);
        const double allowed = (1.0 - link_sag_share) * clearance;
        for (int k = 1; k < n; ++k) {
            const double t = static_cast<double>(k) / n;
            const vec3 at{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
            if (model_rests_above(at, m, at.z + allowed)) return true;
        }
        return false;
    }
};

// Appends to out the points that go between a and b: the tool dropped at the middle of a move
// that sags, then each half in turn. False when the budget of new points is used up.
bool sag_split(const sag_test& test, const path_point& a, const path_point& b, int depth, int* budget,
               std::vector<path_point>* out) {
    if (!test.sags(a.p, b.p)) return true;
    if (depth >= link_sag_depth_max || --*budget < 0) return false;
    path_point mid = b;
    mid.param = 0.5 * (a.param + b.param);
    mid.p = vec3{0.5 * (a.p.x + b.p.x), 0.5 * (a.p.y + b.p.y), 0.5 * (a.p.z + b.p.z)};
    vec3 rest = mid.p;
    vec3 contact{};
    if (model_contact_at(&rest, test.m, &contact) != 0) {
        mid.p.z = rest.z;
        mid.second = contact;
    } else {
        mid.second = mid.p;
    }
    mid.kind = pt_kind(pt_type::regular, b.kind & 0xff);
    if (!sag_split(test, a, mid, depth + 1, budget, out)) return false;
    out->push_back(mid);
    return sag_split(test, mid, b, depth + 1, budget, out);
}

}  // namespace

int link_path_sag_refine(point_list* path, const model* m) {
    if (path == nullptr || m == nullptr || m->tool == nullptr || path->count < 2 || path->params == nullptr ||
        path->kinds == nullptr)
        return 1;
    const sag_test test(m);
    if (!(test.spacing > 0.0)) return 1;
    const double long_move = std::fmin(link_sweep_long_factor * m->step_max, m->tool->radius);
    std::vector<path_point> out;
    out.reserve(static_cast<std::size_t>(path->count));
    int budget = link_sag_points_factor * path->count;
    bool inserted = false;
    out.push_back(point_at(path, 0));
    for (int i = 1; i < path->count; ++i) {
        const path_point a = point_at(path, i - 1);
        const path_point b = point_at(path, i);
        const std::size_t before = out.size();
        // Longer moves are tested whole by the caller.
        if (std::hypot(b.p.x - a.p.x, b.p.y - a.p.y, b.p.z - a.p.z) <= long_move &&
            !sag_split(test, a, b, 0, &budget, &out))
            return 0;
        inserted = inserted || out.size() > before;
        out.push_back(b);
    }
    if (!inserted) return 1;
    plist_owner fresh{plist_new(static_cast<std::int32_t>(out.size()), path->vectors != nullptr ? 1 : 0)};
    if (!fresh) return -1;
    fresh->direction = path->direction;
    for (const path_point& q : out)
        if (plist_append(fresh.get(), q.param, &q.p, q.kind, &q.second, q.mark) < 0) return -1;
    std::swap(*path, *fresh);
    return 1;
}

int link_path_moves_free(const point_list* path, const model* m) {
    if (m == nullptr || m->tool == nullptr) return 1;
    // A move within the tool radius lies under the tool at its ends; between them it was
    // refined until it sags no deeper than the clearance (link_path_sag_refine). Under a
    // machining tolerance every move is also tested with the whole tool.
    const double long_move = link_context_tolerance() > 0.0
                                 ? 0.0
                                 : std::fmin(link_sweep_long_factor * m->step_max, m->tool->radius);
    return link_polyline_free(path, m, long_move);
}

int link_lift_straight(vec3 a, vec3 b, const link_params* lp, model* m, double* z) {
    if (lp == nullptr || m == nullptr || m->tool == nullptr || z == nullptr)
        return link_lift_failed;
    const double top = std::fmax(a.z, b.z);
    a.z = b.z = top;
    *z = top;
    const double widen = m->tool->shaft_diameter / 2.0 - m->tool->radius;
    plist_owner path{drop_along_line(a, b, m, widen)};
    if (!path) return link_lift_failed;
    for (int i = 0; i < path->count; ++i)
        *z = std::fmax(*z, path->points[i].z + lp->safety_distance);
    link_types_to_regular(path.get(), pt_type::regular);
    holder_lift_step(path.get(), z, lp, m);
    return 0;
}

int link_lift_highest(vec3 a, vec3 b, const link_params* lp, model* m, double* lift) {
    if (lp == nullptr || m == nullptr || m->tool == nullptr || lift == nullptr)
        return link_lift_failed;
    const double h = lp->clearance_height - lp->safety_distance;
    a.z = b.z = h;
    // The earlier release widens the tool to the shaft as the straight lift does.
    const double widen = earlier_release() ? m->tool->shaft_diameter / 2.0 - m->tool->radius : 0.0;
    plist_owner path{drop_along_line(a, b, m, widen)};
    if (!path) return link_lift_failed;
    if (model_is_empty(m) != 0)
        for (int i = 0; i < path->count; ++i)
            path->points[i].z = std::fmin(path->points[i].z, h);
    double l = 0.0;
    for (int i = 0; i < path->count; ++i) l = std::fmax(l, path->points[i].z - h);
    link_types_to_regular(path.get(), pt_type::regular);
    double top = h + l;
    holder_lift_step(path.get(), &top, lp, m);
    l = std::fmax(top - h - m->tool->tip_offset, 0.0);
    *lift = l;
    return std::fabs(l) >= link_zero_length(m->tool->radius) ? 1 : 0;
}

int guide_rise_find(const profile_curve* c, double tol, vec3* hit, point_list* path) {
    if (c == nullptr || c->heights == nullptr || path == nullptr || path->params == nullptr)
        return 0;
    for (int i = 1; i < path->count; ++i) {
        pt2 at{};
        double h = 0.0;
        if (pcurve_eval(c, path->params[i], &at, &h) < 0) continue;
        if (path->points[i].z > h + tol) {
            if (hit != nullptr) *hit = vec3{at.x, at.y, h};
            return 1;
        }
        path->points[i].z = h;
    }
    return 0;
}

int shaft_contact_path(point_list* path, const model* copy, const link_params* lp, int flags) {
    if (path == nullptr || copy == nullptr || copy->tool == nullptr || copy->guide == nullptr ||
        lp == nullptr)
        return -1;
    const double clr = link_engine_clearance(copy, 1);
    model_clone_owner clone{model_clone(copy)};
    if (!clone) return -1;
    const tool_shape& t = *clone->tool;
    if (t.shaft_diameter > 0.0)
        (void)tool_add_allowance(clone.get(), t.shaft_diameter / 2.0 - t.radius);
    {
        engine_call_scope engine(false);
        if (curve_contact_path_b(clone.get(), path) < 0) return -1;
    }
    const int first = (flags & 1) != 0 ? 1 : 0;
    const int last = path->count - 1 - ((flags & 2) != 0 ? 1 : 0);
    const profile_curve* guide = copy->guide;
    if (lp->holder_check > 0) {
        double tol = clone->step_min;
        if (copy->tool->tip_length > 0.0) tol += copy->tool->tip_length;
        vec3 hit{};
        if (guide_rise_find(guide, tol, &hit, path) != 0) {
            holder_ref_set(hit);
            return -1;
        }
        const tool_shape& own = *copy->tool;
        for (int i = first; i <= last; ++i) {
            const vec3& p = path->points[i];
            if (own.type == tool_type_ball) {
                vec3 near{};
                if (model_grid_nearest(copy, p, own.radius - copy->step_min, &near) != 0) {
                    holder_ref_set(p);
                    return -1;
                }
            } else if (own.type == tool_type_torus) {
                model_clone_owner probe{model_clone(copy)};
                if (!probe) return -1;
                probe->tool->radius -= clr;
                if (triangle_gouge_check(probe.get(), &p) == 0) return -1;
            }
        }
    } else if (guide->heights != nullptr && path->params != nullptr) {
        for (int i = 0; i < path->count; ++i) {
            pt2 at{};
            double h = 0.0;
            if (pcurve_eval(guide, path->params[i], &at, &h) >= 0) path->points[i].z = h;
        }
    }
    return 1;
}

point_list* link_contact_path(const profile_curve* c, const model* m, const link_params* lp) {
    if (c == nullptr || m == nullptr || m->tool == nullptr || lp == nullptr) return nullptr;
    const double length = c->end - c->start;
    plist_owner path{plist_new(link_path_capacity(length, m->step_min), 1)};
    if (!path) return nullptr;
    model_clone_owner copy{model_clone(m)};
    if (!copy) return nullptr;
    copy->guide = const_cast<profile_curve*>(c);
    copy->boundary = nullptr;
    copy->ratio_mode = 0;
    const double cut = link_step_max_cut * copy->step_min;
    if (2.0 * copy->step_max > length && copy->step_max > cut) copy->step_max = cut;
    int r = 0;
    if (lp->macro_fail_fatal == 0) {
        engine_call_scope engine(true);
        r = curve_contact_path_b(copy.get(), path.get()) < 0 ? -1 : 1;
    } else {
        r = shaft_contact_path(path.get(), copy.get(), lp, 0);
    }
    copy->guide = nullptr;
    if (r < 0 || path->count == 0) return nullptr;
    link_types_to_regular(path.get(), pt_type::break_point);
    return path.release();
}

int link_path_test(point_list* path, const profile_curve* c, const link_params* lp, model* m) {
    if (path == nullptr || c == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr)
        return link_lift_failed;
    const double rise = comp_scale * m->step_max * g_link_state.on_model_factor;
    if (path->params != nullptr) {
        for (int i = 1; i < path->count - 1; ++i) {
            pt2 at{};
            double h = 0.0;
            if (pcurve_eval(c, path->params[i], &at, &h) < 0 || c->heights == nullptr) continue;
            if (h + rise < path->points[i].z) return link_lift_failed;
        }
    }
    const tool_shape& t = *m->tool;
    const int mode = lp->holder_check_mode == link_holder_mode_avoid ? link_holder_mode_avoid : 0;
    if (lp->holder_grid != nullptr)
        return holder_collision_check_avoid(m, lp, path, mode, 0.0);
    if (lp->holder_check == 2 && !holder_shaft_not_wider(t.radius, t.shaft_diameter))
        return holder_collision_check(m, lp, path, mode, 0.0);
    return 1;
}

void link_path_reduce(point_list* path, const link_params* lp, const model* m) {
    if (path == nullptr || lp == nullptr || path->kinds == nullptr) return;
    std::vector<std::uint16_t> kinds(path->kinds, path->kinds + path->count);
    (void)plist_reduce(path, lp->reduce_tol_b, lp->reduce_tol_a);
    // A chord stands up to the reduction tolerance off the points it replaces, which the drop
    // put on the model: over a crest it cuts into it. Each chord is tested as a long move is;
    // where it is not free the tested points stay.
    int from = 0;
    for (int i = 1; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::deleted) continue;
        if (i - from > 1 && link_segment_free(path->points[from], path->points[i], m) == 0)
            for (int k = from + 1; k < i; ++k) path->kinds[k] = kinds[static_cast<std::size_t>(k)];
        from = i;
    }
}

int link_path_emit(point_list* path, const link_params* lp, const model* m) {
    if (path == nullptr || lp == nullptr) return link_sink_failed;
    link_path_reduce(path, lp, m);
    if (lp->zclass_mode == 2) plist_classify_z(path, 2);
    (void)nc_use_macro_link_feed(1);
    const int r = link_points_emit(link_tip_offset(m), path);
    (void)nc_use_macro_link_feed(0);
    return r < 0 ? link_sink_failed : 1;
}

namespace {

// The curve attempt: the smooth link curve, then the straight line, dropped on the model and
// sent when the drop stays near the curve. 1 sent, 0 given up, negative on a sink failure.
int link_curve_attempt(const vec3& p, const vec3& q, const link_params* lp, model* copy) {
    link_state& s = g_link_state;
    corner_scope corners;
    for (int k = std::max<int>(lp->link_mode, 0); k > 0; --k) {
        pcurve_owner curve;
        if (k >= 2) {
            const double zero = link_model_zero(copy);
            if (std::fabs(p.x - q.x) < zero && std::fabs(p.y - q.y) < zero && std::fabs(p.z - q.z) < zero)
                continue;
            curve.reset(link_curve(&s.last_position, &s.previous_position, &p, &q,
                                   lp->link_mode == link_mode_smooth_stepover ? 1 : 0));
            if (!curve) continue;
            corners.set();
        } else {
            curve.reset(pcurve_from_points(&s.last_position, &p));
            if (!curve) return 0;
        }
        plist_owner path{link_contact_path(curve.get(), copy, lp)};
        if (!path) continue;
        if (link_path_sag_refine(path.get(), copy) <= 0) continue;
        if (link_path_test(path.get(), curve.get(), lp, copy) < 0) continue;
        // The drop steps along the curve in plan, so a steep link gets moves much longer in
        // space than the engine's step, and a step wider than the tool lets the stations on
        // either side of a thin wall miss it: such moves must not cut the part between their
        // ends.
        if (link_path_moves_free(path.get(), copy) == 0) continue;
        if (k >= 2)
            (void)nc_mark_smooth();
        else
            (void)nc_mark_infeed();
        if (lp->cc_output != 0) (void)nc_set_cc_direction(p, q, s.link_direction);
        const double tip = link_tip_offset(copy);
        if (link_path_emit(path.get(), lp, copy) < 0) return link_sink_failed;
        // The drop ends at its last station, which may stand the trace's tolerance short of
        // the target (in plan, and so in height on a slope): the target is sent when the
        // station differs from it in any coordinate by the cutter's zero.
        const double zero = link_model_zero(copy);
        const vec3& e = s.last_position;
        if ((std::fabs(p.x - e.x) >= zero || std::fabs(p.y - e.y) >= zero || std::fabs(p.z - e.z) >= zero) &&
            emit_tool_position(p, sink_flag_cut, tip) < 0)
            return link_sink_failed;
        return 1;
    }
    return 0;
}

}  // namespace

int tilted_lift_at(vec3 p, model* copy, const link_params* lp, double* lift) {
    if (lift == nullptr) return link_lift_failed;
    *lift = 0.0;
    if (copy == nullptr || copy->tool == nullptr || lp == nullptr) return link_lift_failed;
    const double r = copy->tool->radius;
    if (!(r > 0.0)) return link_lift_failed;
    profile_curve* saved = copy->guide;
    while (p.z + r < copy->box_max.z) {
        vec3 top = p;
        if (g_link_state.axes_tilted == 0 && csys_ready() != 0) {
            csys_a_to_b(&top);
            top.z = lp->clearance_height;
            csys_b_to_a(&top);
        } else {
            top.z = lp->clearance_height;
        }
        int res = 0;
        if (std::hypot(top.x - p.x, top.y - p.y) < link_zero_length(r)) {
            // A vertical climb has no plan length to trace: it is free when the tool dropped
            // at p rests no higher than p.
            vec3 probe = p;
            vec3 contact{};
            res = model_contact_at(&probe, copy, &contact) != 0 &&
                          probe.z > p.z + link_zero_length(r)
                      ? 0
                      : 1;
        } else {
            pcurve_owner climb{pcurve_from_points(&p, &top)};
            if (!climb) return link_lift_failed;
            copy->guide = climb.get();
            {
                engine_call_scope engine(false);
                res = curve_contact_path_b(copy, nullptr);
            }
            copy->guide = saved;
        }
        if (res < 0) return link_lift_failed;
        if (res == 1) break;
        p.z += r;
        *lift += r;
    }
    return std::fabs(*lift) >= link_zero_length(r) ? 1 : 0;
}

namespace {

// A vertical macro of the given length at p, sent as the Part's lift moves: a retract (type 2)
// before the safety-plane move, an approach after it.
int send_lift_macro(int type, const vec3& p, double length, int flag, const link_params* lp,
                    double offset) {
    macro_params mp = lp->macro;
    mp.approach_kind = mp.retract_kind = static_cast<std::int16_t>(macro_kind_vertical);
    if (type == link_macro_approach)
        mp.approach_length = length;
    else
        mp.retract_length = length;
    link_macro_owner mac{macro_build(type, &p, &p, &mp, 0, nullptr, 0, nullptr)};
    if (!mac) return link_sink_failed;
    return macro_points_emit(offset, flag, mac.get());
}

// lift_mode 0 in an output frame that differs from the model's: the tool climbs off the model
// in steps of its radius (at least link_tilted_step_min) at the last position and at p before
// and after the safety-plane move.
int tilted_lift_connect(vec3 p, const link_params* lp, model* copy) {
    link_state& s = g_link_state;
    const double tip = link_tip_offset(copy);
    const double step = std::fmax(copy->tool->radius, link_tilted_step_min);
    if (step > copy->tool->radius) tool_add_radius(copy, step - copy->tool->radius);
    copy->step_max = copy->step_min = copy->tool->radius;
    double lift = 0.0;
    if (tilted_lift_at(s.last_position, copy, lp, &lift) == 1) {
        const int r = send_lift_macro(link_macro_retract, s.last_position, lift, 0, lp, tip);
        if (r < 0) return r;
    }
    double lift_p = 0.0;
    const bool raised = tilted_lift_at(p, copy, lp, &lift_p) == 1;
    vec3 top = p;
    if (raised) top.z += lift_p;
    if (lp->macro_fail_fatal != 0 && link_strict_drop_collides(copy, s.last_position))
        return report(link_msg_collision, "* Collision error", link_collision);
    const int r =
        link_move_via_clearance(top, lp->clearance_height, lp->safety_distance, 0, tip, lp);
    if (r < 0) return r;
    if (raised) {
        const int a = send_lift_macro(link_macro_approach, p, lift_p, sink_flag_cut, lp, tip);
        if (a < 0) return a;
    }
    return 0;
}

}  // namespace

int link_collision_check(vec3 p, vec3 q, int direct, const link_params* lp, const model* m) {
    if (lp == nullptr) return link_collision;
    link_state& s = g_link_state;
    if (at_position(p, m)) return 0;
    s.cc_target = q;
    const double tip = link_tip_offset(m);
    // A straight move that would cut into the part goes through the safety plane instead.
    auto via_plane = [&](double z_t) {
        const int straight = direct != 0 && s.position_known != 0 &&
                                     link_segment_free(s.last_position, p, m) == 0
                                 ? 0
                                 : direct;
        const int r =
            link_move_via_clearance(p, z_t, lp->safety_distance, straight, tip, lp);
        return r < 0 ? r : 0;
    };
    if (lp->infeed_check == 0 || m == nullptr || m->tool == nullptr)
        return via_plane(lp->clearance_height);
    model_clone_owner copy{model_clone(m)};
    if (!copy) return via_plane(lp->clearance_height);
    copy->boundary = nullptr;
    copy->ratio_mode = 0;
    const double clr = link_engine_clearance(m, 1);
    engine_clearance_scope clearance(clr, lp->link_mode == link_mode_smooth);
    double z_t = lp->clearance_height;
    bool curve = direct != 0;
    const bool known = s.position_known != 0;
    const bool strict = lp->macro_fail_fatal != 0;
    if (direct == 0) {
        const double r = copy->tool->radius;
        if (lp->lift_mode == link_lift_straight_mode && known) {
            link_lift_copy_settings(copy.get());
            double z_l = 0.0;
            if (link_lift_straight(s.last_position, p, lp, copy.get(), &z_l) < 0)
                return link_sink_failed;
            if (strict && (link_strict_drop_collides(copy.get(), s.last_position) ||
                           link_strict_drop_collides(copy.get(), p)))
                return report(link_msg_collision, "* Collision error", link_collision);
            const int rr = link_move_via_clearance(p, z_l, lp->safety_distance, 0, tip, lp);
            return rr < 0 ? rr : 0;
        }
        // A shaft narrower than the cutter by more than the cutter's zero length.
        const bool shaft_narrow = 2.0 * r - holder_zero_length(r) > copy->tool->shaft_diameter;
        if (lp->lift_mode == link_lift_highest_mode && known) {
            link_lift_copy_settings(copy.get());
            double lift = 0.0;
            (void)link_lift_highest(s.last_position, p, lp, copy.get(), &lift);
            // No start-point test in the earlier release.
            if (!earlier_release() && strict && shaft_narrow && link_strict_drop_collides(copy.get(), p))
                return report(link_msg_start_collision, "* Error startpoint in collision",
                              link_collision);
            const int rr = link_move_via_clearance(p, lp->clearance_height + lift,
                                                   lp->safety_distance, 0, tip, lp);
            return rr < 0 ? rr : 0;
        }
        if (!known && (lp->lift_mode == link_lift_highest_mode ||
                       (lp->lift_mode == link_lift_straight_mode && lp->check_start_point != 0))) {
            link_lift_copy_settings(copy.get());
            double lift = 0.0;
            // The earlier release has no start-point tests.
            const bool start_tests = !earlier_release();
            if (start_tests && lp->check_start_point == 2) {
                const int rr = link_lift_highest(p, p, lp, copy.get(), &lift);
                if (rr < 0) return rr;
                if (lift > link_zero_length(r))
                    return report(link_msg_start_collision, "* Error startpoint in collision",
                                  link_start_blocked);
            }
            if (start_tests && strict && shaft_narrow && link_strict_drop_collides(copy.get(), p))
                return report(link_msg_start_collision, "* Error startpoint in collision",
                              link_collision);
            z_t = lp->clearance_height + lift;
        }
        if (lp->lift_mode == 0 && known && csys_same() == 0)
            return tilted_lift_connect(p, lp, copy.get());
    }
    if (curve && known) {
        const int r = link_curve_attempt(p, q, lp, copy.get());
        if (r < 0) return r;
        if (r > 0) return 0;
    }
    return via_plane(z_t);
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

int direct_link_free(vec3 p, const model* m, const link_params* lp) {
    if (at_position(p, m)) return 1;
    if (lp == nullptr || lp->infeed_check == 0 || lp->macro_fail_fatal != 0) return 1;
    if (m == nullptr || m->tool == nullptr || g_link_state.position_known == 0) return 1;
    model_clone_owner clone{model_clone(m)};
    if (!clone) return 1;
    clone->boundary = nullptr;
    clone->ratio_mode = 0;
    // The earlier release drops a tool reduced by 0.1 and sets no engine clearance.
    const bool earlier = earlier_release();
    if (earlier) (void)tool_add_allowance(clone.get(), -link_direct_reduce_earlier);
    engine_clearance_scope clearance(link_engine_clearance(m, 1), !earlier);
    pcurve_owner line{pcurve_from_points(&g_link_state.last_position, &p)};
    if (!line) return 1;
    plist_owner path{plist_new(link_direct_test_points, 1)};
    if (!path) return 1;
    const double length = line->end - line->start;
    const double cut = link_step_max_cut * clone->step_min;
    if (2.0 * clone->step_max > length && clone->step_max > cut) clone->step_max = cut;
    clone->guide = line.get();
    int r = 0;
    {
        engine_call_scope engine(false);
        r = curve_contact_path_b(clone.get(), path.get());
    }
    clone->guide = nullptr;
    // A drop that failed did not test the whole link: it is not known to be free.
    if (r < 0) return 0;
    vec3 hit{};
    if (guide_rise_find(line.get(), link_rise_factor * m->tool->radius, &hit, path.get()) != 0) return 0;
    if (link_segment_free(g_link_state.last_position, p, m) == 0) return 0;
    if (lp->holder_check != 0 && lp->holder_check_mode != link_holder_mode_avoid) {
        model* mm = const_cast<model*>(m);
        const int h = lp->holder_grid != nullptr
                          ? holder_collision_check_avoid(mm, lp, path.get(), 0, 0.0)
                          : holder_collision_check(mm, lp, path.get(), 0, 0.0);
        if (h != 1) return 0;
    }
    return 1;
}

std::int32_t link_path_capacity(double length, double step_min) {
    if (!(step_min > 0.0) || !(length >= 0.0)) return plist_max_capacity;
    const double n = std::floor(length / step_min) + link_path_spare;
    return n >= plist_max_capacity ? plist_max_capacity : static_cast<std::int32_t>(n);
}

void link_types_to_regular(point_list* path, pt_type from) {
    for (int i = 0; i < path->count; ++i)
        if (from == pt_type::regular || plist_type(path, i) == from)
            plist_set_type(path, i, pt_type::regular);
}

}  // namespace tarnwick
