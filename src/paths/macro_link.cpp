// The macro choice: the settings are copied, adapted to the surface normal when asked, and the
// macro is built from them.
#include "paths/macro_link.h"

#include <cmath>
#include <cstdint>

#include "contact/model_contact.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/tool_shape.h"
#include "paths/link_context.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "platform/platform.h"

namespace tarnwick {

int model_contact_at(vec3* p, const model* m, vec3* contact) {
    if (p == nullptr || m == nullptr || m->tool == nullptr) return 0;
    model* mm = const_cast<model*>(m);
    model_contact_select(mm, 0);
    vec3 probe{p->x, p->y, m->z_bottom};
    vec3 hit{};
    std::int32_t kind = 0;
    if (model_contact_point(mm, &probe, &hit, &kind) <= 0) return 0;
    p->z = probe.z;
    if (contact != nullptr) *contact = hit;
    return 1;
}

double model_verdict_start(const model* m, double verdict) {
    const double floor = m->z_bottom;
    if (m->kind != model_kind_triangles || m->parts != nullptr || m->tool == nullptr) return floor;
    const double top = m->tool->radius + m->box_max.z;
    return verdict > floor && verdict < top ? verdict : floor;
}

bool model_rests_above(const vec3& p, const model* m, double verdict) {
    if (m == nullptr || m->tool == nullptr) return false;
    model* mm = const_cast<model*>(m);
    model_contact_select(mm, 0);
    vec3 probe{p.x, p.y, model_verdict_start(m, verdict)};
    vec3 hit{};
    std::int32_t kind = 0;
    return model_contact_point(mm, &probe, &hit, &kind) > 0 && probe.z > verdict;
}

namespace {

constexpr int macro_kind_ramp_plain = 5;
constexpr int macro_kind_arc_plain = 3;
// The surface probe is enlarged by this fraction of the tool radius, at most adapt_probe_max.
constexpr double adapt_probe_factor = 0.1;
constexpr double adapt_probe_max = 0.5;

// The unit vector from the model point under from to from, or false when there is none.
bool adapt_contact_at(const model* m, const vec3& from, vec3* axis) {
    model_clone_owner clone{model_clone(m)};
    if (!clone || clone->tool == nullptr) return false;
    (void)tool_add_allowance(clone.get(),
                             std::fmin(adapt_probe_max, adapt_probe_factor * clone->tool->radius));
    vec3 probe = from;
    vec3 contact{};
    if (model_contact_at(&probe, clone.get(), &contact) == 0) return false;
    contact.z += from.z - probe.z;
    const vec3 d{from.x - contact.x, from.y - contact.y, from.z - contact.z};
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len < macro_zero_tol) return false;
    *axis = vec3{d.x / len, d.y / len, d.z / len};
    return true;
}

}  // namespace

link_macro* macro_create_link(const model* m, int type, const vec3* from, const vec3* to,
                              const macro_params* mp, int direction, const point_list* path,
                              int index, const vec3* axis, double value) {
    if (from == nullptr || to == nullptr || mp == nullptr) return nullptr;
    macro_params copy = *mp;
    link_state& s = g_link_state;
    // The earlier release has no link contexts.
    const link_context* ctx = earlier_release() ? nullptr : s.active_context;
    if (ctx != nullptr && m != nullptr) {
        const bool on = type == link_macro_approach ? ctx->approach.enabled != 0
                                                    : ctx->retract.enabled != 0;
        if (on)
            return link_context_macro(ctx, m, type, from, to, mp, direction, path, index, value);
    }
    int a = s.macro_adapt;
    std::int16_t& kind = type == link_macro_approach ? copy.approach_kind : copy.retract_kind;
    if (type == link_macro_retract) {
        if (s.adapt_keep_one != 0) a = 1;
        if (s.adapt_skip_next != 0) a = 0;
        if (kind == macro_kind_vertical && s.adapt_plain_retract != 0) a = 0;
    }
    s.adapt_keep_one = 0;
    s.adapt_skip_next = 0;
    vec3 normal{};
    const vec3* use_axis = axis;
    if (a == 1 && m != nullptr) {
        if (kind == macro_kind_vertical || kind == macro_kind_ramp_plain)
            kind = macro_kind_normal_line;
        else if (kind == macro_kind_vertical_arc || kind == macro_kind_arc_plain)
            kind = macro_kind_normal_arc;
        if (kind == macro_kind_normal_line || kind == macro_kind_normal_arc) {
            if (adapt_contact_at(m, *from, &normal))
                use_axis = &normal;
            else
                copy = *mp;
        }
    }
    return macro_build(type, from, to, &copy, direction, path, index, use_axis);
}

namespace {

bool near3(const vec3& a, const vec3& b, double tol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
}

// Appends path points from i on up to the next one of the loop's end kind (or the path end),
// leaving out points that repeat the last collected one, or up to the point that closes the
// loop. The index of the last point taken, or
// -1 when an append fails.
int append_run(const point_list* path, int i, point_list* loop, double* length) {
    for (; i < path->count; ++i) {
        const vec3& p = path->points[i];
        if (loop->count > 0) {
            const vec3& last = loop->points[loop->count - 1];
            if (near3(p, last, macro_zero_tol)) {
                if (plist_source(path, i) == path_loop_source_end) return i;
                continue;
            }
            *length += std::sqrt((p.x - last.x) * (p.x - last.x) + (p.y - last.y) * (p.y - last.y) +
                                 (p.z - last.z) * (p.z - last.z));
        }
        const vec3* second = path->vectors != nullptr ? &path->vectors[i] : nullptr;
        const int mark = path->marks != nullptr ? path->marks[i] : 0;
        if (plist_append(loop, *length, &p, path->kinds[i], second, mark) < 0) return -1;
        if (plist_source(path, i) == path_loop_source_end) return i;
        // The loop is closed once it comes back to its first point.
        if (loop->count > 1 && near3(p, loop->points[0], path_loop_same_tol)) return i;
    }
    return path->count - 1;
}

}  // namespace

point_list* path_loop_from(const point_list* path, int start) {
    if (path == nullptr || start < 0 || start >= path->count) return nullptr;
    plist_owner loop{plist_new(path->count + 1, 1)};
    if (!loop) return nullptr;
    double length = 0.0;
    int i = start;
    while (true) {
        const int end = append_run(path, i, loop.get(), &length);
        if (end < 0) return nullptr;
        const vec3& first = loop->points[0];
        const vec3& last = loop->points[loop->count - 1];
        if (loop->count > 1 && near3(first, last, path_loop_same_tol)) break;
        // Continue at the next later point equal to the last one collected.
        int next = -1;
        for (int k = end + 1; k < path->count; ++k) {
            if (near3(path->points[k], last, path_loop_same_tol)) {
                next = k;
                break;
            }
        }
        if (next < 0) return nullptr;
        i = next;
    }
    return loop.release();
}

void macro_adapt_set(int on) {
    link_state& s = g_link_state;
    if (s.macro_adapt != 0 && on == 0) s.adapt_keep_one = 1;
    if (s.macro_adapt == 0 && on == 1) s.adapt_skip_next = 1;
    s.macro_adapt = on;
}

void macro_adapt_plain_retract_set(int flag) { g_link_state.adapt_plain_retract = flag; }

void link_context_set(link_context* context, int holder_test) {
    g_link_state.active_context = context;
    g_link_state.context_holder_test = holder_test;
}

}  // namespace tarnwick
