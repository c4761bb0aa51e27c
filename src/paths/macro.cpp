// The macro record: allocation, appends, release and the small operations the emitter and the
// link checks use; the link context record; the stored link curves of kind 15.
#include "paths/macro.h"

#include <cmath>
#include <cstring>

#include "curves/curve3.h"
#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "paths/macro_math.h"

namespace tarnwick {
namespace {

// The kind-15 link curves (approach, retract) and whether the retract curve is a copy. Nothing
// in the linking code stores one yet, so kind 15 builds the vertical move.
constinit curve3* g_link_curve_approach = nullptr;
constinit curve3* g_link_curve_retract = nullptr;
constinit int g_link_curve_retract_copied = 0;

}  // namespace

link_macro* macro_alloc(int type, int kind, std::int32_t capacity, const vec3* from) {
    if (capacity < 1) capacity = 1;
    auto* m = capacity_alloc<link_macro>(1);
    if (m == nullptr) return nullptr;
    m->points = capacity_alloc<vec3>(capacity);
    if (m->points == nullptr) {
        sys_free(m);
        return nullptr;
    }
    m->type = type;
    m->kind = kind;
    m->capacity = capacity;
    m->count = 1;
    m->points[0] = *from;
    m->tool_axis = vec3{0, 0, 1};
    return m;
}

int macro_free(link_macro* macro) {
    if (macro == nullptr) return 0;
    for (macro_line* l = macro->lines; l != nullptr;) {
        macro_line* next = l->next;
        sys_free(l->text);
        sys_free(l);
        l = next;
    }
    sys_free(macro->points);
    sys_free(macro->point_axes);
    sys_free(macro);
    return 0;
}

bool macro_push(link_macro* macro, const vec3& p) {
    if (macro->count >= macro->capacity) return false;
    macro->points[macro->count++] = p;
    return true;
}

void macro_shift_point(const link_macro* macro, vec3* point) {
    const vec3& a = macro->tool_axis;
    if (std::fabs(a.x) < macro_zero_tol && std::fabs(a.y) < macro_zero_tol &&
        std::fabs(a.z) < macro_zero_tol) {
        return;
    }
    *point = macro_add(*point, macro_scale(a, macro->distance));
}

void macro_arc_reverse(macro_arc* arc) {
    if (arc->mark != macro_arc_circle) return;
    arc->side = -arc->side;
    const vec3 t = arc->start;
    arc->start = arc->end;
    arc->end = t;
}

double macro_extent_along_direction(const link_macro* macro) {
    return macro_dot(macro_sub(macro->points[macro->count - 1], macro->points[0]), macro->direction);
}

link_context* link_context_clear(link_context* context) {
    std::memset(context, 0, sizeof *context);
    return context;
}

void link_curves_free() {
    if (g_link_curve_retract != g_link_curve_approach) curve3_free(g_link_curve_retract);
    curve3_free(g_link_curve_approach);
    g_link_curve_approach = nullptr;
    g_link_curve_retract = nullptr;
    g_link_curve_retract_copied = 0;
}

}  // namespace tarnwick
