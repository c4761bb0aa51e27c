// The arc output filter. A run starts at a move that is passed on as an ordinary move; every
// following feed move at the same height, in the same reduced-feed mode and without a feed
// change still goes through the NC output layer (with its point output switched off, so that
// the layer keeps its state) and adds a segment to the collector. The move that breaks the
// run flushes it: the fitting step is set from the Z-level settings for the fit and put back
// afterwards.
#include "cycle/output/arcout.h"

#include <cmath>
#include <cstring>

#include "cycle/base/comp_scale.h"
#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/nc_state.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/kont2d.h"
#include "cycle/base/zfin_settings.h"

namespace tarnwick {
namespace {

struct filter_state {
    kont2d_contour* collector = nullptr;
    int collecting = 0;
    double last_x = 0.0;
    double last_y = 0.0;
    double last_z = arcout_no_height;
    int last_feed_mode = 0;
    int split_first = 0;
};
constinit filter_state g_filter{};

void collector_empty() {
    if (g_filter.collector != nullptr) (void)kont2d_reset(g_filter.collector);
}

int emit_one_line(const seg2& s) {
    zmil_elements* one = zmil_elements_new(1);
    if (one == nullptr) return -1;
    zmil_element e{};
    e.kind = zmil_kind_line;
    e.start = pt2{s.x1, s.y1};
    e.end = pt2{s.x2, s.y2};
    const int appended = zmil_elements_append(one, e);
    if (appended >= 0) (void)arcout_emit_elements(one);
    (void)bbox_list_free(one);
    return appended >= 0 ? 0 : -1;
}

}  // namespace

int arcout_begin() {
    // A filter that is still installed is finished first, so that its run is not lost.
    if (g_filter.collector != nullptr) (void)arcout_end();
    g_filter.last_z = arcout_no_height;
    g_filter.collector = kont2d_new(nullptr, arcout_collector_capacity);
    g_filter.collecting = 0;
    g_filter.last_feed_mode = 0;
    return g_filter.collector != nullptr ? 0 : -1;
}

int arcout_end() {
    (void)arcout_flush();
    kont2d_free(g_filter.collector);
    g_filter.collector = nullptr;
    return 0;
}

void arcout_run_start() {
    kont2d_free(g_filter.collector);
    g_filter = filter_state{};
}

int arcout_active() { return g_filter.collector != nullptr ? 1 : 0; }

void arcout_split_first_set(int flag) { g_filter.split_first = flag; }

int arcout_point_hook(vec3 point, int mode) {
    filter_state& f = g_filter;
    const int feed_mode = nc_reduced_feed_selected();
    const int feed_changed = nc_feed_changed();
    // Without a collector the filter is not installed: the move passes unchanged.
    if (f.collector == nullptr) return nc_output_move(&point, mode);
    if (mode > 0 && f.collecting != 0 && std::fabs(point.z - f.last_z) < arcout_height_tol &&
        feed_mode == f.last_feed_mode && feed_changed == 0) {
        f.last_feed_mode = feed_mode;
        vec3 p = point;
        nc_enable_points(0);
        (void)nc_output_move(&p, mode);
        nc_enable_points(1);
        const int appended = kont2d_append(f.collector, seg2{f.last_x, f.last_y, point.x, point.y});
        f.last_x = point.x;
        f.last_y = point.y;
        f.last_z = point.z;
        return appended < 0 ? -1 : 0;
    }
    (void)arcout_flush();  // a failed flush drops its run; the next run goes on
    f.last_x = point.x;
    f.last_y = point.y;
    f.last_z = point.z;
    f.collecting = 1;
    if (f.last_feed_mode == 0 && feed_mode == 1) nc_select_reduced_feed(0);
    f.last_feed_mode = feed_mode;
    return nc_output_move(&point, mode);
}

int arcout_flush() {
    filter_state& f = g_filter;
    const double saved_step = zmil_fit_tolerance_get();
    kont2d_contour* k = f.collector;
    if (f.collecting == 0 || k == nullptr || k->count == 0) {
        f.collecting = 0;
        return 0;
    }
    f.collecting = 0;
    zmil_elements* list = zmil_elements_new(k->count / 2);
    if (list == nullptr) {
        collector_empty();
        return -1;
    }
    k->z = 0.0;
    zmil_fit_tolerance_set(zfin_settings_get()->step_max / comp_scale);
    const int skip = f.split_first != 0 ? 1 : 0;
    const int fitted = zmil_fit_lines_arcs(k->segments + skip, k->count - skip,
                                           arcout_precision_factor * zfin_precision(), list);
    zmil_fit_tolerance_set(saved_step);
    if (fitted < 0) {
        (void)bbox_list_free(list);
        collector_empty();
        return -1;
    }
    if (f.split_first != 0) {
        (void)emit_one_line(k->segments[0]);
        f.split_first = 0;
    }
    (void)arcout_emit_elements(list);
    (void)bbox_list_free(list);
    collector_empty();
    return 0;
}

int arcout_emit_elements(const zmil_elements* list) {
    if (list == nullptr || list->count <= 0) return 0;
    (void)nc_restore_feedrate();
    cycle_class* c = nc_context();
    if (c == nullptr) return 0;
    output_record r;
    std::memset(&r, 0, sizeof r);
    r.type = 3114;
    r.modal.x_given = 1;
    r.modal.y_given = 1;
    r.modal.z_given = 1;
    r.modal.x = list->elements[0].start.x;
    r.modal.y = list->elements[0].start.y;
    r.modal.z = g_filter.last_z;
    (void)cycle_emit(c, 31, &r);
    for (int i = 0; i < list->count; ++i) {
        zmil_element e = list->elements[i];
        if (e.kind == zmil_kind_line) {
            (void)path_feed_xy(c, e.end.x, e.end.y);
        } else if (e.kind == zmil_kind_arc) {
            arcout_arc_centre_fix(&e);
            (void)path_arc_xy(c, e.direction != 1 ? 1 : 0, e.end.x, e.end.y, e.centre.x, e.centre.y);
        }
    }
    return 0;
}

void arcout_arc_centre_fix(zmil_element* element) {
    if (element == nullptr || element->kind != zmil_kind_arc) return;
    const double cx = element->end.x - element->start.x;
    const double cy = element->end.y - element->start.y;
    const double length = std::hypot(cx, cy);
    if (!(length >= arcout_centre_tol)) return;
    const pt2 m{(element->start.x + element->end.x) / 2.0, (element->start.y + element->end.y) / 2.0};
    double nx = -cy / length;
    double ny = cx / length;
    const double s = (element->centre.x - m.x) * nx + (element->centre.y - m.y) * ny;
    if (std::fabs(s) < arcout_centre_tol) {
        element->centre = m;  // a half circle
        return;
    }
    if (s < 0.0) {
        nx = -nx;
        ny = -ny;
    }
    const double h2 = element->radius * element->radius - length * length / 4.0;
    if (h2 < 0.0) return;
    const double h = std::sqrt(h2);
    element->centre = pt2{m.x + h * nx, m.y + h * ny};
}

}  // namespace tarnwick
