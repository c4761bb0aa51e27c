// Line/arc fitting of a connected 2D segment chain. Over-long segments are cut to the fitting
// step first; a closed circle at the end of the chain is set aside; the rest is walked from
// its first segment, taking at each position the longer of the line and the arc that start
// there (an arc must cover at least five segments and more than the line); the circle follows
// as lead-in line, one or two arcs and lead-out line.
#include "curves/zmil_lines_arcs.h"

#include <cmath>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constinit double g_fit_step = zmil_fit_step_initial;

zmil_element line_of(const seg2& s) {
    zmil_element e{};
    e.kind = zmil_kind_line;
    e.start = pt2{s.x1, s.y1};
    e.end = pt2{s.x2, s.y2};
    return e;
}

// Appends the element; on a failure reports it at the given line and gives false.
bool append_or_report(zmil_elements* list, const zmil_element& e, int line) {
    if (zmil_elements_append(list, e) >= 0) return true;
    (void)error_report(tw_fail, zmil_source, line);
    return false;
}

int fit_chain(const seg2* segs, int n, double tolerance, zmil_elements* list) {
    int loop_start = -1;
    zmil_element circle{}, lead_in{}, lead_out{};
    // The earlier release's fitter has no closed-circle step.
    const int has_circle =
        earlier_release()
            ? 0
            : zmil_find_circle(segs, 0, &loop_start, n, tolerance, &circle, &lead_in, &lead_out);
    const int walk_end = has_circle != 0 ? loop_start : n;
    int k = 0;
    while (k < walk_end) {
        if (k == walk_end - 1) {
            if (!append_or_report(list, line_of(segs[k]), 1505)) return -1;
            ++k;
            continue;
        }
        zmil_element line{}, arc{};
        const int ln = zmil_fit_line(segs, k, walk_end, tolerance, &line);
        if (ln < 0) return ln;
        int an = zmil_fit_arc(segs, k, walk_end, tolerance, &arc);
        if (an < 0) return an;
        if (an < zmil_arc_min_segments) an = 0;
        if (an > ln) {
            if (!append_or_report(list, arc, 1536)) return -1;
            k += an;
        } else {
            if (!append_or_report(list, line, 1544)) return -1;
            k += ln;
        }
    }
    if (has_circle != 0) {
        if (!append_or_report(list, lead_in, 1559)) return -1;
        zmil_element parts[2];
        const int count = zmil_circle_arcs(circle, parts);
        for (int i = 0; i < count; ++i) {
            if (!append_or_report(list, parts[i], 1568)) return -1;
        }
        if (!append_or_report(list, lead_out, 1573)) return -1;
    }
    return 1;
}

}  // namespace

zmil_elements* zmil_elements_new(int expected) {
    const std::int32_t capacity = expected > 3 ? expected : 3;
    auto* list = static_cast<zmil_elements*>(mem_alloc_zero(sizeof(zmil_elements)));
    if (list == nullptr) return nullptr;
    list->elements = capacity_alloc<zmil_element>(capacity);
    if (list->elements == nullptr) {
        sys_free(list);
        return nullptr;
    }
    list->capacity = capacity;
    (void)zmil_elements_reset(list);
    return list;
}

int bbox_list_free(zmil_elements* list) {
    if (list == nullptr) return 0;
    sys_free(list->elements);
    sys_free(list);
    return 1;
}

double zmil_fit_tolerance_get() { return g_fit_step; }
void zmil_fit_tolerance_set(double step) { g_fit_step = step; }

int zmil_fit_lines_arcs(const seg2* segments, int count, double tolerance, zmil_elements* list) {
    if (list == nullptr || count < 0 || (segments == nullptr && count > 0)) return tw_fail;
    const double step = zmil_fit_tolerance_get();
    bool needs_cut = false;
    for (int i = 0; i < count && !needs_cut; ++i) {
        const seg2& s = segments[i];
        needs_cut = std::hypot(s.x2 - s.x1, s.y2 - s.y1) > step;
    }
    if (!needs_cut) return fit_chain(segments, count, tolerance, list);
    kont2d_contour* cut = zmil_subdivide(segments, count);
    if (cut == nullptr) {
        (void)error_report(tw_fail, zmil_source, 1471);
        return tw_fail;
    }
    const int result = fit_chain(cut->segments, cut->count, tolerance, list);
    kont2d_free(cut);
    return result;
}

}  // namespace tarnwick
